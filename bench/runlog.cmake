# The run log's cost in a display cycle, and chargetool import against chargetool export.
cm_add_bench(runlog_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/runlog_bench.cpp LIBS cm_runlog)
