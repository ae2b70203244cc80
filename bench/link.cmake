# Frame splitting and decoding throughput.
cm_add_bench(link_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp LIBS cm_link)
