# The lab's settings: stored under the options key, the broker's address, the password file.
cm_add_test(lab_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lab_labsettings_test.cpp LIBS cm_lab)
# Settings -> Lab...'s dialog.
cm_add_test(ui_labsettings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_LabSettingsForm_test.cpp
    LIBS cm_ui GUI)
