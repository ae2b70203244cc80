// A QApplication for the whole test program, created before the first test.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <pty.h>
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

// A real pseudo-terminal: the program opens Path as its serial port, the test holds the master.
class TPseudoTerminal {
public:
    TPseudoTerminal() {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) == 0)
            Path = QString::fromLocal8Bit(name);
    }
    ~TPseudoTerminal() {
        if (Master >= 0)
            ::close(Master);
        if (Slave >= 0)
            ::close(Slave);
    }
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    int Master = -1;
    int Slave = -1;
    QString Path;
};
