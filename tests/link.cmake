# The charger link: queue, scales, frame decoding, the link thread.
cm_add_test(link_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_fifo_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/link_decode_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/link_commun_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/link_commun_reconnect_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/link_commun_reader_test.cpp
    LIBS cm_link util TSAN)
