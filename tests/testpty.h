// A pseudo-terminal standing in for a serial adapter: the test writes on the master side, the
// program opens the slave by its device name.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

class TPseudoTerminal {
public:
    TPseudoTerminal() {
        char Path[256] = {};
        if (openpty(&Master, &Slave, Path, nullptr, nullptr) != 0)
            return;
        Name = QString::fromLocal8Bit(Path);
        // Programs the test starts must not hold the line open: closing the master is the end.
        ::fcntl(Master, F_SETFD, FD_CLOEXEC);
        ::fcntl(Slave, F_SETFD, FD_CLOEXEC);
    }
    ~TPseudoTerminal() {
        CloseMaster();
        if (Slave >= 0)
            ::close(Slave);
    }
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    // The other end of the line goes away.
    void CloseMaster() {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }
    void Write(const std::string& Bytes) const {
        ASSERT_EQ(::write(Master, Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
    }
    // The line settings as the device has them now.
    termios Attr() const {
        termios T{};
        tcgetattr(Slave, &T);
        return T;
    }

    int Master = -1;
    int Slave = -1;
    QString Name;
};
