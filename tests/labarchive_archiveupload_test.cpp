// The archive against a real PostgreSQL of the test's own: the schema made once (also by two
// stations at once) and left alone after; a run uploaded, uploaded again (nothing doubled) and
// replaced when its files changed; every number back as it was in the file; names of every kind
// stored literally; the charges of one file, its events and its lines that are no rows; a server
// that is not there, and passwords kept out of every error.
#include "testapp.h"
#include "testpostgres.h"
#include "testruns.h"

#include "alarms/alarmevents.h"
#include "labarchive/archivelist.h"
#include "labarchive/archiveschema.h"
#include "labarchive/archiveupload.h"
#include "labarchive/pgconnection.h"
#include "runexport/runmeta.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

CM_TEST_APPLICATION(QCoreApplication);
CM_TEST_POSTGRES;

namespace {

const QByteArray header = "time_s,voltage_V,current_A,temperature,state,error\n";

// Three charges in one file, as chargetool summary's tests know them.
const QByteArray threeRuns = header + "10,12,180,300,6,0\n20,12,180,301,6,0\n30,12.5,180,302,6,3\n"
                                      "0,13,0,305,8,0\n"
                                      "0,13,-90,310,3,0\n10,13,-90,311,3,0\n20,13,-90,312,3,0\n"
                                      "60,13,-90,313,3,0\n"
                                      "0,14,0,320,7,0\n";

// WriteOnly truncates, so a second call on the same name replaces the content. The result is false
// when the file doesn't open or takes fewer bytes than given; the destructor closes the file, so
// its content is there for the upload that follows.
bool write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Compares the bytes and not the values, because == takes -0.0 and 0.0 for equal and would miss a
// lost sign.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Gives each test a database with the schema ready, a temporary folder for run files and one open
// connection. The helpers below go through that connection, so a test sees what its own upload
// left in the tables.
class ArchiveTest : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        // An ASSERT or a skip in the base SetUp ends only that function, so it has to be asked
        // about here. Without the check the code below would try to connect although there is no
        // database to use. GoogleTest then leaves out the test's body, so the null connection
        // isn't touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_THROW(connection = std::make_unique<TPgConnection>(database));
        PrepareArchiveSchema(*connection);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // For queries that give one whole number: it reads the first column of the first row, whatever
    // else the query returns.
    qint64 count(const char* sql, const std::vector<TPgParam>& params = {}) {
        return connection->Exec(sql, params).Whole(0, 0);
    }
    TUpload upload(const QStringList& files, const QString& station = "bench-1",
                   const QString& charger = "Charger 1") {
        return UploadRun(*connection, station, files, charger);
    }
    // Asks for a single page from offset 0, so it gives at most MostRunsOnPage runs. They come in
    // the listing's own order; tests that need the charges of a file in file order sort by Run.
    std::vector<TArchivedRun> runs(const TArchiveFilter& filter = {}) {
        return ListArchivedRuns(*connection, filter, 0, MostRunsOnPage).Runs;
    }
    // The rows arrive in batches through the callback. They are joined as they come and not sorted
    // here, so a wrong order in the fetch shows up in the tests.
    std::vector<TChargeSample> samples(qint64 id) {
        std::vector<TChargeSample> all;
        FetchRunSamples(*connection, id, [&](const std::vector<TChargeSample>& batch) {
            all.insert(all.end(), batch.begin(), batch.end());
        });
        return all;
    }

    QTemporaryDir dir;
    std::unique_ptr<TPgConnection> connection;
};

using ArchiveSchemaTest = ArchiveTest;

TEST_F(ArchiveSchemaTest, IsMadeOnceAndASecondStartChangesNothing) {
    // SetUp made it; the steps are not taken again, and nothing is written.
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.schema_version"), ArchiveSchemaVersion);
    // xmin is PostgreSQL's hidden column with the transaction that wrote the row version. Had a
    // second start updated or rewritten the row, its xmin would differ, even with the same values
    // in it.
    const qint64 versionRow = count("SELECT xmin::text::bigint FROM charge_monitor.schema_version");
    // The oid stays with a table for its life; a table dropped and made again under the same name
    // would get another one.
    const qint64 runsTable = count("SELECT 'charge_monitor.runs'::regclass::oid::bigint");
    // The result is the number of steps taken, so 0 means that the schema was up to date. The
    // second connection below stands for another program starting on the same database.
    EXPECT_EQ(PrepareArchiveSchema(*connection), 0);
    TPgConnection other(database);
    EXPECT_EQ(PrepareArchiveSchema(other), 0);
    EXPECT_EQ(count("SELECT xmin::text::bigint FROM charge_monitor.schema_version"), versionRow);
    EXPECT_EQ(count("SELECT 'charge_monitor.runs'::regclass::oid::bigint"), runsTable);
    for (const char* table : {"runs", "samples", "events", "schema_version"})
        EXPECT_EQ(count("SELECT count(*) FROM information_schema.tables"
                        " WHERE table_schema = 'charge_monitor' AND table_name = $1",
                        {table}),
                  1)
            << table;
}

