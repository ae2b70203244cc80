# Loading and storing the port settings and listing the ports against registry files of growing size.
cm_add_bench(settings_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp LIBS cm_serial)
