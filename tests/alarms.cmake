# Alarm rules: their text and when each is raised and cleared.
cm_add_test(alarms_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarms_alarmrules_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/alarms_alarmwatch_test.cpp
    LIBS cm_alarms)
# Where alarms go: the events file, the user's program, a desktop notification on a private bus.
cm_add_test(alarms_output_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarms_alarmcommand_test.cpp
    LIBS cm_alarms Qt6::DBus)
