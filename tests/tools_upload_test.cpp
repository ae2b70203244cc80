// chargetool against a real PostgreSQL: upload's line for each run and its exit status (again,
// replaced, files and folders, runs that fail), the archived rows equal to chargetool summary's,
// and record --database keeping each charge in its spool folder, uploading it as it ends, and
// the runs that waited while the server was away going up at the next start.
#include "testpostgres.h"
#include "testtools.h"

#include "labarchive/archivelist.h"
#include "labarchive/archiveschema.h"
#include "labarchive/pgconnection.h"
#include "labarchive/uploadrecord.h"
#include "runsummary/runsummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

// Each test runs chargetool as a separate process and then looks at the same database through the
// archive library, so the command's output and the stored rows are checked against each other.
// ToolArchiveTest supplies the files, the registry and the query that reads runs back;
// RecordArchiveTest adds a simulated charger and a recorder that talk through a device. Files,
// registry and spool live in a temporary folder owned by the fixture object. GoogleTest builds a
// new fixture for each test, so settings or waiting runs of one test don't reach the next, while
// two recordings within one test share a spool.
CM_TEST_POSTGRES;

namespace {

// The columns must stay in step with rows() and threeRuns, which write six values a line in this
// order. It is defined before threeRuns, whose initialiser reads it.
const QByteArray header = "time_s,voltage_V,current_A,temperature,state,error\n";
// Nine data rows: three of state 6, one of state 8, four of state 3 and one of state 7, with the
// time going back to 0 between them. The tests expect three runs and nine samples from it.
const QByteArray threeRuns = header + "10,12,180,300,6,0\n20,12,180,301,6,0\n30,12.5,180,302,6,3\n"
                                      "0,13,0,305,8,0\n"
                                      "0,13,-90,310,3,0\n10,13,-90,311,3,0\n20,13,-90,312,3,0\n"
                                      "60,13,-90,313,3,0\n"
                                      "0,14,0,320,7,0\n";

// WriteOnly truncates, so writing a name a second time replaces its content, which the upload test
// uses to change a run. A short write returns false as a failed open does.
bool write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Both ends are included: rows(0, 99) gives 100 samples. The current rises with the time, 1.0 at 0
// and 1.03 at 30, so rows differ from each other. No header is added, which lets calls be chained.
QByteArray rows(int from, int to, int state = 6) {
    QByteArray out;
    for (int t = from; t <= to; ++t)
        out += QByteArray::number(t) + ",4.1," + QByteArray::number(1.0 + t / 1000.0) + ",400," +
               QByteArray::number(state) + ",0\n";
    return out;
}

class ToolArchiveTest : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("runs"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString registry() const { return path("registry.reg"); }
    ToolResult upload(const QStringList& args) {
        // The options come first and the caller's files and folders last; runs uploaded this way
        // carry the station bench-1.
        return runTool(QStringList{"upload", "--database", database, "--station", "bench-1"} + args,
                       registry());
    }
    QStringList lines(const QByteArray& out) const {
        QStringList l = QString::fromUtf8(out).split('\n');
        // The newline that ends the output would otherwise leave an empty last entry and upset the
        // counts. Blank lines within the output vanish too.
        l.removeAll(QString());
        return l;
    }
    std::vector<TArchivedRun> archived() {
        TPgConnection c(database);
        PrepareArchiveSchema(c);
        // Only the first page is read, so a test that counts runs must stay below MostRunsOnPage.
        return ListArchivedRuns(c, TArchiveFilter(), 0, MostRunsOnPage).Runs;
    }

    QTemporaryDir dir;
};

TEST_F(ToolArchiveTest, UploadTellsEachRunAndFailsWhenAnyFailed) {
    ASSERT_TRUE(write(path("runs/run-20261214-060000.csv"), header + rows(0, 99)));
    // The times go on from 99 to 100, and the file carries the first one's name with -2 added.
    // Upload reports the two as one run of 100 + 50 = 150 samples under the first name.
    ASSERT_TRUE(write(path("runs/run-20261214-060000-2.csv"), header + rows(100, 149)));
    ASSERT_TRUE(write(path("runs/run-20261214-070000.csv"), header + rows(0, 9)));
    // Kept outside the runs folder, so that it is uploaded only where it is named itself.
    ASSERT_TRUE(write(path("loose.csv"), threeRuns));
    ASSERT_TRUE(write(path("runs/run-20261214-070000.csv.events.csv"),
                      "time_s,local_time,charger,event,rule,value,text\n"
                      "5,2026-12-14T07:00:05,Charger 1,raised,error,1,Error\n"));

    ToolResult r = upload({path("runs"), path("loose.csv")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(lines(r.out), QStringList({"run-20261214-060000.csv: uploaded (1 run, 150 samples)",
                                         "run-20261214-070000.csv: uploaded (1 run, 10 samples)",
                                         "loose.csv: uploaded (3 runs, 9 samples)"}));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // The events file went up with its run, not as a run of its own.
    for (const TArchivedRun& run : archived())
        EXPECT_EQ(run.Alarms, run.File == "run-20261214-070000.csv" ? 1 : 0)
            << run.File.toStdString();

    // Again, one of them changed, one of them missing.
    ASSERT_TRUE(write(path("runs/run-20261214-070000.csv"), header + rows(0, 19)));
    // The missing file fails alone: the folder's runs are still handled and reported, and only the
    // exit status turns to 1. loose.csv isn't given again, yet its runs stay, and the replaced run
    // adds none: 1 + 1 + 3 = 5.
    r = upload({path("runs"), path("missing.csv")});
    EXPECT_EQ(r.status, 1);
    const QStringList got = lines(r.out);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], "run-20261214-060000.csv: already there");
    EXPECT_EQ(got[1], "run-20261214-070000.csv: replaced (1 run, 20 samples)");
    EXPECT_TRUE(got[2].startsWith("missing.csv: failed: Cannot open file")) << got[2].toStdString();
    EXPECT_EQ(archived().size(), 5u);
}

TEST_F(ToolArchiveTest, TheArchivedRowsAreThoseOfChargetoolSummary) {
    const QString file = path("runs/run-Charger 2-20261214-071433.csv");
    // The rows after threeRuns add one run, making four: five rows of state 8, then a time of 0
    // again and a charge up to 31 s that ends with error 1.
    ASSERT_TRUE(write(file, threeRuns + rows(1, 5, 8) + "0,4.2,0.5,390,7,0\n" + rows(1, 30) +
                                "31,4.2,0.01,402,6,1\n"));
    const ToolResult summary = runTool({"summary", file}, registry());
    ASSERT_EQ(summary.status, 0) << summary.err.constData();
    ASSERT_EQ(upload({file}).status, 0);
    std::vector<TArchivedRun> runs = archived();
    // The summary prints runs in their order in the file, so the archived ones are put in that
    // order before the text is compared. The run number is enough as a key because there is just
    // one file.
    std::sort(runs.begin(), runs.end(),
              [](const TArchivedRun& a, const TArchivedRun& b) { return a.Run < b.Run; });
    QByteArray fromArchive = SummaryCsvHeader;
    for (const TArchivedRun& r : runs) {
        EXPECT_EQ(r.File, "run-Charger 2-20261214-071433.csv");
        EXPECT_EQ(r.Charger, "Charger 2");
        // The full path is passed since the summary was given it; the archive's own File is only
        // the name.
        fromArchive += SummaryCsvRow(file, r.Run, r.Summary, r.Charger);
    }
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(fromArchive, summary.out);
    // The JSON is chargetool summary --json's, run by run.
    const ToolResult json = runTool({"summary", "--json", file}, registry());
    TPgConnection c(database);
    const TPgResult stored = c.Exec("SELECT summary::text FROM charge_monitor.runs ORDER BY run");
    const QJsonArray expected = QJsonDocument::fromJson(json.out).object()["runs"].toArray();
    // Fatal, because the loop indexes both sides by the same i.
    ASSERT_EQ(stored.Rows(), expected.size());
    for (int i = 0; i < stored.Rows(); ++i) {
        QJsonObject want = expected[i].toObject();
        want["file"] = QFileInfo(file).fileName(); // the archive keeps the name, not the path
        // Parsed objects are compared, so spacing and the order of keys in the stored text don't
        // matter.
        EXPECT_EQ(QJsonDocument::fromJson(stored.Bytes(i, 0)).object(), want) << i;
    }
}

TEST_F(ToolArchiveTest, UploadWithoutAnArchiveOrAServerSaysWhy) {
    ASSERT_TRUE(write(path("runs/run-20261214-060000.csv"), header + rows(0, 9)));
    ASSERT_TRUE(write(path("runs/run-20261214-070000.csv"), header + rows(0, 9)));
    // The registry is new and holds no archive setting, so nothing stands in for the absent
    // --database.
    ToolResult r = runTool({"upload", path("runs")}, registry());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "chargetool upload: no archive: give --database CONNINFO, or set one in the "
                     "monitor's Settings > Lab (see chargetool upload --help)\n");
    EXPECT_EQ(runTool({"upload", "--database", database}, registry()).status, 2);

