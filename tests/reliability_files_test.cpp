// Saving the three graphs onto a full device and into a read-only one: the message, and the
// old file of that name left exactly as it was. Each case runs in a child process with a mount
// namespace of its own, so the small file system it mounts goes away with it in every case.
#include "graphfile/graphfiles.h"
#include "graphfile/xyerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int NotPermitted = 77;

bool WriteText(const char* Path, const std::string& Text) {
    const int Fd = ::open(Path, O_WRONLY);
    if (Fd < 0)
        return false;
    const bool Ok = ::write(Fd, Text.data(), Text.size()) == ssize_t(Text.size());
    ::close(Fd);
    return Ok;
}

// Enters mount and, when not root, user namespaces of its own; empty when that worked.
std::string PrivateMounts() {
    const uid_t Uid = geteuid();
    const gid_t Gid = getegid();
    if (unshare(Uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    if (Uid != 0 && !(WriteText("/proc/self/setgroups", "deny") &&
                      WriteText("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1") &&
                      WriteText("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1")))
        return "cannot map the user into its namespace";
    // Nothing mounted here may reach the rest of the machine.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    return {};
}

struct ChildResult {
    int Status = -1;   // exit status; NotPermitted when mounting was refused
    QStringList Lines; // what the child reported, or why it could not mount
};

// Runs Body in a child with a tmpfs of the given options mounted on Dir; Body's lines come back.
ChildResult WithTmpfs(const QString& Dir, const char* Options,
                      const std::function<QStringList()>& Body) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return {};
    const pid_t Pid = fork();
    if (Pid == 0) {
        ::close(Pipe[0]);
        std::string Why = PrivateMounts();
        if (Why.empty() && mount("tmpfs", Dir.toLocal8Bit().constData(), "tmpfs", 0, Options) != 0)
            Why = std::string("mount -t tmpfs: ") + std::strerror(errno);
        const QByteArray Out =
            Why.empty() ? Body().join('\n').toUtf8() : QByteArray::fromStdString(Why);
        for (qsizetype Done = 0; Done < Out.size();) {
            const ssize_t N =
                ::write(Pipe[1], Out.constData() + Done, std::size_t(Out.size() - Done));
            if (N <= 0)
                break;
            Done += N;
        }
        _exit(Why.empty() ? 0 : NotPermitted);
    }
    ::close(Pipe[1]);
    QByteArray Out;
    char Buffer[4096];
    ssize_t N;
    while ((N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Out.append(Buffer, N);
    ::close(Pipe[0]);
    int Status = 0;
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status))
        return {-1, {QString::fromUtf8(Out)}};
    return {WEXITSTATUS(Status), QString::fromUtf8(Out).split('\n')};
}

struct Graphs {
    TxyGraph Current, Voltage, Temperature;
    TGraphSet Set() { return {&Current, &Voltage, &Temperature}; }
    explicit Graphs(int Points) {
        TxyGraph* All[] = {&Current, &Voltage, &Temperature};
        for (int I = 0; I < 3; ++I)
            for (int T = 0; T < Points; ++T)
                All[I]->GetSeries(1).InsertPoint(T, (I + 1) * 0.5 * T);
    }
};

QString ErrorOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EGraphFileError& Error) {
        return Error.message();
    }
    return QStringLiteral("(no error)");
}

QByteArray Contents(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(unreadable)");
}

// Fills the device under Dir until a write is refused; false when it never was.
bool FillDevice(const QString& Dir) {
    const int Fd = ::open(QDir(Dir).filePath("filler").toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Fd < 0)
        return false;
    const std::string Block(4096, 'x');
    bool Full = false;
    for (int I = 0; I < 1 << 16 && !Full; ++I)
        Full = ::write(Fd, Block.data(), Block.size()) < ssize_t(Block.size());
    ::close(Fd);
    return Full;
}

QString Listing(const QString& Dir) {
    return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(',');
}

// The child's report: the save's message, whether the old file is unchanged, the folder listing.
QStringList SaveOver(const QString& Dir, const std::function<bool()>& Spoil) {
    const QString Old = QDir(Dir).filePath("charge.dat");
    Graphs Small(5);
    const QString First = ErrorOf([&] { SaveGraphs(Old, Small.Set()); });
    if (First != "(no error)")
        return {"first save failed: " + First};
    const QByteArray Before = Contents(Old);
    if (!Spoil())
        return {"could not spoil the device"};
    const QString Listed = Listing(Dir);
    Graphs Big(5000);
    const QString Message = ErrorOf([&] { SaveGraphs(Old, Big.Set()); });
    return {Message, Contents(Old) == Before ? "intact" : "changed", Listed, Listing(Dir)};
}

class SaveOnABadDevice : public ::testing::Test {
protected:
    QTemporaryDir Mount;
    QString OldPath() const { return QDir(Mount.path()).filePath("charge.dat"); }

    void Check(const ChildResult& R, const QString& MessageStart) {
        if (R.Status == NotPermitted)
            GTEST_SKIP() << "mounting a small file system is not permitted here: "
                         << R.Lines.join(' ').toStdString();
        ASSERT_EQ(R.Status, 0) << R.Lines.join('\n').toStdString();
        ASSERT_EQ(R.Lines.size(), 4) << R.Lines.join('\n').toStdString();
        EXPECT_TRUE(R.Lines[0].startsWith(MessageStart)) << R.Lines[0].toStdString();
        EXPECT_EQ(R.Lines[1], "intact");
        EXPECT_EQ(R.Lines[3], R.Lines[2]) << "the failed save left files behind";
        // The mount went with the child.
        EXPECT_FALSE(QFile::exists(OldPath()));
    }
};

TEST_F(SaveOnABadDevice, FullDeviceGivesStreamWriteErrorAndKeepsTheOldFile) {
    ASSERT_TRUE(Mount.isValid());
    const ChildResult R = WithTmpfs(Mount.path(), "size=64k", [&] {
        return SaveOver(Mount.path(), [&] { return FillDevice(Mount.path()); });
    });
    Check(R, "Stream write error");
    if (!HasFatalFailure() && !IsSkipped()) {
        EXPECT_EQ(R.Lines[0], "Stream write error");
    }
}

TEST_F(SaveOnABadDevice, ReadOnlyFolderGivesCannotCreateAndKeepsTheOldFile) {
    ASSERT_TRUE(Mount.isValid());
    // Permission bits do not bind root, a read-only file system does.
    const QString Dir = Mount.path();
    const ChildResult R = WithTmpfs(Dir, "size=1m", [&] {
        return SaveOver(Dir, [&] {
            return mount(nullptr, Dir.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                         nullptr) == 0;
        });
    });
    Check(R, QString("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(OldPath())));
    if (!HasFatalFailure() && !IsSkipped()) {
        EXPECT_GT(R.Lines[0].size(), QString("Cannot create file \"%1\". ").arg(OldPath()).size())
            << "the system's reason is missing";
        std::printf("read-only folder: %s\n", qPrintable(R.Lines[0]));
    }
}

} // namespace
