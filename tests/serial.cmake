# The serial port layer: frame splitter, settings and texts, the port on a real pseudo-terminal.
cm_add_test(serial_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_datapacket_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/serial_comport_settings_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/serial_comport_test.cpp
    LIBS cm_serial util)
