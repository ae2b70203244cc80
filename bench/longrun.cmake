# A long run: chargetool simulate into the link, drained like the display.
cm_add_bench(longrun_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/longrun_bench.cpp
    LIBS cm_link cm_chart Qt6::Core)
target_compile_definitions(longrun_bench PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
add_dependencies(longrun_bench chargetool)
