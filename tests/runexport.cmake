# A run handed over: the wide CSV and the Battery Data Format CSV of hand-made runs, a BDF read
# back, the run's metadata side file (damaged, huge, not a file).
cm_add_test(runexport_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runexport_runexport_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runexport_runmeta_test.cpp
    LIBS cm_runexport TSAN)
