/*
 * Duplicates the file's system handle on construction, flushes through the duplicate and closes
 * only that one, so the file's owner keeps its own handle throughout. A flush covers what has
 * reached the system, not bytes still waiting in the file object's buffer.
 */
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
        FHandle = Copy;
}

TDiskSync::~TDiskSync() {
    if (FHandle)
        CloseHandle(FHandle);
}

QString TDiskSync::Sync() {
    if (!FHandle)
        return QStringLiteral("The file is not open");
    if (FlushFileBuffers(FHandle))
        return QString();
    // The error code is read right after the failed call, before another call can replace it.
    return QStringLiteral("Windows error %1").arg(GetLastError());
}

#else

#include <cerrno>
#include <cstring>
#include <unistd.h>

// A file that is not open, or a failed dup, leaves -1, which Sync reports as a bad descriptor.
TDiskSync::TDiskSync(const QFileDevice& File)
    : FFd(File.handle() >= 0 ? ::dup(File.handle()) : -1) {}

TDiskSync::~TDiskSync() {
    if (FFd >= 0)
        ::close(FFd);
}

QString TDiskSync::Sync() {
    if (FFd < 0)
        return QString::fromLocal8Bit(std::strerror(EBADF));
    if (::fsync(FFd) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

#endif
