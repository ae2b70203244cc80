# The messages window, the main window, the display cycle and the file commands.
cm_add_test(msgform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_MsgForm_test.cpp LIBS cm_ui GUI)
cm_add_test(app_mainform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainForm_test.cpp
    LIBS cm_app util GUI)
cm_add_test(app_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainForm_files_test.cpp
    LIBS cm_app util GUI)
# The curves of the graphs: named and coloured apart, kept until Reset, a charger's going with it.
cm_add_test(app_curves_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainBench_curves_test.cpp
    LIBS cm_app util GUI)
cm_add_test(app_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainForm_e2e_test.cpp
    LIBS cm_app util GUI)
if(TARGET app_e2e_test)
    # A monitor the end-to-end tests kill in the middle of a run.
    add_executable(app_runlog_child ${CMAKE_CURRENT_LIST_DIR}/app_runlog_child.cpp)
    target_link_libraries(app_runlog_child PRIVATE cm_app)
    # The program with its port opened, for the tests that end it by a signal.
    add_executable(app_monitor_child ${CMAKE_CURRENT_LIST_DIR}/app_monitor_child.cpp)
    target_link_libraries(app_monitor_child PRIVATE cm_app)
    target_compile_definitions(app_e2e_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>"
        RUNLOG_CHILD_PATH="$<TARGET_FILE:app_runlog_child>"
        MONITOR_CHILD_PATH="$<TARGET_FILE:app_monitor_child>")
    add_dependencies(app_e2e_test chargetool app_runlog_child app_monitor_child)
endif()
# The README's pictures, only when asked for (CM_APP_SHOTS).
cm_add_test(app_shots_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainForm_shots_test.cpp
    LIBS cm_app util GUI)
if(TARGET app_shots_test)
    target_compile_definitions(app_shots_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(app_shots_test chargetool)
endif()
# Temperature calibrations in the main window.
cm_add_test(app_calibration_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainBench_calibration_test.cpp
    LIBS cm_app util GUI)
cm_add_test(app_runlog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainForm_runlog_test.cpp
    LIBS cm_app util GUI)
# The Runs window in the main window.
cm_add_test(ui_runs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_RunsForm_test.cpp
    LIBS cm_app util Qt6::Test GUI)
# Alarms in the window: the bar, the log, the sound, the events file, the user's program.
cm_add_test(app_alarms_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainAlarms_test.cpp
    LIBS cm_app util GUI)
cm_add_test(ui_filedialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_filedialog_test.cpp
    LIBS cm_ui GUI)
# The Export dialog.
cm_add_test(ui_export_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_ExportForm_test.cpp
    LIBS cm_ui GUI)
# File -> Export Run... and Report... of the run the graphs show.
cm_add_test(app_export_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainExport_test.cpp
    LIBS cm_app util Qt6::Test GUI)
# The View menu: the graphs' time axes linked, the time of day.
cm_add_test(app_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainView_test.cpp
    LIBS cm_app util Qt6::Test GUI)
# The lab in the main window, against a real Mosquitto and a real PostgreSQL.
cm_add_test(app_lab_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainLab_test.cpp LIBS cm_app util GUI)
