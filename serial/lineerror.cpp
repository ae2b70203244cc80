#include "serial/lineerror.h"

#include <QFile>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#ifndef _WIN32

namespace {

int SettingsErrno(int Fd) {
    termios Settings{};
    return ::tcgetattr(Fd, &Settings) == 0 ? 0 : errno;
}

} // namespace

int DeviceOpenErrno(const QString& Path) {
    const QByteArray Name = QFile::encodeName(Path);
    const int Fd = ::open(Name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return errno;
    const int Errno = SettingsErrno(Fd);
    ::close(Fd);
    return Errno;
}

int LineErrno(qintptr Handle, bool Read) {
    if (Handle < 0)
        return 0;
    const int Fd = int(Handle);
    if (Read) {
        char Byte = 0;
        const ssize_t Count = ::read(Fd, &Byte, 1);
        const int Errno = errno;
        if (Count < 0 && Errno != EAGAIN && Errno != EINTR)
            return Errno;
    }
    return SettingsErrno(Fd);
}

#else

int DeviceOpenErrno(const QString&) {
    return 0;
}

int LineErrno(qintptr, bool) {
    return 0;
}

#endif
