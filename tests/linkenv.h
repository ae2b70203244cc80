// Helpers for the link and serial tests: one QCoreApplication per test program, and a wait
// that runs the event loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

// Readable QStrings in test failures.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

class LinkAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Stored port settings of the user running the tests must not reach the tests.
        qputenv("CHARGE_MONITOR_REGISTRY", Registry.filePath("registry.reg").toLocal8Bit());
        static int Argc = 1;
        static char Name[] = "tests";
        static char* Argv[] = {Name, nullptr};
        if (!QCoreApplication::instance())
            App = std::make_unique<QCoreApplication>(Argc, Argv);
    }
    void TearDown() override { App.reset(); }

private:
    QTemporaryDir Registry;
    std::unique_ptr<QCoreApplication> App;
};

// Register from exactly one source file of a test program.
#define CM_LINK_TEST_ENVIRONMENT                                                                   \
    static ::testing::Environment* const cmLinkEnvironment =                                       \
        ::testing::AddGlobalTestEnvironment(new LinkAppEnvironment)

// Runs events until Condition holds; false after TimeoutMs.
template <typename Condition> bool WaitUntil(Condition Cond, int TimeoutMs = 15000) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Cond()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs events for a number of rounds, to give unwanted events a chance to show.
inline void RunEvents(int Rounds = 200) {
    for (int I = 0; I < Rounds; ++I) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
