// The waiting queue of finished runs against a real PostgreSQL: runs go up as they end, wait
// while the server is away (also across a restart of the program) and arrive once, oldest first,
// when it is back; what became of each is in the folder's record; a run that cannot be read is
// not tried again, and one the archive refuses does not hold up the others.
#include "testapp.h"
#include "testpostgres.h"
#include "testruns.h"

#include "labarchive/archivelist.h"
#include "labarchive/archiveschema.h"
#include "labarchive/pgconnection.h"
#include "labarchive/runuploader.h"
#include "labarchive/uploadrecord.h"

#include <gtest/gtest.h>

#include <chrono>

CM_TEST_APPLICATION(QCoreApplication);
CM_TEST_POSTGRES;

namespace {

using namespace std::chrono_literals;

// The second value is the length in seconds, so at one row a second the three have 61, 91 and 31
// rows. The fifth is the highest temperature, on which the test with the refused run depends: 390
// is over its limit of 385, 300 is not. The names carry the times by which the queue sorts.
const TTestRun older{"run-20261214-060000.csv", 60, 1.5, 4.2, 380, 1};
const TTestRun newer{"run-20261214-070000.csv", 90, 1.0, 4.1, 390, 1};
const TTestRun newest{"run-Charger 2-20261214-080000.csv", 30, 2.0, 4.0, 300, 0};

// Has the three run files ready in a folder and collects the uploaders' reports in one list. Each
// test makes its own uploaders, so that it can let one go and start another on the same folder.
class UploaderTest : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        for (const TTestRun& r : {older, newer, newest})
            ASSERT_TRUE(WriteTestRun(folder(), r));
    }
    QString folder() const { return dir.filePath("runs"); }
    QString file(const TTestRun& r) const { return QDir(folder()).filePath(r.Name); }
    std::unique_ptr<TRunUploader> uploader() {
        return std::make_unique<TRunUploader>(database, "bench-1", 20ms, 200ms);
    }
    // The files of the archive's runs in the order they went up.
    QStringList archived() {
        QStringList files;
        try {
            TPgConnection c(database);
            PrepareArchiveSchema(c);
            const TPgResult r = c.Exec("SELECT file FROM charge_monitor.runs ORDER BY id");
            for (int i = 0; i < r.Rows(); ++i)
                files << r.Text(i, 0);
        } catch (const EArchiveError&) {
        }
        return files;
    }
    // Takes the uploader's reports until the condition holds.
    bool waitReports(TRunUploader& u, const std::function<bool()>& done) {
        return WaitUntil([&] {
            for (const TUploaderReport& r : u.Cycle())
                reports << r;
            return done();
        });
    }
    QStringList texts() const {
        QStringList t;
        for (const TUploaderReport& r : reports)
            t << r.Text;
        return t;
    }
    TUploadRecordEntry::TState state(const TTestRun& r) const {
        for (const TUploadRecordEntry& e : ReadUploadRecord(folder()))
            if (e.Name == r.Name)
                return e.State;
        // A value that none of the states has: a run without a line in the record then fails every
        // comparison.
        return TUploadRecordEntry::TState(-1);
    }

    QTemporaryDir dir;
    QList<TUploaderReport> reports;
};

TEST_F(UploaderTest, RunsGoUpAsTheyEndAndTheRecordSaysSo) {
    auto u = uploader();
    u->Add(file(older), "Charger 1");
    u->Add(file(newest), "Charger 2");
    // Waits for both, since the checks below need the two texts as well as the empty queue.
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0 && reports.size() == 2; }))
        << texts().join("\n").toStdString();
    EXPECT_EQ(texts(),
              QStringList({"Archive: run-20261214-060000.csv: uploaded (1 run, 61 samples)",
                           "Archive: run-Charger 2-20261214-080000.csv: uploaded (1 run, "
                           "31 samples)"}));
    EXPECT_FALSE(reports[0].Error);
    EXPECT_TRUE(u->Reachable());
    EXPECT_EQ(state(older), TUploadRecordEntry::Uploaded);
    EXPECT_EQ(state(newest), TUploadRecordEntry::Uploaded);
    for (const TUploadRecordEntry& e : ReadUploadRecord(folder()))
        EXPECT_EQ(e.Sha256.size(), 64);
    TPgConnection c(database);
    EXPECT_EQ(
        c.Exec("SELECT charger FROM charge_monitor.runs WHERE file = $1", {newest.Name}).Text(0, 0),
        "Charger 2");
}

