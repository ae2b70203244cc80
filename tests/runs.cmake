# The runs of the run-log folder: a run file's summary, the index file (damaged, hostile, on a
# full device), listings that read only new and changed files off the main thread, and what the
# Runs window does with run files.
cm_add_test(runs_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runs_runindex_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runs_runcommands_test.cpp
    LIBS cm_runs TSAN)
