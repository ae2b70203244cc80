# Loading three graphs from arbitrary bytes.
cm_add_fuzz(graphfile_fuzz SOURCES ${PROJECT_SOURCE_DIR}/fuzz/graphfile_fuzz.cpp LIBS cm_graphfile
    CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/graphfile)
