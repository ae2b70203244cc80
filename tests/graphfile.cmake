# Graph data files: value encoding, graph records, the three-graph file operations, chargetool.
cm_add_test(graphfile_test
    SOURCES ${PROJECT_SOURCE_DIR}/tests/graphfile_xyreader_test.cpp
            ${PROJECT_SOURCE_DIR}/tests/graphfile_graphrecord_test.cpp
            ${PROJECT_SOURCE_DIR}/tests/graphfile_graphfields_test.cpp
            ${PROJECT_SOURCE_DIR}/tests/graphfile_graphfiles_test.cpp
    LIBS cm_graphfile
    TSAN)
if(TARGET graphfile_test)
    target_compile_definitions(graphfile_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(graphfile_test chargetool)
endif()
