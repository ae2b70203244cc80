# The PDF report of known runs, read back with poppler's pdftotext and pdfinfo.
cm_add_test(report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_report_test.cpp
    LIBS cm_report GUI)
