#include "view_env.h"

CM_TEST_APPLICATION(QApplication);
