# A run's exports (wide CSV, BDF, the points' CSV) against its import, in one run.
cm_add_bench(runexport_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/runexport_bench.cpp
    LIBS cm_runexport cm_runlog)
