#include "platform/lockfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <climits>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

// The lines QLockFile writes, in its order.
struct TLockText {
    qint64 Pid = 0;
    QByteArray Program, Host, Machine, Boot;
};

// False for anything that is not a lock: empty, no number, zeros, garbage.
bool ParseLockText(const QByteArray& Text, TLockText& Lock) {
    const QList<QByteArray> Lines = Text.split('\n');
    if (Lines.size() < 2) // the process id ends with its line
        return false;
    const QByteArray& Pid = Lines[0];
    if (Pid.isEmpty() || Pid.size() > 10)
        return false;
    for (const char C : Pid)
        if (C < '0' || C > '9')
            return false;
    Lock.Pid = Pid.toLongLong();
    if (Lock.Pid <= 0 || Lock.Pid > INT_MAX)
        return false;
    Lock.Program = Lines.value(1);
    Lock.Host = Lines.value(2);
    Lock.Machine = Lines.value(3);
    Lock.Boot = Lines.value(4);
    return true;
}

// Another machine's program, on a shared folder, cannot be asked after: it is taken to run.
bool OnThisMachine(const TLockText& Lock) {
    if (!Lock.Host.isEmpty() && Lock.Host != QSysInfo::machineHostName().toUtf8())
        return false;
    const QByteArray Machine = QSysInfo::machineUniqueId();
    return Lock.Machine.isEmpty() || Machine.isEmpty() || Lock.Machine == Machine;
}

// Whether the program the lock names runs: a process of that number that is the same program
// (a number is used again by other processes once its own has ended).
bool ProcessRuns(qint64 Pid, const QByteArray& Program);

bool OwnerRuns(const QByteArray& Text) {
    TLockText Lock;
    if (!ParseLockText(Text, Lock))
        return false;
    if (!OnThisMachine(Lock))
        return true;
    const QByteArray Boot = QSysInfo::bootUniqueId();
    if (!Lock.Boot.isEmpty() && !Boot.isEmpty() && Lock.Boot != Boot)
        return false; // written before the machine started last: a power cut, a crash
    return ProcessRuns(Lock.Pid, Lock.Program);
}

} // namespace

QString NotRegularLockText(const QString& FileName, const QString& Kind) {
    return QStringLiteral("Not taking the lock \"%1\": it is %2, not a regular file.")
        .arg(QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath()), Kind);
}

#ifndef _WIN32