TEST_F(ArchiveSchemaTest, StationsStartingTogetherMakeItOnce) {
    // A database of its own is needed, since SetUp has already made the schema in the fixture's
    // one and no station would find work there.
    const QString fresh = server->createDatabase();
    constexpr int stations = 6;
    // -1 can't be a number of steps, so a thread that never got its answer is told from one that
    // found nothing to do. Both vectors get their full size before the threads start, and each
    // thread writes only its own element, so no lock is needed.
    std::vector<int> steps(stations, -1);
    std::vector<std::string> errors(stations);
    std::vector<std::thread> threads;
    for (int i = 0; i < stations; ++i)
        threads.emplace_back([&, i] {
            // An exception that leaves a thread's function ends the whole process. The text is
            // kept instead and compared after the join, on the test's own thread.
            try {
                TPgConnection c(fresh);
                steps[i] = PrepareArchiveSchema(c);
            } catch (const EArchiveError& e) {
                errors[i] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    int made = 0;
    for (int i = 0; i < stations; ++i) {
        EXPECT_EQ(errors[i], "");
        // It is all or nothing: a number between 0 and ArchiveSchemaVersion would mean that two
        // stations had shared the steps between them.
        EXPECT_TRUE(steps[i] == 0 || steps[i] == ArchiveSchemaVersion) << steps[i];
        made += steps[i] == ArchiveSchemaVersion ? 1 : 0;
    }
    // Exactly one of the six took the steps. The count of version rows below shows the same from
    // the database's side: one row for each version, none doubled by a station that lost the race.
    EXPECT_EQ(made, 1);
    TPgConnection c(fresh);
    EXPECT_EQ(c.Exec("SELECT count(*) FROM charge_monitor.schema_version").Whole(0, 0),
              ArchiveSchemaVersion);
}

TEST_F(ArchiveSchemaTest, OneOfANewerProgramIsRefused) {
    // Leaves the real version rows in place and adds a higher one, which is enough for the archive
    // to count as newer.
    connection->Exec("INSERT INTO charge_monitor.schema_version (version) VALUES (99)");
    try {
        PrepareArchiveSchema(*connection);
        // Reached only when nothing was thrown. FAIL returns from the test without throwing, so
        // the catch below can't hide it.
        FAIL() << "a newer schema was taken";
    } catch (const EArchiveError& e) {
        EXPECT_EQ(e.Message(), QString("The archive's tables are of a newer program (version "
                                       "99; this one knows up to %1)")
                                   .arg(ArchiveSchemaVersion));
        // Away() tells a server that can't be reached from one that answered. Here it answered, so
        // the error mustn't pass for a lost connection.
        EXPECT_FALSE(e.Away());
    }
}

// An archive the previous version made, with a run in it: the next start brings it up to date
// in one step, the run kept as it was and without metadata; the same files add nothing (their
// hash is as it was), and the run goes up again once it has metadata.
TEST_F(ArchiveSchemaTest, TheMetadataColumnsComeToAnArchiveOfThePreviousVersion) {
    // The fixture's database is already at the newest version, so the older archive is built in
    // another one, and the helpers of the fixture, which use its connection, don't serve here.
    TPgConnection old(server->createDatabase());
    // The second argument is the version to stop at. The result equals it because the database was
    // empty and each version is one step.
    EXPECT_EQ(PrepareArchiveSchema(old, ArchiveSchemaVersion - 1), ArchiveSchemaVersion - 1);
    // Asks the catalogue which of the four metadata columns exist. The names go in as one array
    // parameter, and the sorting makes the answer comparable with a fixed list.
    const auto columns = [&] {
        QStringList names;
        const TPgResult r = old.Exec("SELECT column_name FROM information_schema.columns"
                                     " WHERE table_schema = 'charge_monitor'"
                                     " AND table_name = 'runs' AND column_name = ANY($1::text[])"
                                     " ORDER BY column_name",
                                     {QString("{battery,dut,operator,notes}")});
        for (int row = 0; row < r.Rows(); ++row)
            names << r.Text(row, 0);
        return names;
    };
    EXPECT_TRUE(columns().isEmpty());
    // The run as the previous version uploaded it: the hash of its file's bytes.
    TTestRun run{"run-20261214-060000.csv", 60, 1.5, 4.2, 380, 1};
    ASSERT_TRUE(WriteTestRun(dir.path(), run));
    const QString file = path(run.Name);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray hash =
        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    // The row is written by hand, because UploadRun works with the columns of the present version,
    // which this archive doesn't have yet. 61 is what a run of 60 s holds at one row a second,
    // counting both ends. Only the count is stored; no samples rows are made.
    old.Exec("INSERT INTO charge_monitor.runs (station, file, run, samples, gaps, outcome,"
             " outcome_code, joined, cooldown_samples, summary, sha256)"
             " VALUES ('bench-1', $1, 1, 61, 0, 'Over voltage error', 1, false, 0, '{}', $2)",
             {QString(run.Name), hash});

    // One step and no more: the steps that the archive already had are not taken again. The next
    // call finds nothing left to do.
    EXPECT_EQ(PrepareArchiveSchema(old), 1);
    EXPECT_EQ(PrepareArchiveSchema(old), 0);
    EXPECT_EQ(old.Exec("SELECT max(version) FROM charge_monitor.schema_version").Whole(0, 0),
              ArchiveSchemaVersion);
    EXPECT_EQ(columns(), (QStringList{"battery", "dut", "notes", "operator"}));
    std::vector<TArchivedRun> listed = ListArchivedRuns(old, {}, 0, MostRunsOnPage).Runs;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Summary.Samples, 61);
    EXPECT_EQ(listed[0].Sha256, hash);
    EXPECT_TRUE(listed[0].Meta.IsEmpty());

    // Without a side file the hash covers just the bytes of the run file, so it equals the one
    // inserted by hand above. If metadata changed the hash even when there is none, each old run
    // would be uploaded again after the step.
    EXPECT_EQ(UploadRun(old, "bench-1", {file}, "Charger 1").Result, TUploadResult::AlreadyThere);
    WriteRunMeta(file, TRunMeta{"LFP 12 V 7 Ah", "", "", ""});
    const TUpload told = UploadRun(old, "bench-1", {file}, "Charger 1");
    // The run file itself is untouched; the metadata written beside it is enough to change the
    // hash and have the row replaced.
    EXPECT_EQ(told.Result, TUploadResult::Replaced) << told.Reason.toStdString();
    listed = ListArchivedRuns(old, {}, 0, MostRunsOnPage).Runs;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Meta.Battery, "LFP 12 V 7 Ah");
}

using ArchiveUploadTest = ArchiveTest;

TEST_F(ArchiveUploadTest, ARunGoesUpOnceAndAChangedOneReplacesItsRows) {
    TTestRun run{"run-20261214-060000.csv", 600, 1.5, 4.2, 380, 1};
    ASSERT_TRUE(WriteTestRun(dir.path(), run));
    const QString file = path(run.Name);

    // A run of 600 s at one row a second has 601 rows, from 0 to 600 with both ends counted. The
    // SHA-256 is held as hex, two characters for each of its 32 bytes, hence the 64 below.
    const TUpload first = upload({file});
    EXPECT_EQ(first.Result, TUploadResult::Uploaded) << first.Reason.toStdString();
    EXPECT_EQ(first.Line(), "run-20261214-060000.csv: uploaded (1 run, 601 samples)");
    EXPECT_EQ(first.Sha256.size(), 64);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.samples"), 601);

    // The same bytes again: nothing added, nothing changed.
    const qint64 id = count("SELECT id FROM charge_monitor.runs");
    const TUpload again = upload({file});
    EXPECT_EQ(again.Result, TUploadResult::AlreadyThere);
    EXPECT_EQ(again.Line(), "run-20261214-060000.csv: already there");
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 1);
    // The same id shows that the row was left alone. Deleting it and inserting an equal one would
    // also leave a count of 1, but under a new id.
    EXPECT_EQ(count("SELECT id FROM charge_monitor.runs"), id);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.samples"), 601);

    // The run went on (or was repaired): its rows are replaced, none left of the old ones.
    ASSERT_TRUE(ExtendTestRun(dir.path(), run, 100));
    // 100 s more make 701 rows and a duration of 700 s. Had the new rows been added to the old
    // ones, the samples would number 601 + 701 = 1302.
    const TUpload changed = upload({file});
    EXPECT_EQ(changed.Result, TUploadResult::Replaced);
    EXPECT_EQ(changed.Samples, 701);
    EXPECT_NE(changed.Sha256, first.Sha256);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.samples"), 701);
    // Looks for samples whose run no longer exists. The outer join gives them a null r.id, so any
    // row left from the replaced run would be counted here.
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.samples s"
                    " LEFT JOIN charge_monitor.runs r ON r.id = s.run WHERE r.id IS NULL"),
              0);
    const std::vector<TArchivedRun> listed = runs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Sha256, changed.Sha256);
    EXPECT_EQ(listed[0].Summary.Samples, 701);
    EXPECT_DOUBLE_EQ(listed[0].Summary.Duration, 700);
    EXPECT_EQ(listed[0].Summary.Start, Local(2026, 12, 14, 6, 0, 0));

    // Another station's run of the same name is a run of its own.
    EXPECT_EQ(upload({file}, "bench-2").Result, TUploadResult::Uploaded);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 2);
}