    // The port after the test server's is taken to have no server. The password is a word that can
    // be searched for in the output, where it must not show up. Status 1 here means runs failed,
    // against 2 for a command that can't be carried out as given.
    const QString nowhere = QString("host=127.0.0.1 port=%1 user=x password=hush-hush dbname=x")
                                .arg(server->port() + 1);
    r = runTool({"upload", "--database", nowhere, path("runs")}, registry());
    EXPECT_EQ(r.status, 1);
    const QStringList got = lines(r.out);
    ASSERT_EQ(got.size(), 2);
    for (const QString& line : got) {
        EXPECT_TRUE(line.contains(": failed: Cannot connect to the archive: "))
            << line.toStdString();
        EXPECT_FALSE(line.contains("hush-hush"));
    }
}

// A simulated charger recorded: a charge (a cycle of 132 frames) every 2.2 s, so that no two
// begin in the same second and each run's file is a name of its own.
class RecordArchiveTest : public ToolArchiveTest {
protected:
    ToolResult record(int frames, const QStringList& more = {}) {
        Tool sim(registry());
        sim.start({"simulate", "--frames", QString::number(frames), "--rate", "60"});
        // The recorder needs the device name that the simulator prints first, so the simulator has
        // to be running before it starts.
        const QString device = sim.firstLine();
        EXPECT_FALSE(device.isEmpty()) << sim.err().constData();
        // The recorder stops by itself after as many frames as the simulator sends. Its status and
        // output are read only after finish.
        Tool rec(registry());
        rec.start(QStringList{"record", device, "--count", QString::number(frames), "--database",
                              database, "--spool", spool(), "--station", "headless"} +
                  more);
        ToolResult r;
        r.finished = rec.finish(120000);
        r.status = rec.exitCode();
        r.out = rec.out();
        r.err = rec.err();
        sim.finish();
        return r;
    }
    QString spool() const { return path("spool"); }
    QStringList spooled() const {
        return QDir(spool()).entryList({"run-*.csv"}, QDir::Files, QDir::Name);
    }
};

