// Whether another Charge Monitor runs on the same settings: the lock each program holds while it
// runs, taken from this process and from others, released at the end and taken over after a crash.
#include "platform/instancelock.h"
#include "platform/registry.h"

#include "testapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace
