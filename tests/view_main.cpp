/*
 * Names QApplication as the application type for the test program's setup macro.
 */
#include "testimage.h"

CM_TEST_APPLICATION(QApplication);
