# The registry file as arbitrary bytes, through loading and storing the port settings.
cm_add_fuzz(registry_fuzz SOURCES ${PROJECT_SOURCE_DIR}/fuzz/registry_fuzz.cpp LIBS cm_serial
    CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/registry)
