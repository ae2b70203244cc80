cm_add_fuzz(line_fuzz SOURCES ${PROJECT_SOURCE_DIR}/fuzz/line_fuzz.cpp LIBS cm_link
    CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/line)