// What the user told of a run goes up with it, on the row of each of its charges and in their
// summaries, stored literally and read back by listing and fetching; an edit (or its removal)
// replaces the run's rows, and a side file that cannot be read gives none, saying why.
TEST_F(ArchiveUploadTest, TheRunsMetadataGoesUpWithItAndAnEditReplacesItsRows) {
    const QString file = path("run-20261214-060000.csv");
    ASSERT_TRUE(write(file, threeRuns));
    // The texts hold what breaks a statement or a JSON text put together by hand: a single quote,
    // double quotes, the end of a statement and a line break.
    const TRunMeta told{
        "LFP 12 V 7 Ah", "Cart 2", "O'Brien",
        "warm room, \"second\" try'); DROP TABLE charge_monitor.runs; --\n2nd line"};
    WriteRunMeta(file, told);
    // Gives the metadata of each listed run, so one comparison with three equal entries checks
    // both the number of rows and that no charge was left out.
    const auto stored = [&] {
        std::vector<TRunMeta> metas;
        for (const TArchivedRun& r : runs())
            metas.push_back(r.Meta);
        return metas;
    };
    const TUpload first = upload({file});
    ASSERT_EQ(first.Result, TUploadResult::Uploaded) << first.Reason.toStdString();
    EXPECT_EQ(first.Runs, 3);
    EXPECT_EQ(stored(), std::vector<TRunMeta>(3, told));
    // The summary is JSON, and ->> gives a value back as plain text. A match with the original
    // shows that quotes and the line break went through the JSON form and back unharmed.
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs WHERE summary->>'battery' = $1"
                    " AND summary->>'notes' = $2",
                    {told.Battery, told.Notes}),
              3);
    TArchivedRun found;
    ASSERT_TRUE(FindArchivedRun(*connection, runs().front().Id, found));
    EXPECT_EQ(found.Meta, told);
    // The same metadata gives the same hash, so a side file that didn't change brings no new
    // upload.
    EXPECT_EQ(upload({file}).Result, TUploadResult::AlreadyThere);

    // The cases build on one another in this order. "removed" and "damaged" both end with empty
    // metadata, yet the second still has to give Replaced: what lies in the side file counts for
    // the hash even when it can't be read.
    const struct {
        const char* what;
        QByteArray sideFile; // empty: none
        TRunMeta meta;
        const char* reason; // in the upload's reason; empty: none
    } edits[] = {
        {"edited", RunMetaJson(TRunMeta{"NiMH", "", "Ann", ""}), TRunMeta{"NiMH", "", "Ann", ""},
         ""},
        {"removed", "", TRunMeta(), ""},
        {"damaged", "{\"battery\": ", TRunMeta(),
         "The metadata of run run-20261214-060000.csv"
         " cannot be read"},
    };
    QByteArray hash = first.Sha256;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        // Takes away what the case before left, so that an empty sideFile really means that there
        // is none.
        QFile::remove(RunMetaFileOf(file));
        if (!e.sideFile.isEmpty()) {
            ASSERT_TRUE(write(RunMetaFileOf(file), e.sideFile));
        }
        const TUpload again = upload({file});
        EXPECT_EQ(again.Result, TUploadResult::Replaced) << again.Reason.toStdString();
        // Compared with the hash of the step before and not only with the first one, so two states
        // that follow each other can't share a hash.
        EXPECT_NE(again.Sha256, hash);
        hash = again.Sha256;
        EXPECT_EQ(stored(), std::vector<TRunMeta>(3, e.meta));
        EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 3);
        // Every text contains the empty one, so this line tests something only in the damaged
        // case. There the upload succeeds and still carries a reason.
        EXPECT_TRUE(again.Reason.contains(e.reason)) << again.Reason.toStdString();
        // Fields that weren't filled in are stored as NULL and not as empty texts, which a query
        // on the columns can rely on.
        if (e.meta.IsEmpty()) {
            EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs WHERE battery IS NULL"
                            " AND dut IS NULL AND operator IS NULL AND notes IS NULL"),
                      3);
        }
    }
}

