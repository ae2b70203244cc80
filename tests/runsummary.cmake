# The run summary: hand-computed runs, gaps, outcomes, runs split at restarts, the CSV row.
cm_add_test(runsummary_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runsummary_runsummary_test.cpp
    LIBS cm_runsummary)
