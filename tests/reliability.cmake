# Reliability: faults on a real pseudo-terminal, and saving onto a full or read-only device.
cm_add_test(reliability_line_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_commun_faults_test.cpp
    LIBS cm_link util TSAN)
cm_add_test(reliability_files_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphfile_graphfiles_devices_test.cpp
    LIBS cm_graphfile)