TEST_F(ArchiveUploadTest, EveryNumberComesBackAsInTheFile) {
    // Shortest and longest forms, the smallest and largest doubles, a negative zero.
    const QByteArray rows = header + "0.1,4.1999999999999993,-0,512,7,0\n"
                                     "1e-300,5e-324,1.7976931348623157e+308,-1.5,6,0\n"
                                     "2.5,3.0000000000000004,-2.2250738585072014e-308,0,6,"
                                     "-2147483648\n"
                                     "123456789.123456789,0.30000000000000004,1,2,2147483647,3\n";
    const QString file = path("run-20261214-070000.csv");
    ASSERT_TRUE(write(file, rows));
    ASSERT_EQ(upload({file}).Result, TUploadResult::Uploaded);
    const std::vector<TArchivedRun> listed = runs();
    ASSERT_EQ(listed.size(), 1u);
    const std::vector<TChargeSample> back = samples(listed[0].Id);
    // The file is read by the program's own reader, so the comparison is about the way into the
    // archive and back, and not about how the text is parsed.
    const std::vector<TChargeSample> inFile = RunFileRows(file);
    // Has to be an ASSERT: the loop goes by back.size() and would read past the end of inFile if
    // the archive gave more rows.
    ASSERT_EQ(back.size(), inFile.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sameBits(back[i].Time, inFile[i].Time));
        EXPECT_TRUE(sameBits(back[i].Voltage, inFile[i].Voltage));
        EXPECT_TRUE(sameBits(back[i].Current, inFile[i].Current));
        EXPECT_TRUE(sameBits(back[i].Temperature, inFile[i].Temperature));
        EXPECT_EQ(back[i].State, inFile[i].State);
        EXPECT_EQ(back[i].Error, inFile[i].Error);
    }
    // The summary's figures too, through their typed columns.
    EXPECT_TRUE(sameBits(listed[0].Summary.CurrentMax, 1.7976931348623157e+308));
}

