// Helpers for the link and serial tests: one QCoreApplication per test program.
#pragma once

#include "testapp.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

// Register from exactly one source file of a test program.
#define CM_LINK_TEST_ENVIRONMENT CM_TEST_APPLICATION(QCoreApplication)
