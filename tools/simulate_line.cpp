#include "tools/simulate_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char* what) {
    return QString("%1: %2").arg(what, strerror(errno));
}

bool makeRaw(const QString& path, QString& error) {
    const int slave = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        error = systemError("cannot open the pseudo-terminal's device");
        return false;
    }
    termios tio = {};
    bool ok = tcgetattr(slave, &tio) == 0;
    if (ok) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        ok = tcsetattr(slave, TCSANOW, &tio) == 0;
    }
    if (!ok)
        error = systemError("cannot set the pseudo-terminal to raw mode");
    ::close(slave); // the settings stay with the terminal while the master is open
    return ok;
}

} // namespace

PtyLine::~PtyLine() {
    if (FMaster >= 0)
        ::close(FMaster);
}

bool PtyLine::open(QString& error) {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FMaster < 0) {
        error = systemError("cannot create a pseudo-terminal");
        return false;
    }
    const char* name = nullptr;
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 || !(name = ptsname(FMaster))) {
        error = systemError("cannot unlock the pseudo-terminal");
        return false;
    }
    FPath = QString::fromLocal8Bit(name);
    int on = 1;
    if (ioctl(FMaster, TIOCPKT, &on) != 0) {
        error = systemError("cannot set packet mode on the pseudo-terminal");
        return false;
    }
    return makeRaw(FPath, error);
}

bool PtyLine::readerPresent() {
    pollfd p = {FMaster, POLLIN | POLLPRI, 0};
    if (poll(&p, 1, 0) <= 0)
        return true; // nothing to report: the reader, if any, is still there
    if (p.revents & (POLLHUP | POLLERR))
        return false;
    // Packet mode: each read returns a status byte, then (status 0 only) what the reader wrote.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (buffer[0] != TIOCPKT_DATA && (buffer[0] & TIOCPKT_FLUSHREAD))
            FFlushed = true;
    }
    return true;
}

bool PtyLine::takeFlush() {
    const bool flushed = FFlushed;
    FFlushed = false;
    return flushed;
}

PtyLine::Result PtyLine::write(const QByteArray& bytes) {
    qsizetype done = 0;
    int waits = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FMaster, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Result::Failed;
        // Full. Nothing written yet: drop the whole chunk. Part of it out: wait a little for
        // room so the frame is not cut, then give up on the rest.
        if (done == 0 || waits++ == 10)
            return Result::Dropped;
        pollfd p = {FMaster, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    return Result::Written;
}

int PtyLine::unread() const {
    const int slave = ::open(FPath.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (slave < 0)
        return -1;
    int count = -1;
    if (ioctl(slave, FIONREAD, &count) != 0)
        count = -1;
    ::close(slave);
    return count;
}
