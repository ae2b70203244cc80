// A QApplication for the whole test program, created before the first test.
#pragma once

#include "testapp.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "testpty.h"
#include <unistd.h>

// Registers the environment once per test program (include from exactly one source file).
#define CM_QT_TEST_ENVIRONMENT CM_TEST_APPLICATION(QApplication)
