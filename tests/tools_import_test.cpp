// chargetool import: a recorded run as a graph data file, nothing written for a bad row, and an
// old OUT.dat kept whole when the write fails or OUT.dat is no file it may replace.
#include "testmounts.h"
#include "testprint.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Opening for writing truncates, so an existing file is replaced. A short write counts as failure.
bool Write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

using ImportTest = ToolTest;

// The input holds a row at time 9, then a state 8 row at time 0, then two rows of state 3. Only
// the points at 1 and 2 may come out, so neither the earlier row nor the state 8 row itself
// becomes a point.
TEST_F(ImportTest, ARunBecomesAGraphFileThatExportReads) {
    ASSERT_TRUE(Write(path("run.csv"), "time_s,voltage_V,current_A,temperature,state,error\n"
                                       "9,1,2,3,6,0\n0,0,0,0,8,0\n1,12.5,1.5,300,3,0\n"
                                       "2,12.75,1.25,301,3,0\n"));
    const ToolResult r = runTool({"import", path("run.csv"), path("run.dat")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty());
    const ToolResult e = runTool({"export", path("run.dat")}, registry());
    // The export goes graph by graph, current first, although voltage comes before current in the
    // CSV columns.
    EXPECT_EQ(e.out, "graph,series,x,y\n"
                     "current,1,1,1.5\ncurrent,1,2,1.25\n"
                     "voltage,1,1,12.5\nvoltage,1,2,12.75\n"
                     "temperature,1,1,300\ntemperature,1,2,301\n");
}

TEST_F(ImportTest, ABadRowIsNamedAndNothingIsWritten) {
    ASSERT_TRUE(Write(path("run.csv"), "time_s,voltage_V,current_A,temperature,state,error\n"
                                       "1,12.5,1.5,300,3,0\n1,12.5\n"));
    const ToolResult r = runTool({"import", path("run.csv"), path("run.dat")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "chargetool import: Line 3 of \"" +
                         QDir::toNativeSeparators(path("run.csv")).toUtf8() +
                         "\" is not a sample row\n");
    // The good row before the bad one must not leave a partial file behind.
    EXPECT_FALSE(QFile::exists(path("run.dat")));
}

// The marker text keeps a missing file from comparing equal to an empty one.
QByteArray read(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Both ends are included, so run(1, 30) has 30 rows. The temperature cycles through 300 to 306: t
// = 6 gives 306 and t = 7 gives 300 again.
QByteArray run(int from, int to) {
    QByteArray csv = "time_s,voltage_V,current_A,temperature,state,error\n";
    for (int t = from; t <= to; ++t)
        csv += QByteArray::number(t) + ",12.5,1.5," + QByteArray::number(300 + t % 7) + ",3,0\n";
    return csv;
}

// The message carries the absolute path, and the reason stands after the quoted name without a
// full stop.
QByteArray cannotCreate(const QString& file, const char* reason) {
    return "chargetool import: Cannot create file \"" +
           QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()).toUtf8() + "\". " + reason +
           "\n";
}

TEST_F(ImportTest, AByteOrderMarkBeforeTheHeaderIsSkipped) {
    ASSERT_TRUE(Write(path("plain.csv"), run(1, 30)));
    // This file differs from the plain one in its line ends too, so carriage returns are covered
    // along with the mark.
    ASSERT_TRUE(Write(path("marked.csv"), "\xEF\xBB\xBF" + run(1, 30).replace("\n", "\r\n")));
    for (const char* name : {"plain", "marked"}) {
        const ToolResult r = runTool(
            {"import", path(name + QString(".csv")), path(name + QString(".dat"))}, registry());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 0) << r.err.constData();
    }
    // Equal bytes show that neither the mark nor the carriage returns changed the imported data.
    EXPECT_EQ(read(path("marked.dat")), read(path("plain.dat")));
}

// OUT.dat that is no regular file, or that is RUN.csv by any name, is refused before anything is
// read or written: the node stays as it was, and a FIFO is never waited on.
TEST_F(ImportTest, OnlyARegularFileOtherThanTheRunIsWritten) {
    ASSERT_TRUE(Write(path("run.csv"), run(1, 10)));
    // Opening a FIFO for writing normally blocks until a reader comes, so a tool that tried it
    // would hang and fail the finished check below.
    ASSERT_EQ(::mkfifo(path("fifo").toLocal8Bit(), 0644), 0);
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    // A hard link shares the inode but not the name, so comparing paths would not show that it is
    // the run itself.
    ASSERT_EQ(::link(path("run.csv").toLocal8Bit(), path("same.csv").toLocal8Bit()), 0);
    // A node of its own with the numbers of /dev/full, so a fault cannot touch the real one.
    const bool device = ::mknod(path("full").toLocal8Bit(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"fifo", "Not a regular file"},
        {"full", "Not a regular file"},
        {"folder", "Is a directory"},
        {"run.csv", "It is the file being read"},
        {"same.csv", "It is the file being read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Only this case is dropped when mknod() failed; the others still run.
        if (QByteArray(c.target) == "full" && !device)
            continue; // making device nodes takes root
        struct stat before {
        }, after{};
        // lstat() looks at the node itself and would not follow a symbolic link put in its place.
        ASSERT_EQ(::lstat(path(c.target).toLocal8Bit(), &before), 0);
        const ToolResult r = runTool({"import", path("run.csv"), path(c.target)}, registry());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, cannotCreate(path(c.target), c.reason));
        ASSERT_EQ(::lstat(path(c.target).toLocal8Bit(), &after), 0);
        // The mode holds the file type as well as the permissions. A node replaced by a new file
        // would show in its type or inode, and a changed device number in st_rdev.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    // Two of the targets were the run itself, so its contents are checked as well.
    EXPECT_EQ(read(path("run.csv")), run(1, 10));
}

// On a full device an earlier OUT.dat stays byte for byte, and the exit status tells.
TEST_F(ImportTest, OnAFullDeviceTheOldFileStaysAndTheToolSaysSo) {
    // Both CSV files lie outside the folder that gets the small file system, so they stay readable
    // and take none of its space.
    ASSERT_TRUE(Write(path("short.csv"), run(1, 20)));
    ASSERT_TRUE(Write(path("long.csv"), run(1, 3000)));
    const QString disk = path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString out = QDir(disk).filePath("run.dat");
    // Problems inside the callback are returned as lines of text, which then show up in the
    // comparison of r.Lines at the end.
    const testmounts::ChildResult r = testmounts::WithTmpfs(disk, "size=256k", [&] {
        const ToolResult first = runTool({"import", path("short.csv"), out}, registry());
        if (!first.finished || first.status != 0)
            return QStringList{"the first import failed: " + QString(first.err)};
        // The old contents are taken before the device is filled, while the first import is known
        // to have succeeded.
        const QByteArray before = read(out);
        if (!testmounts::FillDevice(disk))
            return QStringList{"the device did not fill"};
        // Listed after the filling, so whatever that left in the folder counts on both sides.
        // Hidden files are included to catch a temporary file left by a failed import.
        const QString listed = QDir(disk).entryList(QDir::Files | QDir::Hidden).join(',');
        // The short run needs no more room than the old file, the long one needs far more; both
        // must fail and leave it alone.
        for (const char* csv : {"short.csv", "long.csv"}) {
            const ToolResult again = runTool({"import", path(csv), out}, registry());
            if (!again.finished || again.status != 1 ||
                again.err != "chargetool import: Stream write error\n")
                return QStringList{QString("%1: %2 %3").arg(csv).arg(again.status).arg(again.err)};
        }
        // The first word tells whether the old bytes survived, the second whether the folder still
        // lists the same names.
        return QStringList{read(out) == before ? "intact" : "changed",
                           QDir(disk).entryList(QDir::Files | QDir::Hidden).join(',') == listed
                               ? "clean"
                               : "debris"};
    });
    // Without the right to mount, the test is skipped with the reported reason. This has to come
    // before the status check, which would count it as a failure.
    if (r.Status == testmounts::NotPermitted)
        GTEST_SKIP() << r.Lines.join(' ').toStdString();
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.Lines, (QStringList{"intact", "clean"}));
}

} // namespace