TEST_F(RecordArchiveTest, EachChargeIsKeptAndUploadedAsItEnds) {
    const ToolResult r = record(300);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    const QStringList files = spooled();
    ASSERT_GE(files.size(), 3) << r.err.constData();
    // Without --charger the name is taken from the device, here a pseudo-terminal under /dev/pts.
    EXPECT_TRUE(files[0].startsWith("run-pts_")) << files[0].toStdString();
    // Every file, its rows those printed on stdout, went up once.
    EXPECT_EQ(int(r.err.count("[Info] Archive: ")), files.size()) << r.err.constData();
    EXPECT_FALSE(r.err.contains("[Error]")) << r.err.constData();
    const std::vector<TArchivedRun> runs = archived();
    QSet<QString> names;
    qint64 samples = 0;
    for (const TArchivedRun& a : runs) {
        EXPECT_EQ(a.Station, "headless");
        names.insert(a.File);
        samples += a.Summary.Samples;
    }
    // The set shows that the archive and the spool hold the same files; the sum of samples shows
    // that nothing was lost or stored twice.
    EXPECT_EQ(names, QSet<QString>(files.begin(), files.end()));
    EXPECT_EQ(samples, 300);
    // One header line and 300 rows.
    EXPECT_EQ(r.out.count('\n'), 301);
    for (const TUploadRecordEntry& e : ReadUploadRecord(spool()))
        EXPECT_EQ(e.State, TUploadRecordEntry::Uploaded) << e.Name.toStdString();
}

