# Saving and loading graph data files against a plain copy of their bytes.
cm_add_bench(graphfile_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/graphfile_bench.cpp
    LIBS cm_graphfile)
