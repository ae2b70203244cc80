// One Qt application object for a whole test program, and waits that run its events.
#pragma once

#include "testprint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

template <typename App> class TTestApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Stored port settings of the user running the tests must not reach the tests, nor the
        // tools they start; each test program keeps its own.
        qputenv("CHARGE_MONITOR_REGISTRY", FRegistry.filePath("registry.reg").toLocal8Bit());
        // Nor do run logs reach the user's data folder.
        qputenv("XDG_DATA_HOME", FRegistry.filePath("data").toLocal8Bit());
        // Nor does an autostart entry reach the user's autostart folder.
        qputenv("XDG_CONFIG_HOME", FRegistry.filePath("config").toLocal8Bit());
        static int Argc = 1;
        static char Name[] = "tests";
        static char* Argv[] = {Name, nullptr};
        if (!QCoreApplication::instance())
            FInstance = std::make_unique<App>(Argc, Argv);
    }
    void TearDown() override { FInstance.reset(); }

private:
    QTemporaryDir FRegistry;
    std::unique_ptr<App> FInstance;
};

// Registers the application object (QCoreApplication, or QApplication for widgets); use in
// exactly one source file of a test program.
#define CM_TEST_APPLICATION(App)                                                                   \
    static ::testing::Environment* const cmTestApplication =                                       \
        ::testing::AddGlobalTestEnvironment(new TTestApplication<App>)

// Runs events until Cond holds; false after TimeoutMs (a generous limit, never a pace).
template <typename Condition> bool WaitUntil(Condition Cond, int TimeoutMs = 20000) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Cond()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Runs events for a number of rounds, to give unwanted events a chance to show.
inline void RunEvents(int Rounds = 200) {
    for (int I = 0; I < Rounds; ++I) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}