TEST_F(ArchiveUploadTest, NamesOfEveryKindAreStoredAsTheyAre) {
    const QString hostile = "'); DROP TABLE charge_monitor.runs; --";
    // Quotes, a whole statement, letters outside ASCII, and the backslash, % and _ that have a
    // meaning in LIKE patterns. Each name serves as station and as charger.
    const QStringList names = {"O'Brien \"bench\" #3 / +lab", hostile, "Zoë 測試 \\ %_*"};
    const QString file = path("run of O'Brien; DROP TABLE runs; -- #+.csv");
    ASSERT_TRUE(write(file, threeRuns));
    for (const QString& name : names) {
        const TUpload u = upload({file}, name, name);
        EXPECT_EQ(u.Result, TUploadResult::Uploaded) << u.Reason.toStdString();
    }
    // One file of three charges for each of three stations gives 3 x 3 = 9 rows. The query also
    // shows that the table outlived the names that try to drop it.
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 9);
    for (const QString& name : names) {
        TArchiveFilter filter;
        filter.Station = name;
        const std::vector<TArchivedRun> listed = runs(filter);
        ASSERT_EQ(listed.size(), 3u) << name.toStdString();
        for (const TArchivedRun& r : listed) {
            EXPECT_EQ(r.Station, name);
            EXPECT_EQ(r.Charger, name);
            EXPECT_EQ(r.File, "run of O'Brien; DROP TABLE runs; -- #+.csv");
        }
        // Station and charger narrow the list together; the charger is added to the station set
        // above.
        filter.Charger = name;
        EXPECT_EQ(runs(filter).size(), 3u);
    }
    // A pattern is no pattern: % and _ match only themselves.
    TArchiveFilter like;
    like.Station = "%";
    // Used as a LIKE pattern, the single % would have brought all nine rows.
    EXPECT_TRUE(runs(like).empty());
    const TArchiveChoices choices = ListArchiveChoices(*connection, QString());
    // Each station has three rows but is offered once.
    EXPECT_EQ(choices.Stations.size(), 3);
    for (const QString& name : names)
        EXPECT_TRUE(choices.Stations.contains(name)) << name.toStdString();
}

