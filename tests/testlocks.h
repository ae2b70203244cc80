// What may stand at the name of a lock, for the tests of every lock (the instance lock, the marks
// of run files, chargetool summary's Running): one table of cases, each made on a real path.
#pragma once

#include "platform/lockfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The file name of this test program, as a lock names its owner's program.
inline QByteArray TestProgramName() {
    char path[4096];
    const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path);
    const QByteArray full(path, got > 0 ? int(got) : 0);
    return full.mid(full.lastIndexOf('/') + 1);
}

// A lock as QLockFile writes it; lines beyond the fifth are left out when Lines says so (older
// programs wrote three).
inline QByteArray LockText(qint64 pid, const QByteArray& program,
                           const QByteArray& boot = QSysInfo::bootUniqueId(), int lines = 5) {
    const QByteArrayList all{QByteArray::number(pid), program, QSysInfo::machineHostName().toUtf8(),
                             QSysInfo::machineUniqueId(), boot};
    return all.mid(0, lines).join('\n') + '\n';
}

// The number of a process that has ended.
inline pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

inline bool WriteLock(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct TLockCase {
    const char* Id; // the test's name
    TLockState State;
    std::function<bool(const QString& path)> Make;
};

inline std::ostream& operator<<(std::ostream& out, const TLockCase& c) {
    return out << c.Id;
}

inline std::vector<TLockCase> LockCases() {
    const auto text = [](const std::function<QByteArray()>& bytes) {
        return [bytes](const QString& path) { return WriteLock(path, bytes()); };
    };
    const auto self = [] { return QCoreApplication::applicationPid(); };
    std::vector<TLockCase> cases{
        {"Fifo", TLockState::NotRegular,
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
        {"LinkToDevZero", TLockState::NotRegular,
         [](const QString& path) { return ::symlink("/dev/zero", QFile::encodeName(path)) == 0; }},
        {"Folder", TLockState::NotRegular,
         [](const QString& path) { return ::mkdir(QFile::encodeName(path), 0700) == 0; }},
        {"Empty", TLockState::Stale, text([] { return QByteArray(); })},
        {"Zeros", TLockState::Stale, text([] { return QByteArray(64 * 1024, '\0'); })},
        // A megabyte of one line: read a few KB at most.
        {"Garbage", TLockState::Stale,
         text([] { return QByteArray("\x89PNG\r\n\x1a") + QByteArray(1 << 20, 'x'); })},
        {"NumberThatIsNoProcess", TLockState::Stale, text([] { return QByteArray("-7\nx\n"); })},
        {"DeadOwner", TLockState::Stale,
         text([] { return LockText(DeadProcess(), TestProgramName()); })},
        // The number of a process that runs, but of another program: used again.
        {"OwnerNumberReused", TLockState::Stale,
         text([self] { return LockText(self(), "charge-monitor-that-ended"); })},
        {"LiveOwner", TLockState::Live,
         text([self] { return LockText(self(), TestProgramName()); })},
        {"LiveOwnerThreeLines", TLockState::Live,
         text([self] { return LockText(self(), TestProgramName(), {}, 3); })},
    };
    if (!QSysInfo::bootUniqueId().isEmpty())
        cases.push_back({"OwnerOfAnEarlierBoot", TLockState::Stale, text([self] {
                             return LockText(self(), TestProgramName(), "an-earlier-boot");
                         })});
    return cases;
}

inline std::string LockCaseName(const ::testing::TestParamInfo<TLockCase>& info) {
    return info.param.Id;
}

// What stands at Path, to check that a refused lock is left as it was: its kind and, for a
// file, its bytes.
inline QByteArray LockSnapshot(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path), &info) != 0)
        return "(missing)";
    if (!S_ISREG(info.st_mode))
        return "(mode " + QByteArray::number(info.st_mode & S_IFMT, 8) + ")";
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}
