// Whether another Charge Monitor runs on the same settings: the lock each program holds while it
// runs, taken from this process and from others, released at the end and taken over after a crash;
// whatever stands at its name (a FIFO, a link to a device, an empty or garbled file) neither
// hangs the start nor keeps a lock that tells of no owner; programs that use QLockFile and this
// one find each other.
#include "platform/instancelock.h"
#include "platform/lockfile.h"
#include "platform/registry.h"

#include "testapp.h"
#include "testlocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

CM_TEST_APPLICATION(QCoreApplication);

namespace {

TEST(InstanceLock, ASecondProgramOnTheSameSettingsFindsTheFirst) {
    QTemporaryDir dir;
    // Beside the settings file, whose folder a first start has yet to make.
    SetRegistryFile(dir.filePath("config/charge-monitor/registry.reg"));
    EXPECT_EQ(InstanceLockFile(), dir.filePath("config/charge-monitor/registry.reg.running"));
    {
        TInstanceLock first;
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(first.OtherRunning());
        EXPECT_TRUE(QFileInfo::exists(InstanceLockFile()));
        TInstanceLock second;
        EXPECT_TRUE(second.OtherRunning());
        EXPECT_FALSE(second.Held());

        // Another settings file: another program's business.
        SetRegistryFile(dir.filePath("elsewhere.reg"));
        TInstanceLock other;
        EXPECT_TRUE(other.Held());
        EXPECT_FALSE(other.OtherRunning());
        SetRegistryFile(dir.filePath("config/charge-monitor/registry.reg"));
    }
    // The first has ended: the next runs alone.
    EXPECT_FALSE(QFileInfo::exists(InstanceLockFile()));
    TInstanceLock next;
    EXPECT_TRUE(next.Held());
    EXPECT_FALSE(next.OtherRunning());
    SetRegistryFile(QString());
}

// A program of its own holds the lock; killed, it leaves the lock file behind, and the next
// program takes it over.
TEST(InstanceLock, AnotherProcessHoldsItUntilItDies) {
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.reg.running");
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TInstanceLock lock(file);
        const char held = lock.Held() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &held, 1);
        char c;
        [[maybe_unused]] const ssize_t r = ::read(hold[0], &c, 1); // until killed
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    {
        TInstanceLock second(file);
        EXPECT_TRUE(second.OtherRunning());
        EXPECT_FALSE(second.Held());
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(hold[1]);
    EXPECT_TRUE(QFileInfo::exists(file)); // left behind by the crash
    TInstanceLock next(file);
    EXPECT_TRUE(next.Held());
    EXPECT_FALSE(next.OtherRunning());
}

class WhatStandsAtTheLock : public ::testing::TestWithParam<TLockCase> {};

// A lock of a program that runs is left to it; anything else that is a file is taken over; what
// is no file is refused with a line for the Output log, and left as it was.
TEST_P(WhatStandsAtTheLock, IsLeftToItsOwnerTakenOverOrRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.reg.running");
    const TLockCase& c = GetParam();
    ASSERT_TRUE(c.Make(file));
    const QByteArray before = LockSnapshot(file);
    EXPECT_EQ(JudgeLock(file), c.State);
    {
        TInstanceLock lock(file);
        EXPECT_EQ(lock.OtherRunning(), c.State == TLockState::Live);
        EXPECT_EQ(lock.Held(), c.State == TLockState::Stale);
        if (c.State == TLockState::NotRegular) {
            EXPECT_TRUE(lock.Refused().startsWith("Not taking the lock \"" +
                                                  QDir::toNativeSeparators(file) + "\": it is "))
                << lock.Refused().toStdString();
            EXPECT_TRUE(lock.Refused().contains("another Charge Monitor on the same settings"));
        } else {
            EXPECT_TRUE(lock.Refused().isEmpty()) << lock.Refused().toStdString();
        }
        if (c.State == TLockState::Stale) // this program's now, as QLockFile would write it
            EXPECT_EQ(LockSnapshot(file),
                      LockText(QCoreApplication::applicationPid(), TestProgramName()));
        else
            EXPECT_EQ(LockSnapshot(file), before);
    }
    EXPECT_EQ(LockSnapshot(file), c.State == TLockState::Stale ? "(missing)" : before);
}

INSTANTIATE_TEST_SUITE_P(Locks, WhatStandsAtTheLock, ::testing::ValuesIn(LockCases()),
                         LockCaseName);

// A long file at the lock's name is not read to its end: a few KB at most, by the system's count
// of the bytes this process has read.
TEST(InstanceLock, ALockIsReadAFewKilobytesAtMost) {
    const auto bytesRead = [] {
        QFile io("/proc/self/io");
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return qint64(-1);
    };
    if (bytesRead() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.reg.running");
    ASSERT_TRUE(WriteLock(file, QByteArray(8 << 20, '7'))); // one line, never ended
    const qint64 first = bytesRead();
    EXPECT_EQ(JudgeLock(file), TLockState::Stale);
    const qint64 judged = bytesRead();
    EXPECT_LT(judged - first, 64 * 1024);
    TInstanceLock lock(file);
    EXPECT_TRUE(lock.Held());
    EXPECT_LT(bytesRead() - judged, 64 * 1024);
}

// Programs started at once on a stale lock: one takes it over, the others find it held.
TEST(InstanceLock, OfProgramsStartedTogetherOnAStaleLockOneHoldsIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.reg.running");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WriteLock(file, round % 2 ? QByteArray() : LockText(DeadProcess(), "x")));
        int go[2], results[2], hold[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(results), 0);
        ASSERT_EQ(::pipe(hold), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                ::close(hold[1]);
                char c;
                [[maybe_unused]] ssize_t r = ::read(go[0], &c, 1); // all at once, when closed
                TInstanceLock lock(file);
                const char result = lock.Held() ? 'y' : lock.OtherRunning() ? 'n' : '?';
                [[maybe_unused]] const ssize_t w = ::write(results[1], &result, 1);
                r = ::read(hold[0], &c, 1); // held until the test has counted
                ::_exit(0);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(results[1]);
        ::close(hold[0]);
        ::close(go[1]);
        QByteArray got;
        char c;
        while (got.size() < 8 && ::read(results[0], &c, 1) == 1)
            got += c;
        ::close(hold[1]);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
        ::close(results[0]);
        EXPECT_EQ(got.count('y'), 1) << got.constData();
        EXPECT_EQ(got.count('n'), 7) << got.constData();
        QFile::remove(file);
    }
}

// An older program locks with QLockFile: each finds the other's lock, and takes over the lock of
// one that has ended.
TEST(InstanceLock, ProgramsThatUseQLockFileAndThisOneFindEachOther) {
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.reg.running");
    {
        QLockFile theirs(file);
        theirs.setStaleLockTime(0);
        ASSERT_TRUE(theirs.tryLock(0));
        TInstanceLock ours(file);
        EXPECT_TRUE(ours.OtherRunning());
        EXPECT_FALSE(ours.Held());
    }
    {
        TInstanceLock ours(file);
        ASSERT_TRUE(ours.Held());
        QLockFile theirs(file);
        theirs.setStaleLockTime(0);
        EXPECT_FALSE(theirs.tryLock(0));
        EXPECT_EQ(theirs.error(), QLockFile::LockFailedError);
        qint64 pid = 0;
        QString host, program;
        ASSERT_TRUE(theirs.getLockInfo(&pid, &host, &program));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
    }
    ASSERT_TRUE(WriteLock(file, LockText(DeadProcess(), TestProgramName())));
    QLockFile theirs(file);
    theirs.setStaleLockTime(0);
    EXPECT_TRUE(theirs.tryLock(0));
    theirs.unlock();
    ASSERT_TRUE(WriteLock(file, "")); // what a power cut leaves of theirs
    TInstanceLock ours(file);
    EXPECT_TRUE(ours.Held());
}

} // namespace
