# The bench of chargers: their stored keys, their curves in a graph, and the main window with
# several chargers on pseudo-terminals and simulators.
cm_add_test(chargers_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chargers_chargerstore_test.cpp
    LIBS cm_chargers)
cm_add_test(chargers_curves_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chargers_benchcurves_test.cpp
    LIBS cm_chargers)
cm_add_test(app_bench_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_MainBench_test.cpp
    LIBS cm_app util Qt6::Test GUI)
if(TARGET app_bench_test)
    target_compile_definitions(app_bench_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(app_bench_test chargetool)
endif()
