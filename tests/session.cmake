# What the program keeps between runs: recent files, the window layout and fitting it onto the
# screens, the autostart entry, telling graph data files from run logs; the main window's wiring.
cm_add_test(session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_recentfiles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_autostart_test.cpp LIBS cm_session)
cm_add_test(app_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainSession_test.cpp
    LIBS cm_app util GUI)
if(TARGET app_session_test)
    target_compile_definitions(app_session_test PRIVATE
        CHARGETOOL_PATH="$<TARGET_FILE:chargetool>"
        CHARGE_MONITOR_PATH="$<TARGET_FILE:charge-monitor>")
    add_dependencies(app_session_test chargetool charge-monitor)
endif()