TEST_F(ArchiveUploadTest, EachChargeOfAFileIsARowWithItsSamplesInOrder) {
    const QString file = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(file, threeRuns));
    const TUpload u = upload({file});
    ASSERT_EQ(u.Result, TUploadResult::Uploaded);
    EXPECT_EQ(u.Runs, 3);
    EXPECT_EQ(u.Samples, 9);
    std::vector<TArchivedRun> listed = runs();
    ASSERT_EQ(listed.size(), 3u);
    // The rows of the three charges are told apart by Run, which counts the charges of a file from
    // 1; the listing's order isn't relied on.
    std::sort(listed.begin(), listed.end(),
              [](const TArchivedRun& a, const TArchivedRun& b) { return a.Run < b.Run; });
    // The fourth row goes back from 30 s to 0 s and still belongs to the first charge, which
    // therefore has the rows at 10, 20, 30 and 0 s. The second has those at 0, 10, 20 and 60 s,
    // and the third has one.
    const int counts[] = {4, 4, 1};
    const double firstTimes[] = {10, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i].Run, i + 1);
        EXPECT_EQ(listed[i].Summary.Samples, counts[i]);
        const std::vector<TChargeSample> s = samples(listed[i].Id);
        ASSERT_EQ(int(s.size()), counts[i]);
        EXPECT_EQ(s.front().Time, firstTimes[i]);
    }
    // Only the first charge has a start: the file's name gives it.
    EXPECT_EQ(listed[0].Summary.Start, Local(2026, 12, 14, 7, 14, 33));
    EXPECT_FALSE(listed[1].Summary.Start.isValid());
    EXPECT_EQ(listed[0].Summary.OutcomeText(), "Charge completed well");
    EXPECT_EQ(listed[2].Summary.OutcomeText(), "No result");
    // The file's row sequence keys the samples.
    EXPECT_EQ(count("SELECT min(seq) FROM charge_monitor.samples WHERE run = $1", {listed[1].Id}),
              5);
    EXPECT_EQ(count("SELECT max(seq) FROM charge_monitor.samples"), 9);
}

// The alarms of a file of several charges go to their charges as chargetool summary counts
// them: each charge's count, and its events filed under it.
TEST_F(ArchiveUploadTest, EachChargeHasItsOwnAlarmsAndEvents) {
    const QString file = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(file, threeRuns));
    // The local times place the events. The first charge starts at 07:14:33, so 20 s is 07:14:53.
    // The next two events, 10 s at 07:15:13 and 20 s at 07:15:23, both point to a start at
    // 07:15:03. The last three have no time in the run, only the clock's.
    ASSERT_TRUE(write(AlarmEventsFileOf(file),
                      QByteArray(AlarmEventsHeader) +
                          "\n20,2026-12-14T07:14:53,Charger 1,raised,voltage>11,12,v\n"
                          "10,2026-12-14T07:15:13,Charger 1,raised,current>80,90,i\n"
                          "20,2026-12-14T07:15:23,Charger 1,cleared,current>80,0,back\n"
                          ",2026-12-14T07:15:40,Charger 1,raised,nodata>5,6,silent\n"
                          ",2026-12-14T07:15:41,Charger 1,acknowledged,,,\n"
                          ",2026-12-14T07:30:00,Charger 1,raised,lost>10,11,lost\n"));
    ASSERT_EQ(upload({file}).Result, TUploadResult::Uploaded);
    std::vector<TArchivedRun> listed = runs();
    ASSERT_EQ(listed.size(), 3u);
    std::sort(listed.begin(), listed.end(),
              [](const TArchivedRun& a, const TArchivedRun& b) { return a.Run < b.Run; });
    // Only raised events count as alarms. The second charge has four events, but one is a clearing
    // and one an acknowledgement, so its alarms are 2.
    const int alarms[] = {1, 2, 1}, events[] = {1, 4, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(listed[i].Alarms, alarms[i]);
        EXPECT_EQ(
            count("SELECT count(*) FROM charge_monitor.events WHERE run = $1", {listed[i].Id}),
            events[i]);
        // Unlike the samples, events are numbered from 1 again in each charge.
        EXPECT_EQ(
            count("SELECT min(seq) FROM charge_monitor.events WHERE run = $1", {listed[i].Id}), 1);
    }
}

