# The lab's live side against a real Mosquitto that each test starts on a free loopback port:
# topics, payloads, the will, the broker away and back, the listener's model, chargetool record
# --lab; the tiles and the Lab window fed by a real broker.
cm_add_test(labmqtt_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/labmqtt_labtopics_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/labmqtt_lablive_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/labmqtt_lablistener_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tools_record_lab_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/testtools.cpp
    LIBS cm_labmqtt cm_link cm_platform Qt6::Core)
if(TARGET labmqtt_test)
    target_compile_definitions(labmqtt_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(labmqtt_test chargetool)
endif()
# The tile and the Lab window.
cm_add_test(ui_lab_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_LabForm_test.cpp LIBS cm_ui GUI)
