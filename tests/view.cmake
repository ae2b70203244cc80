# The chart's drawing and the graph window.
cm_add_test(view_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_main.cpp ${CMAKE_CURRENT_LIST_DIR}/view_paint_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view_form_test.cpp ${CMAKE_CURRENT_LIST_DIR}/view_axis_test.cpp
    LIBS cm_ui cm_chartview cm_chart
    GUI)
