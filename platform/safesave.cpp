#include "platform/safesave.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString FullPath(const QString& FileName) {
    return QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}

TSaveResult Failure(TSaveFault Fault, const QString& Reason) {
    TSaveResult Result;
    Result.Fault = Fault;
    Result.Reason = Reason;
    return Result;
}

// Empty once the file's data is on the disk; else the system's reason. A file system without
// a sync of its own has nothing to push.
QString SyncToDisk(QFileDevice& File) {
#ifndef _WIN32
    const int Fd = File.handle();
    if (Fd >= 0 && ::fsync(Fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return qt_error_string(errno);
#else
    Q_UNUSED(File) // QSaveFile::commit flushes the file's buffers on Windows
#endif
    return {};
}

// The writer's work, then every write, the flush of what is still buffered (whose failure
// QSaveFile::commit would not see) and the sync checked.
TSaveResult RunWriter(QFileDevice& File, const TSaveWriter& Writer) {
    const QString Given = Writer(File);
    if (File.error() != QFileDevice::NoError)
        return Failure(TSaveFault::Write, File.errorString());
    if (!Given.isEmpty())
        return Failure(TSaveFault::Writer, Given);
    if (!File.flush())
        return Failure(TSaveFault::Write, File.errorString());
    const QString NotSynced = SyncToDisk(File);
    if (!NotSynced.isEmpty())
        return Failure(TSaveFault::Write, NotSynced);
    return {};
}

#ifndef _WIN32

constexpr qint64 CopyBlock = 1 << 16;
// Room the temporary folder keeps after a copy of the old contents.
constexpr qint64 CopyMargin = 1 << 20;

// Opens an existing regular file with Flags without waiting on it; -1 when it cannot.
int OpenExisting(const QString& FileName, int Flags) {
    const int Fd =
        ::open(QFile::encodeName(FileName).constData(), Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    struct stat Info {};
    const int Mode = ::fcntl(Fd, F_GETFL);
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || Mode == -1 ||
        ::fcntl(Fd, F_SETFL, Mode & ~O_NONBLOCK) == -1) {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

bool CopyContents(QIODevice& From, QIODevice& To) {
    QByteArray Buffer(CopyBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 Got = From.read(Buffer.data(), CopyBlock);
        if (Got < 0)
            return false;
        if (Got == 0)
            return true;
        if (To.write(Buffer.constData(), Got) != Got)
            return false;
    }
}

// The old contents into the system's temporary folder, when they fit there.
bool CopyAside(const QString& FileName, QTemporaryFile& Copy) {
    QFile Old(FileName);
    QString Reason;
    if (!OpenRegularFile(Old, Reason))
        return false;
    const QStorageInfo Space(QDir::tempPath());
    if (!Space.isValid() || Space.bytesAvailable() < Old.size() + CopyMargin)
        return false;
    Copy.setFileTemplate(
        QDir(QDir::tempPath()).filePath(QFileInfo(FileName).fileName() + ".old-XXXXXX"));
    return Copy.open() && CopyContents(Old, Copy) && Copy.flush() &&
           Copy.error() == QFileDevice::NoError;
}

bool PutBack(const QString& FileName, QTemporaryFile& Copy) {
    const int Fd = OpenExisting(FileName, O_WRONLY);
    if (Fd < 0)
        return false;
    QFile Out;
    if (::ftruncate(Fd, 0) != 0 ||
        !Out.open(Fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(Fd);
        return false;
    }
    return Copy.seek(0) && CopyContents(Copy, Out) && SyncToDisk(Out).isEmpty();
}

// After a failed write in place: the old contents back, or a note that the file may be damaged.
QString Undo(const QString& FileName, QTemporaryFile& Copy, bool Copied) {
    if (Copied && PutBack(FileName, Copy))
        return {};
    if (!Copied)
        return QStringLiteral("The file \"%1\" may be damaged").arg(FullPath(FileName));
    Copy.setAutoRemove(false);
    return QStringLiteral("The file \"%1\" may be damaged; its old contents are in \"%2\"")
        .arg(FullPath(FileName), FullPath(Copy.fileName()));
}

// The folder takes no new file: the existing file, if it may be written, is written in place.
TSaveResult WriteInPlace(const QString& FileName, const TSaveWriter& Writer,
                         const QString& Refused) {
    const int Fd = OpenExisting(FileName, O_WRONLY);
    if (Fd < 0)
        return Failure(TSaveFault::Create, Refused);
    QFile Out;
    if (!Out.open(Fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(Fd);
        return Failure(TSaveFault::Create, Refused);
    }
    QTemporaryFile Copy;
    const bool Copied = CopyAside(FileName, Copy);
    if (::ftruncate(Fd, 0) != 0)
        return Failure(TSaveFault::Write, qt_error_string(errno)); // nothing has changed yet
    TSaveResult Result;
    try {
        Result = RunWriter(Out, Writer);
    } catch (...) {
        Out.close();
        Undo(FileName, Copy, Copied);
        throw;
    }
    Out.close(); // what a failed flush left buffered goes, before the old contents come back
    if (!Result.Ok())
        Result.DamageNote = Undo(FileName, Copy, Copied);
    return Result;
}

#endif

} // namespace

#ifndef _WIN32

bool CheckSaveTarget(const QString& FileName, const QStringList& Inputs, QString& Reason) {
    struct stat Target {};
    if (::stat(QFile::encodeName(FileName).constData(), &Target) != 0)
        return true; // nothing there yet: opening tells what is wrong, if anything
    if (!S_ISREG(Target.st_mode)) {
        Reason = NotRegularText(S_ISDIR(Target.st_mode));
        return false;
    }
    for (const QString& Input : Inputs) {
        struct stat Read {};
        if (::stat(QFile::encodeName(Input).constData(), &Read) == 0 &&
            Read.st_dev == Target.st_dev && Read.st_ino == Target.st_ino) {
            Reason = QStringLiteral("It is the file being read");
            return false;
        }
    }
    return true;
}

#else

bool CheckSaveTarget(const QString& FileName, const QStringList& Inputs, QString& Reason) {
    const QFileInfo Target(FileName);
    if (!Target.exists())
        return true;
    if (!Target.isFile()) {
        Reason = NotRegularText(Target.isDir());
        return false;
    }
    for (const QString& Input : Inputs) {
        const QFileInfo Read(Input);
        if (Read.exists() && Read.canonicalFilePath().compare(Target.canonicalFilePath(),
                                                              Qt::CaseInsensitive) == 0) {
            Reason = QStringLiteral("It is the file being read");
            return false;
        }
    }
    return true;
}

#endif

TSaveResult SaveWholeFile(const QString& FileName, const TSaveWriter& Writer,
                          const QStringList& Inputs) {
    QString Reason;
    if (!CheckSaveTarget(FileName, Inputs, Reason))
        return Failure(TSaveFault::Create, Reason);
    // A temporary beside the target (beside the file a link names), renamed over it at the end.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly)) {
#ifndef _WIN32
        return WriteInPlace(FileName, Writer, File.errorString());
#else
        return Failure(TSaveFault::Create, File.errorString());
#endif
    }
    const TSaveResult Result = RunWriter(File, Writer); // a throw discards the temporary
    if (!Result.Ok()) {
        File.cancelWriting();
        return Result;
    }
    if (!File.commit())
        return Failure(File.error() == QFileDevice::WriteError ? TSaveFault::Write
                                                               : TSaveFault::Create,
                       File.errorString());
    return {};
}

QString CannotCreateFileText(const QString& FileName, const QString& Reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(FullPath(FileName), Reason);
}

QString WithDamageNote(const QString& Text, const TSaveResult& Result) {
    return Result.DamageNote.isEmpty() ? Text : Text + QStringLiteral(". ") + Result.DamageNote;
}
