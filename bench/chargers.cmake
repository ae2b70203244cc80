# A bench of eight chargers: the main window with eight simulators at 200 frames a second each,
# and the display cycle's cost with one charger and with eight.
cm_add_bench(chargers_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/chargers_bench.cpp LIBS cm_app)
target_compile_definitions(chargers_bench PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
add_dependencies(chargers_bench chargetool)