TEST_F(ArchiveUploadTest, TheFilesOfOneRunGoUpAsOneWithTheirEvents) {
    const QString first = path("run-20261214-080000.csv");
    const QString second = path("run-20261214-080000-2.csv");
    // The times go on from 0 and 1 here to 2 and 3 in the second file, so the two are parts of one
    // charge and not two charges.
    ASSERT_TRUE(write(first, header + "0,12,1,300,7,0\n1,12,1,301,6,0\n"));
    ASSERT_TRUE(write(second, header + "2,12,1,302,6,0\n3,12.5,1,303,6,1\n"));
    // The text has a comma inside quotes, and the one in the second file has doubled quotes.
    // Reading them back below shows that the CSV quoting was undone before the text was stored.
    ASSERT_TRUE(write(AlarmEventsFileOf(first),
                      QByteArray(AlarmEventsHeader) +
                          "\n1,2026-12-14T08:00:01,Charger 1,raised,voltage>12,12,\"Voltage 12 V, "
                          "above 11 V\"\n"
                          ",2026-12-14T08:00:02,Charger 1,acknowledged,,,\n"));
    ASSERT_TRUE(write(AlarmEventsFileOf(second),
                      QByteArray(AlarmEventsHeader) +
                          "\n3,2026-12-14T08:00:03,Charger 1,cleared,voltage>12,12.5,\"He said "
                          "\"\"fine\"\"\"\n"));
    const TUpload u = upload({first, second});
    ASSERT_EQ(u.Result, TUploadResult::Uploaded) << u.Reason.toStdString();
    // The whole run goes by the name of its first file.
    EXPECT_EQ(u.File, "run-20261214-080000.csv");
    EXPECT_EQ(u.Samples, 4);
    const std::vector<TArchivedRun> listed = runs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Alarms, 1);
    EXPECT_EQ(samples(listed[0].Id).back().Time, 3);
    // The events of both files share one numbering, so row 2 of this result is the one from the
    // second file. local_time is cast to text, which makes it comparable with a fixed string.
    const TPgResult events =
        connection->Exec("SELECT seq, time_s, local_time::text, charger, event, rule, value, text"
                         " FROM charge_monitor.events WHERE run = $1 ORDER BY seq",
                         {listed[0].Id});
    ASSERT_EQ(events.Rows(), 3);
    EXPECT_EQ(events.Text(0, 2), "2026-12-14 08:00:01");
    EXPECT_EQ(events.Text(0, 4), "raised");
    EXPECT_EQ(events.Text(0, 7), "Voltage 12 V, above 11 V");
    // An event without a time in the run has NULL there; 0 would be a real time, the start.
    EXPECT_TRUE(events.IsNull(1, 1));
    EXPECT_EQ(events.Text(1, 4), "acknowledged");
    EXPECT_EQ(events.Text(2, 7), "He said \"fine\"");
    EXPECT_EQ(events.Real(2, 6), 12.5);

    // An event more (an acknowledgement after the run) is new data: the run is replaced.
    QFile more(AlarmEventsFileOf(second));
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write(",2026-12-14T09:00:00,Charger 1,acknowledged,,,\n");
    more.close();
    EXPECT_EQ(upload({first, second}).Result, TUploadResult::Replaced);
    // Three events and the new one make 4. Had the old rows stayed beside the new, there would be
    // 7.
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.events"), 4);
}

