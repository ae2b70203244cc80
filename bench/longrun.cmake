# A long run: chargetool simulate into the link, drained like the display.
cm_add_bench(longrun_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/longrun_bench.cpp
    LIBS cm_link cm_chart Qt6::Core)
target_compile_definitions(longrun_bench PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
add_dependencies(longrun_bench chargetool)
# The gap of a reconnect: the simulator killed and started again on the link's path.
cm_add_bench(reconnect_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/reconnect_bench.cpp
    LIBS cm_link Qt6::Core)
target_compile_definitions(reconnect_bench PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
add_dependencies(reconnect_bench chargetool)
