# Temperature calibrations: known readings of a thermistor and of linear scales, the stored text
# and the texts refused.
cm_add_test(calibration_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration_calibration_test.cpp
    LIBS cm_calibration)
