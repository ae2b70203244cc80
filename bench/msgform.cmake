# The Output log: a thousand lines appended to a full log against to an empty one.
cm_add_bench(msgform_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/msgform_bench.cpp LIBS cm_ui)
