# Program options: the table, their storage in the registry layer, and the options dialog.
cm_add_test(options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_options_test.cpp LIBS cm_options)
cm_add_test(options_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainForm_options_test.cpp
    LIBS cm_app GUI)
