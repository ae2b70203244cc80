# The run log: the sample CSV, run files on real folders (a full and a read-only tmpfs among
# them), the unfinished runs, the replay of a run into the monitor's graphs, and when the
# display cycle clears them.
cm_add_test(runlog_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runlog_samplecsv_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runlog_runlog_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runlog_replay_test.cpp
    LIBS cm_runlog TSAN)
