# The chart model: points and their index, InsertPoint, axis fitting, settings and redraws, and
# how the curves of a graph are told apart.
cm_add_test(chart_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_series_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chart_axisfit_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chart_settings_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chart_dataseries_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chart_curvekey_test.cpp
    LIBS cm_chart TSAN)
