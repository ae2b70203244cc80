# The run summary: chargetool summary against chargetool import on the same run, and the live
# summary's cost in a display cycle on a short and on a very long run.
cm_add_bench(runsummary_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/runsummary_bench.cpp
    LIBS cm_runsummary cm_runlog)
