#include "platform/disksync.h"

#ifdef _WIN32

#include <io.h>
#include <windows.h>

TDiskSync::TDiskSync(const QFileDevice& File) {
    const auto Own = reinterpret_cast<HANDLE>(_get_osfhandle(File.handle()));
    HANDLE Copy = nullptr;
    if (Own != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), Own, GetCurrentProcess(), &Copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        Handle = Copy;
}

TDiskSync::~TDiskSync() {
    if (Handle)
        CloseHandle(Handle);
}

QString TDiskSync::Sync() {
    if (!Handle)
        return QStringLiteral("The file is not open");
    if (FlushFileBuffers(Handle))
        return QString();
    return QStringLiteral("Windows error %1").arg(GetLastError());
}

#else

#include <cerrno>
#include <cstring>
#include <unistd.h>

TDiskSync::TDiskSync(const QFileDevice& File)
    : Fd(File.handle() >= 0 ? ::dup(File.handle()) : -1) {}

TDiskSync::~TDiskSync() {
    if (Fd >= 0)
        ::close(Fd);
}

QString TDiskSync::Sync() {
    if (Fd < 0)
        return QString::fromLocal8Bit(std::strerror(EBADF));
    if (::fsync(Fd) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

#endif
