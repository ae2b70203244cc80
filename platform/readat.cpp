/*
 * Reads in a loop, because one system call may deliver fewer bytes than asked for. After a false
 * return, Data may already be partly filled.
 */
#include "platform/readat.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

bool ReadAtHandle(int Handle, qint64 Position, char* Data, qint64 Size) {
    if (Position < 0 || Size < 0)
        return false;
#ifdef _WIN32
    const HANDLE file = HANDLE(_get_osfhandle(Handle));
    while (Size > 0) {
        // The 64-bit position goes in as two halves: 0x140000000 gives Offset 0x40000000 and
        // OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = DWORD(Position);
        at.OffsetHigh = DWORD(quint64(Position) >> 32);
        DWORD got = 0;
        const DWORD want = DWORD(qMin<qint64>(Size, 1 << 30));
        if (!ReadFile(file, Data, want, &got, &at) || got == 0)
            return false;
        Data += got;
        Position += got;
        Size -= got;
    }
#else
    while (Size > 0) {
        const ssize_t got = pread(Handle, Data, size_t(Size), off_t(Position));
        // An interrupted call is repeated; 0 means the file ended too early.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        Data += got;
        Position += got;
        Size -= got;
    }
#endif
    return true;
}
