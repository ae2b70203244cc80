/*
 * Makes missing folders from the top down by calling itself for the parent first; the deepest call
 * that fails sets the reason.
 */
#include "platform/folder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

bool MakeFolder(const QString& Path, QString& Reason) {
    const QFileInfo Info(Path);
    if (Info.isDir())
        return true;
    const QString Parent = Info.absolutePath();
    // At the root the parent equals the path itself, which ends the recursion.
    if (Parent != Info.absoluteFilePath() && !MakeFolder(Parent, Reason))
        return false;
#ifdef _WIN32
    const int Made = ::_wmkdir(reinterpret_cast<const wchar_t*>(Path.utf16()));
#else
    const int Made = ::mkdir(QFile::encodeName(Path).constData(), 0777);
#endif
    // EEXIST is no failure yet: another program may have made the folder since the first check, so
    // isDir decides below.
    const int Failed = Made == 0 ? 0 : errno;
    if (Failed != 0 && Failed != EEXIST) {
        Reason = qt_error_string(Failed);
        return false;
    }
    if (QFileInfo(Path).isDir())
        return true;
    Reason = qt_error_string(ENOTDIR); // a file stands where the folder should be
    return false;
}
