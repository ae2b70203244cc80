#include "platform/ownfile.h"

#ifdef _WIN32

#include <QFileInfo>

#include <io.h>
#include <windows.h>

bool StillOwnFile(const QFileDevice& File, qint64 Written) {
    // An open file cannot be removed or replaced here while its handle is open without sharing
    // deletion (Qt does not share it); it can only be cut short.
    const auto Handle = reinterpret_cast<HANDLE>(_get_osfhandle(File.handle()));
    LARGE_INTEGER Size{};
    if (Handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(Handle, &Size))
        return false;
    return Size.QuadPart == Written && QFileInfo::exists(File.fileName());
}

#else

#include <QFile>

#include <sys/stat.h>

bool StillOwnFile(const QFileDevice& File, qint64 Written) {
    struct stat Open {};
    struct stat Named {};
    if (::fstat(File.handle(), &Open) != 0 || Open.st_nlink == 0 || Open.st_size != Written)
        return false;
    if (::stat(QFile::encodeName(File.fileName()).constData(), &Named) != 0)
        return false;
    return Named.st_dev == Open.st_dev && Named.st_ino == Open.st_ino;
}

#endif