TEST_F(ArchiveUploadTest, FilesThatCannotBeUploadedSayWhy) {
    // For each case: what goes in, and what the upload has to answer. retry is false throughout,
    // as trying again with the same input would change nothing.
    struct Case {
        const char* what;
        QByteArray bytes; // of the file; null: no file
        QString station;
        TUploadResult result;
        const char* reason; // what the reason begins with (or holds)
        bool retry;
    };
    const Case cases[] = {
        {"missing", QByteArray(), "bench-1", TUploadResult::Failed, "Cannot open file", false},
        {"nameless station", header + "0,1,1,1,6,0\n", "  ", TUploadResult::Failed,
         "The station has no name", false},
        {"bad lines", header + "0,1,1,1,6,0\nnot a row\n1,1,1,1,6,0\n", "bench-1",
         TUploadResult::Uploaded, "Line 3 of", false},
        {"header only", header, "bench-1", TUploadResult::Uploaded, "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a name of its own, numbered by n; a shared name would let the first case's
        // missing file be found or a run be replaced.
        const QString file = path(QString("run-2026121%1-090000.csv").arg(n++));
        // A null QByteArray means that no file is written, which isn't the same as a file that is
        // empty.
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(write(file, c.bytes));
        }
        const TUpload u = upload({file}, c.station);
        EXPECT_EQ(u.Result, c.result);
        EXPECT_EQ(u.Retry, c.retry);
        if (*c.reason)
            EXPECT_TRUE(u.Reason.contains(c.reason)) << u.Reason.toStdString();
        else
            EXPECT_TRUE(u.Reason.isEmpty()) << u.Reason.toStdString();
    }
    // The two runs are "bad lines" and "header only": a file without rows still gets its row in
    // runs. Both samples come from "bad lines".
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.samples"), 2);
}

TEST_F(ArchiveUploadTest, AFailedUploadLeavesNothingBehind) {
    // The samples table refuses rows meanwhile: the runs rows of the same transaction go too.
    connection->Exec("ALTER TABLE charge_monitor.samples ADD CONSTRAINT no_hot CHECK "
                     "(temperature < 1000)");
    const QString file = path("run-20261214-100000.csv");
    // The first row meets the constraint and the second, with 5000, doesn't. The refusal therefore
    // comes when part of the run is already on its way in.
    ASSERT_TRUE(write(file, header + "0,1,1,1,6,0\n1,1,1,5000,6,0\n"));
    const TUpload u = upload({file});
    EXPECT_EQ(u.Result, TUploadResult::Failed);
    // The file is in order and the archive refused it, so a later try may succeed. This is the
    // difference from a missing file, which gives Retry false.
    EXPECT_TRUE(u.Retry);
    EXPECT_TRUE(u.Reason.startsWith("The archive could not take the rows: "))
        << u.Reason.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.runs"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM charge_monitor.samples"), 0);
}

using ArchiveConnectionTest = PostgresTest;

TEST_F(ArchiveConnectionTest, AServerThatIsNotThereFailsAtOnce) {
    // A port no server listens on: refused at once, never a hang.
    const QString nowhere =
        QString("host=127.0.0.1 port=%1 user=x dbname=x").arg(server->port() + 1);
    QElapsedTimer clock;
    clock.start();
    try {
        TPgConnection c(nowhere);
        FAIL() << "connected to nothing";
    } catch (const EArchiveError& e) {
        EXPECT_TRUE(e.Away());
        EXPECT_TRUE(e.Message().startsWith("Cannot connect to the archive: ")) << e.what();
    }
    // A bound and not a measured time: the connection's own timeout plus 5 s for a slow machine,
    // in milliseconds.
    EXPECT_LT(clock.elapsed(), (TPgConnection::ConnectTimeoutSeconds + 5) * 1000);
    EXPECT_THROW(TPgConnection(""), EArchiveError);
    // A service that no service file names.
    EXPECT_THROW(TPgConnection("no-such-service-here"), EArchiveError);
}

TEST_F(ArchiveConnectionTest, NoPasswordIsShownInAnError) {
    const QString secret = "s3cret-Pa55";
    // The same text is user and password, because a server names the user in its refusal. Masking
    // only the connection string would let the text through in the server's message. The first arg
    // fills %1 and the second each %2. Both ways of writing a connection are tried, settings and
    // URI.
    const QStringList tries = {
        QString("host=127.0.0.1 port=%1 user=%2 password=%2 dbname=postgres")
            .arg(server->port())
            .arg(secret),
        QString("postgresql://%2:%2@127.0.0.1:%1/%2").arg(server->port()).arg(secret),
    };
    for (const QString& conninfo : tries) {
        try {
            TPgConnection c(conninfo);
            FAIL() << "a role that does not exist connected";
        } catch (const EArchiveError& e) {
            EXPECT_FALSE(e.Message().contains(secret)) << e.what();
            // The stars show that the text was replaced. Without this line an error that dropped
            // all details would pass too.
            EXPECT_TRUE(e.Message().contains("********")) << e.what();
        }
    }
}

} // namespace