// --charger names the charger: its run files and its runs in the archive carry the name, cleaned
// as a charger's name of the monitor is.
TEST_F(RecordArchiveTest, TheChargerIsNamedAsGiven) {
    // The name ends in an invisible right-to-left mark, which cleaning must take off.
    const ToolResult r = record(140, {"--charger", "Bay 3\u200f"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    const QStringList files = spooled();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith("run-Bay 3-")) << f.toStdString();
    const std::vector<TArchivedRun> runs = archived();
    ASSERT_FALSE(runs.empty());
    for (const TArchivedRun& a : runs)
        EXPECT_EQ(a.Charger, "Bay 3");
    // A lone space is nothing once cleaned, so it is refused as no name at all.
    const ToolResult empty = runTool({"record", "/dev/null", "--charger", " "}, registry());
    EXPECT_EQ(empty.status, 2);
    EXPECT_TRUE(empty.err.contains("--charger wants a name")) << empty.err.constData();
}

TEST_F(RecordArchiveTest, RunsRecordedWhileTheServerIsAwayGoUpAtTheNextStart) {
    ASSERT_TRUE(server->stop());
    ToolResult r = record(280);
    ASSERT_TRUE(r.finished);
    // An archive out of reach doesn't fail the recording: the runs are safe in the spool.
    EXPECT_EQ(r.status, 0) << r.err.constData();
    const QStringList waiting = spooled();
    ASSERT_GE(waiting.size(), 2);
    EXPECT_TRUE(r.err.contains("Cannot connect to the archive")) << r.err.constData();
    EXPECT_TRUE(r.err.contains(QString(" wait in \"%1\" and go up at the next start.")
                                   .arg(QDir::toNativeSeparators(spool()))
                                   .toUtf8()))
        << r.err.constData();
    for (const TUploadRecordEntry& e : ReadUploadRecord(spool()))
        EXPECT_EQ(e.State, TUploadRecordEntry::Waiting);

    QString why;
    ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
    // The same spool is used, so this start finds the runs left there. Ten frames are enough, and
    // they bring the total to 280 + 10 = 290.
    r = record(10);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    // Each waiting run went up once, and every sample of both recordings with them (the second
    // may begin in the second the first's last run began: it takes the next second's name).
    const std::vector<TArchivedRun> runs = archived();
    // A list rather than a set, so that a run uploaded twice would be counted twice.
    QStringList names;
    qint64 samples = 0;
    for (const TArchivedRun& a : runs) {
        names << a.File;
        samples += a.Summary.Samples;
    }
    for (const QString& w : waiting)
        EXPECT_EQ(names.count(w), 1) << w.toStdString();
    EXPECT_EQ(samples, 290);
    for (const TUploadRecordEntry& e : ReadUploadRecord(spool()))
        EXPECT_EQ(e.State, TUploadRecordEntry::Uploaded) << e.Name.toStdString();
}

TEST_F(RecordArchiveTest, SpoolWithoutADatabaseIsRefused) {
    const ToolResult r = runTool({"record", "/dev/null", "--spool", spool()}, registry());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("--spool wants --database CONNINFO")) << r.err.constData();
}

} // namespace
