# The chart model: appending points, placing out-of-order points, per-column summaries.
cm_add_bench(chart_model_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_model_bench.cpp LIBS cm_chart)
