// Listing the archive and fetching from it against a real PostgreSQL: each filter and their
// combinations, pages that add up to the whole without a run twice, the choices the filters
// offer; a long run fetched over several connections back exactly as its file holds it, and a
// fetch stopped half-way leaving the connection fit for the next.
#include "testapp.h"
#include "testpostgres.h"
#include "testruns.h"

#include "labarchive/archivelist.h"
#include "labarchive/archiveschema.h"
#include "labarchive/archiveupload.h"
#include "labarchive/pgconnection.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>

// Writes small run files, uploads them to a PostgreSQL database and compares what the archive
// lists and fetches with what was written. Each test starts from the fixture's SetUp, which opens
// the connection and prepares the schema; the listing tests then call uploadAll, while the
// long-run test uploads one large file of its own. The table of runs is ordered oldest first, so
// expected results are given as indexes into it, counting down for newest first.
CM_TEST_APPLICATION(QCoreApplication);
CM_TEST_POSTGRES;

namespace {

struct ListedRun {
    TTestRun run;
    const char* station;
    // When true, uploadAll puts an events file beside the run, which is what the alarm filters are
    // tested on.
    bool alarm;
};

// Outcomes: error 1 over voltage, 2 timeout, 3 completed well, 0 no result.
const ListedRun runs[] = {
    {{"run-20261201-060000.csv", 60, 1.5, 4.2, 380, 3}, "bench-1", false},
    {{"run-20261202-060000.csv", 60, 1.5, 4.2, 380, 1}, "bench-1", true},
    {{"run-Charger 2-20261203-060000.csv", 60, 1.5, 4.2, 380, 3}, "bench-1", false},
    {{"run-20261204-235959.csv", 60, 1.5, 4.2, 380, 2}, "bench-2", true},
    {{"run-20261205-000000.csv", 60, 1.5, 4.2, 380, 0}, "bench-2", false},
    {{"run-Charger 2-20261206-060000.csv", 60, 1.5, 4.2, 380, 3}, "bench-2", true},
};

class ListTest : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be looked at here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        c = std::make_unique<TPgConnection>(database);
        PrepareArchiveSchema(*c);
    }
    void uploadAll() {
        for (const ListedRun& r : runs) {
            const QString folder = dir.filePath(r.station);
            ASSERT_TRUE(WriteTestRun(folder, r.run));
            const QString file = QDir(folder).filePath(r.run.Name);
            // The events file has to exist before UploadRun is called, since the upload is given
            // just the run's own path and finds the events by name.
            if (r.alarm) {
                QFile f(file + ".events.csv");
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("time_s,local_time,charger,event,rule,value,text\n"
                        "1,2026-12-01T06:00:01,x,raised,error,1,Error\n");
            }
            // "Charger 1" is the fallback for names that carry no charger: run-20261201-060000.csv
            // is stored under it, while run-Charger 2-20261203-060000.csv gives "Charger 2".
            ASSERT_EQ(UploadRun(*c, r.station, {file}, RunFileCharger(file, "Charger 1")).Result,
                      TUploadResult::Uploaded);
        }
    }
    // Returns the names from a single page in listed order; the default limit is large enough here
    // for all six runs.
    QStringList files(const TArchiveFilter& f, qint64 offset = 0, int limit = MostRunsOnPage) {
        QStringList names;
        for (const TArchivedRun& r : ListArchivedRuns(*c, f, offset, limit).Runs)
            names << r.File;
        return names;
    }

    QTemporaryDir dir;
    // Created in SetUp rather than with the fixture, so a skipped test never tries to connect.
    std::unique_ptr<TPgConnection> c;
};

