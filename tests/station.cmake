# The bench of chargers without a window: the status bar's texts, the frame rate, the bench's cycle.
cm_add_test(station_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/station_statustext_test.cpp
    LIBS cm_station)
cm_add_test(station_bench_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/station_chargerbench_test.cpp
    LIBS cm_station)
