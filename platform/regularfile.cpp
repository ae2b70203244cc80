/*
 * Opens files for reading only if they are regular files, and turns failures into a reason text
 * for messages. Elsewhere than on Windows the path is checked, opened without blocking and checked
 * again through the descriptor, which is then handed to the QFile. On Windows the check goes by
 * the path alone. Both versions of OpenRegularFile return false with Reason set when they fail.
 */
#include "platform/regularfile.h"

#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString NotRegularText(bool Folder) {
#ifndef _WIN32
    if (Folder)
        return qt_error_string(EISDIR);
#else
    if (Folder)
        return QStringLiteral("Is a directory");
#endif
    return QStringLiteral("Not a regular file");
}

#ifndef _WIN32

namespace {

QString KindText(mode_t Mode) {
    return NotRegularText(S_ISDIR(Mode));
}

// Opens Path without waiting (a FIFO swapped in after the first look would block a plain open),
// then checks the opened file itself. Returns the descriptor, or -1 with Reason set.
int OpenWithoutWaiting(const QByteArray& Path, QString& Reason) {
    struct stat Info {};
    if (::stat(Path.constData(), &Info) != 0) {
        Reason = qt_error_string(errno);
        return -1;
    }
    // Refused before the open, since merely opening a device can have effects.
    if (!S_ISREG(Info.st_mode)) {
        Reason = KindText(Info.st_mode);
        return -1;
    }
    const int Fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) {
        Reason = qt_error_string(errno);
        return -1;
    }
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        Reason = KindText(Info.st_mode);
        ::close(Fd);
        return -1;
    }
    // Non-blocking mode was wanted only for the open itself; later reads should behave as on any
    // plain file.
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags == -1 || ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) == -1) {
        Reason = qt_error_string(errno);
        ::close(Fd);
        return -1;
    }
    return Fd;
}

} // namespace

bool OpenRegularFile(QFile& File, QString& Reason) {
    const QByteArray Path = QFile::encodeName(File.fileName());
    if (Path.isEmpty()) {
        Reason = qt_error_string(ENOENT);
        return false;
    }
    const int Fd = OpenWithoutWaiting(Path, Reason);
    if (Fd < 0)
        return false;
    // Once this succeeds, File owns the descriptor and closes it.
    if (!File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        Reason = File.errorString();
        ::close(Fd);
        return false;
    }
    return true;
}

#else

bool OpenRegularFile(QFile& File, QString& Reason) {
    const QFileInfo Info(File.fileName());
    // A missing file passes this test, so that open supplies the system's reason.
    if (Info.exists() && !Info.isFile()) {
        Reason = NotRegularText(Info.isDir());
        return false;
    }
    if (!File.open(QIODevice::ReadOnly)) {
        Reason = File.errorString();
        return false;
    }
    return true;
}

#endif

QString CannotOpenFileText(const QString& FileName, const QString& Reason) {
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath()), Reason);
}
