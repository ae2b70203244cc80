// A QApplication for the whole test program, created before the first test.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "testpty.h"
#include <unistd.h>

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registers the environment once per test program (include from exactly one source file).
#define CM_QT_TEST_ENVIRONMENT                                                                     \
    static ::testing::Environment* const cmQtEnvironment =                                         \
        ::testing::AddGlobalTestEnvironment(new QtAppEnvironment)

// Runs events until Condition holds; false after TimeoutMs (a generous limit, never a pace).
template <typename Condition> bool WaitFor(Condition Cond, int TimeoutMs = 20000) {
    QDeadlineTimer deadline(TimeoutMs);
    while (!Cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