TEST_F(ListTest, EachFilterAndTheirCombinations) {
    uploadAll();
    const auto day = [](int d) { return QDate(2026, 12, d); };
    struct Case {
        const char* what;
        TArchiveFilter filter;
        QList<int> runs; // newest first
    };
    // An empty string or a null date leaves that condition out, so each case sets just the ones it
    // is about.
    const auto filter = [](const QString& station, const QString& charger, QDate from, QDate to,
                           const QString& outcome, TArchiveFilter::TAlarms alarms) {
        TArchiveFilter f;
        f.Station = station;
        f.Charger = charger;
        f.From = from;
        f.To = to;
        f.Outcome = outcome;
        f.Alarms = alarms;
        return f;
    };
    const TArchiveFilter::TAlarms any = TArchiveFilter::AnyAlarms;
    // Both dates are inclusive and cover whole days. Up to day 4 keeps run 3, made at 23:59:59,
    // and drops run 4, made one second later at midnight; from day 5 to day 5 finds run 4 alone.
    const Case cases[] = {
        {"none", {}, {5, 4, 3, 2, 1, 0}},
        {"station", filter("bench-2", "", {}, {}, "", any), {5, 4, 3}},
        {"charger", filter("", "Charger 2", {}, {}, "", any), {5, 2}},
        {"station and charger", filter("bench-1", "Charger 1", {}, {}, "", any), {1, 0}},
        {"from a day", filter("", "", day(4), {}, "", any), {5, 4, 3}},
        {"to a day, the whole of it", filter("", "", {}, day(4), "", any), {3, 2, 1, 0}},
        {"one day", filter("", "", day(5), day(5), "", any), {4}},
        {"outcome", filter("", "", {}, {}, "Charge completed well", any), {5, 2, 0}},
        {"with alarms", filter("", "", {}, {}, "", TArchiveFilter::WithAlarms), {5, 3, 1}},
        {"without alarms", filter("", "", {}, {}, "", TArchiveFilter::WithoutAlarms), {4, 2, 0}},
        {"all of them",
         filter("bench-2", "Charger 2", day(6), day(6), "Charge completed well",
                TArchiveFilter::WithAlarms),
         {5}},
        {"no run", filter("bench-3", "", {}, {}, "", any), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QStringList want;
        for (int i : k.runs)
            want << runs[i].run.Name;
        EXPECT_EQ(files(k.filter), want);
        // With a page limit of 1, Total must still count every match, and be 0 when nothing
        // matches.
        EXPECT_EQ(ListArchivedRuns(*c, k.filter, 0, 1).Total, k.runs.size());
    }
}

TEST_F(ListTest, PagesAddUpToTheWhole) {
    uploadAll();
    const QStringList all = files({});
    ASSERT_EQ(all.size(), 6);
    // The sizes cover even pages, a short last page and a page larger than the whole: a limit of 4
    // reads offsets 0 and 4 and gets 4 and then 2 runs.
    for (int limit : {1, 2, 4, 5, 6, 10}) {
        SCOPED_TRACE(limit);
        QStringList paged;
        for (qint64 offset = 0; offset < 6; offset += limit) {
            const TArchivePage page = ListArchivedRuns(*c, {}, offset, limit);
            EXPECT_EQ(page.Total, 6);
            EXPECT_EQ(page.Offset, offset);
            EXPECT_LE(int(page.Runs.size()), limit);
            for (const TArchivedRun& r : page.Runs)
                paged << r.File;
        }
        // Comparing the joined pages in order catches a run that is repeated, missed or moved
        // between pages.
        EXPECT_EQ(paged, all);
    }
    // Beyond the end, below the start, and more than a page may hold.
    EXPECT_TRUE(ListArchivedRuns(*c, {}, 6, 10).Runs.empty());
    // A negative offset is raised to 0, and the page reports the offset really used.
    EXPECT_EQ(ListArchivedRuns(*c, {}, -5, 2).Offset, 0);
    EXPECT_EQ(ListArchivedRuns(*c, {}, 0, 1000000).Runs.size(), 6u);
    EXPECT_TRUE(ListArchivedRuns(*c, {}, 0, 0).Runs.empty());

    // Naming bench-1 does not narrow the stations or outcomes: bench-2 is still offered, and so is
    // "Timeout error", which only a bench-2 run has.
    const TArchiveChoices choices = ListArchiveChoices(*c, "bench-1");
    EXPECT_EQ(choices.Stations, QStringList({"bench-1", "bench-2"}));
    EXPECT_EQ(choices.Chargers, QStringList({"Charger 1", "Charger 2"}));
    EXPECT_EQ(choices.Outcomes, QStringList({"Charge completed well", "No result",
                                             "Over voltage error", "Timeout error"}));
    TArchivedRun found;
    const TArchivedRun first = ListArchivedRuns(*c, {}, 0, 1).Runs.front();
    ASSERT_TRUE(FindArchivedRun(*c, first.Id, found));
    EXPECT_EQ(found.File, first.File);
    EXPECT_FALSE(FindArchivedRun(*c, first.Id + 1000, found));
}

TEST_F(ListTest, ALongRunComesBackOverSeveralConnectionsAsItsFileHoldsIt) {
    // Several chunks: the fetch goes over several connections.
    const int rows = 3 * FetchChunkRows + 1234;
    QByteArray csv = QByteArray(SampleCsvHeader) + '\n';
    // Values such as 1/(i + 1) mostly have no short decimal form, so digits lost on the way would
    // show. Only the last row carries outcome 3, completed well.
    for (int i = 0; i < rows; ++i)
        AppendSampleRow(csv, {i * 0.1 + 1, 4 + i * 1e-7, 1.0 / (i + 1), 300.0 + i % 7, 6,
                              i + 1 == rows ? 3 : 0});
    const QString file = dir.filePath("run-20261214-060000.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    ASSERT_EQ(UploadRun(*c, "bench-1", {file}, "Charger 1").Result, TUploadResult::Uploaded);
    const qint64 id = ListArchivedRuns(*c, {}, 0, 1).Runs.front().Id;
    // Counted before the fetch as the baseline for the last check; it already includes this test's
    // own connection.
    const qint64 before =
        c->Exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()")
            .Whole(0, 0);

    std::vector<TChargeSample> back;
    int batches = 0;
    // Batches are appended as they arrive, so the comparison below also proves that rows keep
    // their order although several connections deliver them.
    EXPECT_EQ(FetchRunSamples(*c, id,
                              [&](const std::vector<TChargeSample>& b) {
                                  ++batches;
                                  EXPECT_LE(int(b.size()), FetchChunkRows);
                                  back.insert(back.end(), b.begin(), b.end());
                              }),
              rows);
    EXPECT_GT(batches, 3);
    // The reference is the file as read back, not the numbers computed above, because writing them
    // as text may already round them.
    const std::vector<TChargeSample> want = RunFileRows(file);
    ASSERT_EQ(back.size(), want.size());
    // Bit for bit: the first 40 bytes are the four reals and the two whole numbers.
    static_assert(offsetof(TChargeSample, Error) + sizeof(int32_t) == 40);
    // Four reals of 8 bytes and two whole numbers of 4 make the 40 bytes; comparing them as bytes
    // allows no tolerance at all.
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(std::memcmp(&back[i], &want[i], 40), 0) << i;

    // Stopped half-way by its caller: the others stop too, and the connection goes on.
    struct Enough {};
    int taken = 0;
    EXPECT_THROW(FetchRunSamples(*c, id,
                                 [&](const std::vector<TChargeSample>&) {
                                     // Throwing at the second batch leaves at least two more
                                     // undelivered, so the fetch is stopped with work still open.
                                     if (++taken == 2)
                                         throw Enough();
                                 }),
                 Enough);
    // This query would fail if the stopped fetch had left the connection in the middle of a result
    // or in a failed transaction.
    EXPECT_EQ(
        c->Exec("SELECT count(*) FROM charge_monitor.samples WHERE run = $1", {id}).Whole(0, 0),
        rows);
    // The fetch's own connections are gone with it.
    ASSERT_TRUE(WaitUntil([&] {
        return c->Exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()")
                   .Whole(0, 0) == before;
    }));
}

} // namespace
