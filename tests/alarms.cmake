# Alarm rules: their text and when each is raised and cleared.
cm_add_test(alarms_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarms_rules_test.cpp ${CMAKE_CURRENT_LIST_DIR}/alarms_watch_test.cpp
    LIBS cm_alarms)
