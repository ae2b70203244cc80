// File -> Recent's list and its storage, and telling a graph data file from a run log, on a real
// registry file and real files.
#include "session/filekind.h"
#include "session/recentfiles.h"

#include "testregistry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Covers the list of recent files, in memory and in the registry, and the test that tells a graph
// data file from a run log by its content. The list tests add paths, store them and load them into
// another list, or load values written by hand. The file kind test writes small files to a
// temporary folder and asks for the kind of each.
class RecentFilesTest : public ::testing::Test, protected TTestRegistry {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    // Only builds a path and creates no file, so the list has to accept files that do not exist.
    QString File(int n) const { return Dir.filePath(QString("f%1.dat").arg(n)); }
};

TEST_F(RecentFilesTest, NewestFirstWithoutDuplicatesAndAtMostEight) {
    TRecentFiles recent;
    for (int n = 1; n <= 10; ++n)
        recent.Add(File(n));
    QStringList want;
    // Ten files go in and eight stay, so 1 and 2 have dropped off the end.
    for (int n = 10; n >= 3; --n)
        want << File(n);
    EXPECT_EQ(recent.Files(), want);

    // The same file named another way moves to the top instead of coming twice.
    recent.Add(Dir.filePath("sub/../f5.dat"));
    // The folder sub does not exist, so the two spellings can only be matched by tidying the path,
    // not by looking it up on disk.
    want.removeAll(File(5));
    want.prepend(File(5));
    EXPECT_EQ(recent.Files(), want);

    recent.Clear();
    EXPECT_TRUE(recent.Files().isEmpty());
}

TEST_F(RecentFilesTest, StoredListComesBackAndShorterListsLeaveNoOldEntries) {
    TRecentFiles recent;
    for (int n = 1; n <= 8; ++n)
        recent.Add(File(n));
    ASSERT_TRUE(recent.Store());
    TRecentFiles loaded;
    loaded.Load();
    EXPECT_EQ(loaded.Files(), recent.Files());

    TRecentFiles shorter;
    shorter.Add(File(20));
    ASSERT_TRUE(shorter.Store());
    loaded.Load();
    EXPECT_EQ(loaded.Files(), QStringList{File(20)});
    // Storing one file after eight has to remove the entries from Recent2 on, or the next load
    // would bring the old files back.
    EXPECT_FALSE(FileText().contains("Recent2")) << FileText().toStdString();

    shorter.Clear();
    ASSERT_TRUE(shorter.Store());
    loaded.Load();
    EXPECT_TRUE(loaded.Files().isEmpty());
}

TEST_F(RecentFilesTest, DamagedValuesAreLeftOut) {
    // Entries of another type, empty ones and repeats are skipped one at a time, and reading goes
    // on behind them: only Recent2 and Recent6 survive, in that order.
    WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
              "\"Recent1\"=dword:00000001\n\"Recent2\"=\"/data/a.dat\"\n\"Recent3\"=\"\"\n"
              "\"Recent4\"=hex:01,02\n\"Recent5\"=\"/data/a.dat\"\n\"Recent6\"=\"/data/b.csv\"\n");
    TRecentFiles recent;
    recent.Load();
    EXPECT_EQ(recent.Files(), (QStringList{"/data/a.dat", "/data/b.csv"}));
}

bool Write(const QString& name, const QByteArray& bytes) {
    // The file is closed when f goes out of scope, so its bytes are written out before the caller
    // reads it.
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(FileKind, TheGraphFilesMagicDecidesAndAnythingElseIsARunLog) {
    QTemporaryDir dir;
    // Names and kinds are crossed on purpose: a .csv with the magic is graph data and a .dat
    // without it is a run log. An empty file is a run log too, not an error.
    const struct {
        const char* name;
        QByteArray bytes;
        TFileKind kind;
    } cases[] = {
        {"graph.dat", QByteArray("\x06\x09xygg03.01") + QByteArray(40, '\0'), TFileKind::GraphData},
        {"graph-named.csv", QByteArray("\x06\x09xygg03.01"), TFileKind::GraphData},
        {"magic one byte early", QByteArray("\x09xygg03.01"), TFileKind::RunLog},
        {"run.dat", "time_s,voltage_V,current_A,temperature,state,error\n1,2,3,4,5,6\n",
         TFileKind::RunLog},
        {"noise.bin", QByteArray("\x01\x02xyg\xff", 6), TFileKind::RunLog},
        {"empty", QByteArray(), TFileKind::RunLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Write(dir.filePath(c.name), c.bytes));
        // Starts as the opposite of the expected kind, so a call that reports success without
        // setting it fails the check.
        TFileKind kind = c.kind == TFileKind::RunLog ? TFileKind::GraphData : TFileKind::RunLog;
        QString reason;
        ASSERT_TRUE(DetectFileKind(dir.filePath(c.name), kind, reason)) << reason.toStdString();
        EXPECT_EQ(kind, c.kind);
    }
    TFileKind kind;
    QString reason;
    EXPECT_FALSE(DetectFileKind(dir.filePath("missing"), kind, reason));
    EXPECT_EQ(reason, "No such file or directory");
    // A folder exists but cannot be read as a file, so this must fail as well, with some reason
    // given.
    EXPECT_FALSE(DetectFileKind(dir.path(), kind, reason));
    EXPECT_FALSE(reason.isEmpty());
}

} // namespace
