# The index of runs as arbitrary bytes: read, written back and read again.
cm_add_fuzz(runindex_fuzz SOURCES ${PROJECT_SOURCE_DIR}/fuzz/runindex_fuzz.cpp LIBS cm_runs
    CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/runindex)
