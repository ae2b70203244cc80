# The messages window, the main window, the display cycle and the file commands.
cm_add_test(msgform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/msgform_test.cpp LIBS cm_ui GUI)
cm_add_test(app_mainform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_mainform_test.cpp
    LIBS cm_app util GUI)
cm_add_test(app_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_files_test.cpp
    LIBS cm_app util GUI)
cm_add_test(app_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_e2e_test.cpp LIBS cm_app util GUI)
if(TARGET app_e2e_test)
    target_compile_definitions(app_e2e_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(app_e2e_test chargetool)
endif()