TEST_F(UploaderTest, RunsWaitWhileTheServerIsAwayAndArriveOnceOldestFirst) {
    auto u = uploader();
    u->Add(file(older), "Charger 1"); // the schema is made, the first run goes up
    // Waiting for the empty queue before the stop makes sure that the first run is in the archive,
    // and leaves exactly one report.
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0; }));
    ASSERT_TRUE(server->stop());
    // Two runs end while it is away, the newer first.
    u->Add(file(newer), "Charger 1");
    ASSERT_TRUE(WriteTestRun(folder(), {"run-20261214-065000.csv", 10, 1, 4, 300, 0}));
    u->Add(QDir(folder()).filePath("run-20261214-065000.csv"), "Charger 1");
    // The second report is the one that tells of the lost server; the first came from the upload
    // before the stop.
    ASSERT_TRUE(waitReports(*u, [&] { return !u->Reachable() && reports.size() >= 2; }));
    EXPECT_EQ(u->Waiting(), 2);
    EXPECT_TRUE(reports.back().Error);
    // How many wait is told as the server is found away: one or both of them by then.
    EXPECT_TRUE(reports.back().Text.endsWith("wait until it is back.") ||
                reports.back().Text.endsWith("waits until it is back."))
        << reports.back().Text.toStdString();
    EXPECT_EQ(state(newer), TUploadRecordEntry::Waiting);
    // Tries go on, told once.
    RunEvents(300);
    for (const TUploaderReport& r : u->Cycle())
        reports << r;
    // Still the report of the upload and the one of the lost server: the tries that failed in the
    // meantime added none.
    EXPECT_EQ(reports.size(), 2) << texts().join("\n").toStdString();

    QString why;
    ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0; }))
        << texts().join("\n").toStdString();
    // 06:50 comes before 07:00 although it was added after it, so the queue goes by the runs'
    // times and not by the order of Add().
    EXPECT_EQ(archived(), QStringList({"run-20261214-060000.csv", "run-20261214-065000.csv",
                                       "run-20261214-070000.csv"}));
    EXPECT_TRUE(texts().contains("Archive: the database is back; 2 runs to go up."))
        << texts().join("\n").toStdString();

    // The same runs handed over again, or resumed by another uploader, add nothing.
    u->Add(file(newer), "Charger 1");
    auto later = uploader();
    later->Resume(folder());
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0 && later->Waiting() == 0; }));
    EXPECT_TRUE(reports.back().Text.endsWith("already there")) << reports.back().Text.toStdString();
    EXPECT_EQ(archived().size(), 3);
    TPgConnection c(database);
    // Runs of 60, 10 and 90 s have 61, 11 and 91 rows, 163 in all. A run that went up twice would
    // show here.
    EXPECT_EQ(c.Exec("SELECT count(*) FROM charge_monitor.samples").Whole(0, 0), 61 + 11 + 91);
}

TEST_F(UploaderTest, RunsThatWaitedWhenTheProgramEndedGoUpAtItsNextStart) {
    ASSERT_TRUE(server->stop());
    {
        auto u = uploader();
        u->Add(file(newer), "Charger 1");
        u->Add(file(older), "Charger 1");
        ASSERT_TRUE(waitReports(*u, [&] { return !reports.isEmpty(); }));
        EXPECT_EQ(u->Waiting(), 2);
    } // the program ends
    EXPECT_EQ(state(older), TUploadRecordEntry::Waiting);
    EXPECT_EQ(state(newer), TUploadRecordEntry::Waiting);
    QString why;
    ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
    auto u = uploader();
    u->Resume(folder());
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0; }));
    EXPECT_EQ(archived(), QStringList({"run-20261214-060000.csv", "run-20261214-070000.csv"}));
    EXPECT_EQ(state(older), TUploadRecordEntry::Uploaded);
    // A record that still says waiting for a run that went up (a crash between the two): it is
    // found there, once.
    TUploadRecordEntry e;
    // Only the name is set; the state keeps its default, which is waiting. That puts the record
    // behind the archive, where the run already is.
    e.Name = older.Name;
    ASSERT_EQ(UpdateUploadRecord(folder(), e), "");
    auto again = uploader();
    again->Resume(folder());
    // A list of its own, because the fixture's already holds reports and the wait would end at
    // once.
    QList<TUploaderReport> got;
    ASSERT_TRUE(WaitUntil([&] {
        for (const TUploaderReport& r : again->Cycle())
            got << r;
        return !got.isEmpty();
    }));
    EXPECT_EQ(got[0].Text, "Archive: run-20261214-060000.csv: already there");
    EXPECT_EQ(archived().size(), 2);
}