namespace {

QString KindOf(mode_t Mode) {
    if (S_ISLNK(Mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(Mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(Mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(Mode))
        return QStringLiteral("a socket");
    return QStringLiteral("something else");
}

bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

QByteArray LinkTarget(const char* Path) {
    char Buffer[PATH_MAX];
    const ssize_t Got = ::readlink(Path, Buffer, sizeof Buffer);
    return Got > 0 ? QByteArray(Buffer, int(Got)) : QByteArray();
}

// The file name of a process's program, empty where the system does not tell.
QByteArray ProgramOf(const QByteArray& Proc) {
    QByteArray Path = LinkTarget(Proc.constData());
    if (Path.endsWith(" (deleted)")) // replaced by an update while it runs
        Path.chop(10);
    return Path.mid(Path.lastIndexOf('/') + 1);
}

QByteArray ProgramFileName() {
    QByteArray Name = ProgramOf("/proc/self/exe");
    if (Name.isEmpty() && QCoreApplication::instance())
        Name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    return Name;
}

// What this program writes into a lock it takes.
QByteArray OwnLockText() {
    QByteArray Text = QByteArray::number(QCoreApplication::applicationPid());
    Text += '\n' + ProgramFileName() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
            QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    return Text;
}

bool ProcessRuns(qint64 Pid, const QByteArray& Program) {
    if (::kill(pid_t(Pid), 0) != 0 && errno != EPERM)
        return false;
    const QByteArray Running = ProgramOf("/proc/" + QByteArray::number(Pid) + "/exe");
    const QByteArray Named = Program.mid(Program.lastIndexOf('/') + 1);
    return Running.isEmpty() || Named.isEmpty() || Running == Named;
}

// The first MaxLockBytes of the open file at most, never more however long it is.
QByteArray ReadBounded(int Fd) {
    QByteArray Text(MaxLockBytes, Qt::Uninitialized);
    qsizetype Got = 0;
    while (Got < Text.size()) {
        const ssize_t Read = ::pread(Fd, Text.data() + Got, size_t(Text.size() - Got), off_t(Got));
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            break;
        Got += Read;
    }
    Text.truncate(Got);
    return Text;
}

// Closes a descriptor when it leaves the scope.
class TDescriptor {
public:
    explicit TDescriptor(int Fd) : FFd(Fd) {}
    ~TDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

private:
    int FFd;
};

// Opens the lock for reading without following a link or waiting on a FIFO; Info is what was
// opened. -1 with errno set when it cannot be, or with Kind set when it is no regular file.
int OpenLock(const QByteArray& Path, struct stat& Info, QString& Kind) {
    if (::lstat(Path.constData(), &Info) != 0)
        return -1;
    if (!S_ISREG(Info.st_mode)) {
        Kind = KindOf(Info.st_mode);
        return -1;
    }
    const int Fd =
        ::open(Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) { // swapped after the first look
        Kind = KindOf(Info.st_mode);
        ::close(Fd);
        return -1;
    }
    return Fd;
}

// Whether a program holds the open file's own lock, which every owner (QLockFile's too) keeps
// while it runs and the system drops when its process ends, however it ends.
bool LockedByOther(int Fd) {
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(Fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK; // no such locks here (some network folders): not known
}

bool WriteAll(int Fd, const QByteArray& Text) {
    qsizetype Done = 0;
    while (Done < Text.size()) {
        const ssize_t Written = ::write(Fd, Text.constData() + Done, size_t(Text.size() - Done));
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Done += Written;
    }
    return true;
}

// Locked and written, so that a program that finds it at once waits or sees its owner.
void Prepare(int Fd) {
    ::flock(Fd, LOCK_EX | LOCK_NB); // new: no one else has it
    WriteAll(Fd, OwnLockText());    // a lock left empty (a full disk) is still held by the flock
}

// Makes the lock whole before it takes its name: written and locked, then linked in, so that no
// program finds it empty, or takes it over, while its owner lives. -1 with errno set when it
// cannot be made (EEXIST: the name is taken).
int MakeLock(const QByteArray& Path) {
    const QByteArray Folder = QFile::encodeName(QFileInfo(QFile::decodeName(Path)).absolutePath());
    int Fd = -1;
#ifdef O_TMPFILE
    Fd = ::open(Folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (Fd >= 0) {
        Prepare(Fd);
        const QByteArray Self = "/proc/self/fd/" + QByteArray::number(Fd);
        if (::linkat(AT_FDCWD, Self.constData(), AT_FDCWD, Path.constData(), AT_SYMLINK_FOLLOW) ==
            0)
            return Fd;
        const int Error = errno;
        ::close(Fd);
        if (Error == EEXIST) {
            errno = EEXIST;
            return -1;
        }
    }
#endif
    // A file of a name of its own beside it, linked in the same way.
    const QByteArray Temporary = Folder + "/." + Path.mid(Path.lastIndexOf('/') + 1) + '.' +
                                 QByteArray::number(QCoreApplication::applicationPid()) + ".new";
    ::unlink(Temporary.constData()); // left by a process of this number that crashed here
    Fd = ::open(Temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (Fd >= 0) {
        Prepare(Fd);
        const int Linked = ::link(Temporary.constData(), Path.constData());
        const int Error = errno;
        ::unlink(Temporary.constData());
        if (Linked == 0)
            return Fd;
        ::close(Fd);
        if (Error == EEXIST) {
            errno = EEXIST;
            return -1;
        }
    }
    // No links in this folder (FAT, some network folders): made under its name, then written.
    Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                0644);
    if (Fd >= 0)
        Prepare(Fd);
    return Fd;
}

// One step of taking over the lock that is there.
enum class TStep { Again, Wait, Live, NotRegular, Failed };

TStep TakeOver(const QByteArray& Path, QString& Error) {
    struct stat Info {};
    QString Kind;
    const int Fd = OpenLock(Path, Info, Kind);
    if (!Kind.isEmpty()) {
        Error = Kind;
        return TStep::NotRegular;
    }
    if (Fd < 0) {
        if (errno == ENOENT || errno == ELOOP) // gone, or a link put there: look again
            return TStep::Again;
        if (errno != EACCES) {
            Error = qt_error_string(errno);
            return TStep::Failed;
        }
        // Unreadable: nothing tells of an owner. Removed when it is still the file looked at.
        struct stat Now {};
        if (::lstat(Path.constData(), &Now) == 0 && SameFile(Now, Info) &&
            ::unlink(Path.constData()) != 0 && errno != ENOENT) {
            Error = qt_error_string(errno);
            return TStep::Failed;
        }
        return TStep::Again;
    }
    const TDescriptor Lock(Fd);
    if (OwnerRuns(ReadBounded(Fd)))
        return TStep::Live;
    // Under its own lock, so that of two programs that find it stale at once only one removes
    // it, and never the new lock the other has made meanwhile.
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR))
        return TStep::Wait; // its owner (as it writes it) or another program taking it over
    struct stat Now {};
    if (::lstat(Path.constData(), &Now) != 0 || !SameFile(Now, Info))
        return TStep::Again;
    if (OwnerRuns(ReadBounded(Fd))) // written whole meanwhile
        return TStep::Live;
    if (::unlink(Path.constData()) != 0 && errno != ENOENT) {
        Error = qt_error_string(errno);
        return TStep::Failed;
    }
    return TStep::Again;
}

} // namespace

TLockState JudgeLock(const QString& FileName, QString* Kind) {
    struct stat Info {};
    QString What;
    const int Fd = OpenLock(QFile::encodeName(FileName), Info, What);
    if (!What.isEmpty()) {
        if (Kind)
            *Kind = What;
        return TLockState::NotRegular;
    }
    if (Fd < 0)
        return errno == ENOENT ? TLockState::Missing : TLockState::Stale;
    const TDescriptor Lock(Fd);
    return OwnerRuns(ReadBounded(Fd)) || LockedByOther(Fd) ? TLockState::Live : TLockState::Stale;
}

TLockFile::TLockFile(const QString& FileName) : FFileName(FileName) {}

TLockFile::~TLockFile() {
    Unlock();
}

TLockFile::TResult TLockFile::TryLock() {
    if (IsLocked())
        return TResult::Taken;
    FError.clear();
    const QByteArray Path = QFile::encodeName(FFileName);
    // Each round either makes the lock or finds it there; a stale one is removed and made anew.
    // A round that waits (the lock being written, or taken over by another) waits 2 ms.
    for (int Round = 0; Round < 100; ++Round) {
        const int Fd = MakeLock(Path);
        if (Fd >= 0) {
            FHandle = Fd;
            return TResult::Taken;
        }
        if (errno == EINTR)
            continue;
        if (errno != EEXIST) {
            FError = qt_error_string(errno);
            return TResult::Failed;
        }
        switch (TakeOver(Path, FError)) {
        case TStep::Again:
            break;
        case TStep::Wait:
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            break;
        case TStep::Live:
            return TResult::Held;
        case TStep::NotRegular:
            return TResult::NotRegular;
        case TStep::Failed:
            return TResult::Failed;
        }
    }
    return TResult::Held; // held all along, by whoever keeps it locked
}

void TLockFile::Unlock() {
    if (FHandle < 0)
        return;
    struct stat Mine {};
    struct stat Named {};
    const QByteArray Path = QFile::encodeName(FFileName);
    // Only this program's own: a lock taken over meanwhile (wrongly) is the other's to remove.
    if (::fstat(FHandle, &Mine) == 0 && ::lstat(Path.constData(), &Named) == 0 &&
        SameFile(Mine, Named))
        ::unlink(Path.constData());
    ::close(FHandle);
    FHandle = -1;
}

#else

namespace {

bool ProcessRuns(qint64 Pid, const QByteArray&) {
    const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(Pid));
    if (!Process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD Code = 0;
    const bool Runs = GetExitCodeProcess(Process, &Code) && Code == STILL_ACTIVE;
    CloseHandle(Process);
    return Runs;
}

QString KindOf(const QFileInfo& Info) {
    if (Info.isSymLink())
        return QStringLiteral("a symbolic link");
    if (Info.isDir())
        return QStringLiteral("a folder");
    return QStringLiteral("something else");
}

} // namespace

TLockState JudgeLock(const QString& FileName, QString* Kind) {
    const QFileInfo Info(FileName);
    if (!Info.exists() && !Info.isSymLink())
        return TLockState::Missing;
    if (Info.isSymLink() || !Info.isFile()) {
        if (Kind)
            *Kind = KindOf(Info);
        return TLockState::NotRegular;
    }
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return TLockState::Stale;
    return OwnerRuns(File.read(MaxLockBytes)) ? TLockState::Live : TLockState::Stale;
}

TLockFile::TLockFile(const QString& FileName) : FFileName(FileName) {}

TLockFile::~TLockFile() {
    Unlock();
}

// QLockFile holds its lock open without sharing its deletion, so a lock that can be removed has
// no owner; only what it cannot judge (empty, garbled) is removed here first.
TLockFile::TResult TLockFile::TryLock() {
    if (IsLocked())
        return TResult::Taken;
    FError.clear();
    QString Kind;
    switch (JudgeLock(FFileName, &Kind)) {
    case TLockState::NotRegular:
        FError = Kind;
        return TResult::NotRegular;
    case TLockState::Live:
        return TResult::Held;
    case TLockState::Stale:
        QFile::remove(FFileName);
        break;
    case TLockState::Missing:
        break;
    }
    FQtLock = std::make_unique<QLockFile>(FFileName);
    FQtLock->setStaleLockTime(0);
    if (FQtLock->tryLock(0)) {
        FHandle = 1;
        return TResult::Taken;
    }
    const bool Held = FQtLock->error() == QLockFile::LockFailedError;
    FQtLock.reset();
    if (Held)
        return TResult::Held;
    FError = QStringLiteral("The lock cannot be made");
    return TResult::Failed;
}

void TLockFile::Unlock() {
    FQtLock.reset();
    FHandle = -1;
}

#endif
