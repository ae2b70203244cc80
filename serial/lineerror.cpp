/*
 * Finds the system error number behind a QSerialPort failure. The device itself is asked first, by
 * opening it again after a failed open or through its handle when a line fails; if that shows no
 * error, a fixed mapping from Qt's error kinds supplies the number. Both platform branches define
 * the same constants and helpers, so the functions after them are largely shared. The file also
 * locks an open device and tells passing errors from lasting ones.
 */
#include "serial/lineerror.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

enum : int {
    NotFound = ERROR_FILE_NOT_FOUND,
    Denied = ERROR_ACCESS_DENIED,
    Locked = ERROR_ACCESS_DENIED, // what a port in use gives
    InUse = ERROR_BUSY,
    BadHandle = ERROR_INVALID_HANDLE,
    Unsupported = ERROR_INVALID_PARAMETER,
    DeviceFailed = ERROR_GEN_FAILURE,
    TimedOut = ERROR_TIMEOUT
};

// Reading the line settings is the probe: it changes nothing on the line and fails when the handle
// no longer leads to a working serial device. 0 means no error.
int SettingsError(HANDLE Handle) {
    DCB Settings{};
    Settings.DCBlength = sizeof(Settings);
    return GetCommState(Handle, &Settings) ? 0 : int(GetLastError());
}

// Opened as "\\.\" followed by the port name, as QSerialPort opens it.
int DeviceOpenError(const QString& Path) {
    // A path that already carries the prefix is left alone; "COM10" gets it, since Windows does
    // not find ports above COM9 by their bare name.
    const bool Device = Path.startsWith(QLatin1String("\\\\.\\")) || Path.startsWith("//./");
    const std::wstring Name = (Device ? Path : QLatin1String("\\\\.\\") + Path).toStdWString();
    // Share mode 0 makes this fail while the port is open anywhere, this process included, so the
    // failed device must not be open still.
    const HANDLE Handle = CreateFileW(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        return int(GetLastError());
    const int Error = SettingsError(Handle);
    CloseHandle(Handle);
    return Error;
}

int DeviceLineError(HANDLE Handle, bool) {
    if (Handle == INVALID_HANDLE_VALUE || !Handle)
        return 0;
    return SettingsError(Handle);
}

#else

enum : int {
    NotFound = ENOENT,
    Denied = EACCES,
    Locked = EBUSY,
    InUse = EBUSY,
    BadHandle = EBADF,
    Unsupported = EINVAL,
    DeviceFailed = EIO,
    TimedOut = ETIMEDOUT
};

int SettingsError(int Fd) {
    termios Settings{};
    return ::tcgetattr(Fd, &Settings) == 0 ? 0 : errno;
}

int DeviceOpenError(const QString& Path) {
    const QByteArray Name = QFile::encodeName(Path);
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the line
    // from becoming the controlling terminal of the process.
    const int Fd = ::open(Name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return errno;
    // The error is taken before close, which may overwrite errno.
    const int Error = SettingsError(Fd);
    ::close(Fd);
    return Error;
}

int DeviceLineError(int Fd, bool Read) {
    if (Fd < 0)
        return 0;
    if (Read) {
        char Byte = 0;
        // A waiting byte is taken off the line and dropped here, so pass Read only when reception
        // is being given up.
        const ssize_t Count = ::read(Fd, &Byte, 1);
        const int Errno = errno;
        // EAGAIN means that no data is waiting and EINTR that a signal came in between; neither
        // says that the line has failed.
        if (Count < 0 && Errno != EAGAIN && Errno != EINTR)
            return Errno;
    }
    return SettingsError(Fd);
}

#endif

} // namespace

int OpenError(const QString& Path, QSerialPort::SerialPortError Error) {
    if (const int System = DeviceOpenError(Path))
        return System;
    // The device could just be opened, so access rights are not the obstacle and PermissionError
    // is taken as a port in use. Outside Windows that gives EBUSY, which ErrorCanPass accepts,
    // instead of EACCES, which it refuses.
    return Error == QSerialPort::PermissionError ? Locked : SystemErrorOf(Error);
}

int LockOpenDevice(const QSerialPort* Device) {
#ifdef _WIN32
    Q_UNUSED(Device);
    return 0;
#else
    // Closing the device's last handle releases the lock, so a crash leaves none behind.
    const int Fd = Device ? Device->handle() : -1;
    // LOCK_NB returns at once instead of waiting for the holder. The lock is advisory: it keeps
    // out just those programs that also ask for it.
    if (Fd < 0 || ::flock(Fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    // A lock held elsewhere is the one failure reported; after another one, such as a driver
    // without lock support, the port is used unlocked.
    return errno == EWOULDBLOCK ? InUse : 0;
#endif
}

int LineError(const QSerialPort* Device, QSerialPort::SerialPortError Error, bool Read) {
    if (Device)
        if (const int System = DeviceLineError(Device->handle(), Read))
            return System;
    return SystemErrorOf(Error);
}

int SystemErrorOf(QSerialPort::SerialPortError Error) {
    switch (Error) {
    case QSerialPort::DeviceNotFoundError:
        return NotFound;
    case QSerialPort::PermissionError:
        return Denied;
    case QSerialPort::OpenError:
        return InUse;
    case QSerialPort::NotOpenError:
        return BadHandle;
    case QSerialPort::UnsupportedOperationError:
        return Unsupported;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        return DeviceFailed;
    case QSerialPort::TimeoutError:
        return TimedOut;
    default:
        // The value EComPort takes for "no system number"; ErrorCanPass answers false for it.
        return -1;
    }
}

// Access denied counts as passing on Windows alone, where a port in use gives it; EACCES elsewhere
// means missing rights, which waiting does not cure.
bool ErrorCanPass(int SystemError) {
#ifdef _WIN32
    switch (SystemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED: // what a port in use gives
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
        return true;
    default:
        return false;
    }
#else
    switch (SystemError) {
    case ENOENT: // unplugged: its device file is gone
    case ENODEV:
    case ENXIO:
    case EBUSY: // another program has the port
    case EIO:
    case EAGAIN:
    case EINTR:
    case ETIMEDOUT:
        return true;
    default:
        return false;
    }
#endif
}
