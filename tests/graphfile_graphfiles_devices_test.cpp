// Saving the three graphs onto a full device and into a read-only one: the message, and the
// old file of that name left exactly as it was. Each case runs in a child process with a mount
// namespace of its own, so the small file system it mounts goes away with it in every case.
#include "graphfile/graphfiles.h"
#include "graphfile/pointcsv.h"
#include "graphfile/xyerror.h"

#include "testmounts.h"
#include "testprint.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include <sys/stat.h>

namespace {

using namespace testmounts;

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
        return Error.Message();
    }
    return QStringLiteral("(no error)");
}

QByteArray Contents(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(unreadable)");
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

// Graph data and CSV files of every size onto a full device, those that fit in the write
// buffer above all (they used to be replaced by an empty file): "Stream write error", the old
// file byte for byte, nothing left beside it.
TEST_F(SaveOnABadDevice, FullDeviceGivesStreamWriteErrorAndKeepsTheOldFile) {
    ASSERT_TRUE(Mount.isValid());
    const QString Dir = Mount.path();
    const struct {
        const char* Name;
        int Points;
        std::function<void(const QString&, const TGraphSet&)> Save;
    } Cases[] = {
        {"small.dat", 40, [](const QString& F, const TGraphSet& G) { SaveGraphs(F, G); }},
        {"large.dat", 5000, [](const QString& F, const TGraphSet& G) { SaveGraphs(F, G); }},
        {"small.csv", 40, [](const QString& F, const TGraphSet& G) { ExportPointsCsv(F, G); }},
        {"large.csv", 5000, [](const QString& F, const TGraphSet& G) { ExportPointsCsv(F, G); }},
    };
    const ChildResult R = WithTmpfs(Dir, "size=256k", [&] {
        Graphs Old(5);
        for (const auto& C : Cases)
            if (ErrorOf([&] { C.Save(QDir(Dir).filePath(C.Name), Old.Set()); }) != "(no error)")
                return QStringList{"the first save failed"};
        if (!FillDevice(Dir))
            return QStringList{"the device did not fill"};
        const QString Listed = Listing(Dir);
        QStringList Lines;
        for (const auto& C : Cases) {
            const QString Path = QDir(Dir).filePath(C.Name);
            const QByteArray Before = Contents(Path);
            Graphs New(C.Points);
            const QString Message = ErrorOf([&] { C.Save(Path, New.Set()); });
            Lines << QString("%1: %2, %3, %4")
                         .arg(C.Name, Message, Contents(Path) == Before ? "intact" : "changed",
                              Listing(Dir) == Listed ? "clean" : "debris");
        }
        return Lines;
    });
    if (R.Status == NotPermitted)
        GTEST_SKIP() << "mounting a small file system is not permitted here: "
                     << R.Lines.join(' ').toStdString();
    ASSERT_EQ(R.Status, 0) << R.Lines.join('\n').toStdString();
    ASSERT_EQ(R.Lines.size(), int(std::size(Cases))) << R.Lines.join('\n').toStdString();
    for (int I = 0; I < R.Lines.size(); ++I)
        EXPECT_EQ(R.Lines[I], QString(Cases[I].Name) + ": Stream write error, intact, clean");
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

namespace {

// A folder that takes no new file while the file in it may be written: the save goes into the
// file in place. Runs in a child that, as root, gives up root to meet the folder's permissions.
TEST(SaveInPlace, AFolderThatRefusesNewFilesIsWrittenInPlace) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Folder = Dir.filePath("locked");
    const QString Target = QDir(Folder).filePath("run.dat");
    ASSERT_TRUE(QDir().mkpath(Folder));
    Graphs Small(3), Large(50);
    SaveGraphs(Target, Small.Set());
    const uid_t Nobody = 65534;
    const bool Root = geteuid() == 0;
    if (Root) {
        ASSERT_EQ(::chown(Target.toLocal8Bit().constData(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(Dir.path().toLocal8Bit().constData(), 0755), 0); // nobody gets in
    }
    ASSERT_EQ(::chmod(Folder.toLocal8Bit().constData(), 0555), 0);
    const pid_t Pid = fork();
    if (Pid == 0) {
        if (Root && (setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(3);
        if (::access(Folder.toLocal8Bit().constData(), W_OK) == 0)
            _exit(4); // the folder takes new files after all: nothing to show
        const QString Error = ErrorOf([&] { SaveGraphs(Target, Large.Set()); });
        _exit(Error == "(no error)" ? 0 : 1);
    }
    int Status = -1;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    ::chmod(Folder.toLocal8Bit().constData(), 0755);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 4)
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    QBuffer Expected;
    Expected.open(QIODevice::WriteOnly);
    SaveGraphs(&Expected, Large.Set());
    EXPECT_EQ(Contents(Target), Expected.data());
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{"run.dat"});
}

} // namespace
