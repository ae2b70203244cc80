# Listing the run-log folder from its index (1,000 runs of 30,000 rows), headless and in the Runs
# window, beside reading one run file.
if(CM_BUILD_GUI)
    cm_add_bench(runs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/runs_bench.cpp LIBS cm_ui cm_runs)
endif()
