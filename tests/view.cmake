# The chart's drawing and the graph window.
if(CM_BUILD_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Test) # mouse and keys in the tests only
endif()
cm_add_test(view_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chartview_viewpaint_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_GraphForm_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chartview_viewaxis_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chartview_viewzoom_test.cpp
    LIBS cm_ui cm_chartview cm_chart Qt6::Test
    GUI)
