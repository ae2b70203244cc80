# The serial port layer: frame splitter, settings and texts, the port on a real pseudo-terminal.
cm_add_test(serial_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_packet_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/serial_settings_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/serial_port_test.cpp
    LIBS cm_serial util)