TEST_F(UploaderTest, ARunThatCannotBeReadIsNotTriedAgain) {
    auto u = uploader();
    // No such file was written, so the upload fails for a reason that a later try can't cure. The
    // run leaves the queue and is recorded as failed.
    const QString gone = QDir(folder()).filePath("run-20261214-050000.csv");
    u->Add(gone, "Charger 1");
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0; }));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].Error);
    EXPECT_TRUE(reports[0].Text.startsWith("Archive: run-20261214-050000.csv: failed: Cannot open "
                                           "file"))
        << reports[0].Text.toStdString();
    const std::vector<TUploadRecordEntry> record = ReadUploadRecord(folder());
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].State, TUploadRecordEntry::Failed);
    EXPECT_FALSE(record[0].Reason.isEmpty());
    auto later = uploader();
    later->Resume(folder());
    // Resume() passes over failed entries, so the run isn't taken up again at each start.
    EXPECT_EQ(later->Waiting(), 0);
}

TEST_F(UploaderTest, ARunTheArchiveRefusesDoesNotHoldUpTheOthers) {
    {
        TPgConnection c(database);
        // The table has to exist before it can get a constraint, and no uploader has run yet.
        PrepareArchiveSchema(c);
        c.Exec("ALTER TABLE charge_monitor.samples ADD CONSTRAINT cool CHECK (temperature < 385)");
    }
    auto u = uploader();
    u->Add(file(newer), "Charger 1"); // up to 390: refused
    u->Add(file(newest), "Charger 2");
    // The queue doesn't become empty here: the refused run goes on waiting while the other one
    // arrives.
    ASSERT_TRUE(waitReports(*u, [&] { return archived().size() == 1 && u->Waiting() == 1; }));
    EXPECT_EQ(archived(), QStringList({newest.Name}));
    EXPECT_EQ(u->Waiting(), 1);
    EXPECT_EQ(state(newer), TUploadRecordEntry::Waiting);
    TPgConnection c(database);
    c.Exec("ALTER TABLE charge_monitor.samples DROP CONSTRAINT cool");
    ASSERT_TRUE(waitReports(*u, [&] { return u->Waiting() == 0; }));
    // The refused run has the higher id although its time is earlier: the newest went up ahead of
    // it, and it followed once the constraint was gone.
    EXPECT_EQ(archived(), QStringList({newest.Name, newer.Name}));
    QStringList refused;
    for (const QString& t : texts())
        if (t.contains("tried again later"))
            refused << t;
    // However many tries failed while the constraint stood, the refusal was reported once.
    EXPECT_EQ(refused.size(), 1) << texts().join("\n").toStdString();
}

TEST(UploadRecordTest, ADamagedRecordKeepsTheLinesThatRead) {
    QTemporaryDir dir;
    TUploadRecordEntry a, b;
    a.Name = "run-20261214-060000.csv";
    // The tab separates the fields of a line and % starts an escape, so both have to be escaped in
    // the file. The comparison of e[0] with a shows that they come back.
    a.Charger = "Tab\tand 100%";
    b.Name = "run-20261214-070000.csv";
    b.State = TUploadRecordEntry::Uploaded;
    b.Sha256 = QByteArray(64, 'a');
    ASSERT_EQ(UpdateUploadRecord(dir.path(), a), "");
    ASSERT_EQ(UpdateUploadRecord(dir.path(), b), "");
    QFile f(dir.filePath(UploadRecordFileName));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // %2F stands for a slash, so the name reads as a path to the folder above. It has to be judged
    // after unescaping; in the raw line no slash is to be seen.
    f.write("waiting\t..%2Fescape\t\t\t\t\n");                           // out of the folder
    f.write("nonsense\n");                                               // no record
    f.write("waiting\tx" + QByteArray(UploadRecordMaxLine, 'x') + "\n"); // too long
    // A good line after the three bad ones: reading has to go on past them and not stop at the
    // first.
    f.write("failed\trun-20261214-080000.csv\t\t\t\tgone\n");
    f.close();
    const std::vector<TUploadRecordEntry> e = ReadUploadRecord(dir.path());
    // The two entries written by UpdateUploadRecord and the failed one; the three bad lines are
    // left out without an error.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], a);
    EXPECT_EQ(e[1], b);
    EXPECT_EQ(e[2].State, TUploadRecordEntry::Failed);
    EXPECT_EQ(e[2].Reason, "gone");
    // A change keeps the others.
    a.State = TUploadRecordEntry::Uploaded;
    // An entry with a name already in the record is replaced at its place, so there are still
    // three and it is still the first.
    ASSERT_EQ(UpdateUploadRecord(dir.path(), a), "");
    EXPECT_EQ(ReadUploadRecord(dir.path()).size(), 3u);
    EXPECT_EQ(ReadUploadRecord(dir.path())[0].State, TUploadRecordEntry::Uploaded);
}

} // namespace
