# Redrawing graphs: one paint at growing point counts, and one display tick of three graphs.
if(CM_BUILD_GUI)
    cm_add_bench(chart_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_bench.cpp
        LIBS cm_app cm_ui cm_chartview cm_chart)
endif()
