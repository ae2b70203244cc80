# chargetool run as processes: simulate and record against real pseudo-terminals, the file verbs
# on real files.
cm_add_test(tools_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/testtools.cpp ${CMAKE_CURRENT_LIST_DIR}/tools_common_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tools_simulate_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tools_record_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tools_import_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tools_summary_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tools_convert_test.cpp
    LIBS cm_link cm_platform Qt6::Core)
if(TARGET tools_test AND TARGET cm_report)
    target_sources(tools_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools_report_test.cpp)
endif()
if(TARGET tools_test)
    target_compile_definitions(tools_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(tools_test chargetool)
endif()
