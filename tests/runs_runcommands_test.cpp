// What the Runs window does with run files: names and order of runs, their curves added to the
// graphs as named series, the summary CSV written whole or not at all.
#include "runs/runcommands.h"

#include "runlog/replay.h"
#include "runs/runindex.h"
#include "testmounts.h"
#include "testruns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// RunSeriesName builds a legend name from the start time and the charger tag in the file name.
// RunOrderKey builds the value runs are sorted by. Both get the start as an argument, so the test
// needs no files on disk, only names and times.
TEST(RunNames, SeriesNameAndOrderOfRuns) {
    EXPECT_EQ(RunSeriesName("run-20261214-060000.csv", Local(2026, 12, 14, 6, 0, 0)),
              "run 2026-12-14 06:00");
    // With no valid start there is no date to show, so the name falls back to the file's own name,
    // without its folder and without ".csv".
    EXPECT_EQ(RunSeriesName("/x/run-notes.csv", QDateTime()), "run run-notes");
    // Runs of two chargers that began together are two names.
    EXPECT_EQ(RunSeriesName("/x/run-Charger 2-20261214-060000-2.csv", Local(2026, 12, 14, 6, 0, 0)),
              "run 2026-12-14 06:00 (Charger 2)");
    // To the second when that minute's name is taken already.
    const struct {
        const char* file;
        QDateTime start;
        // The names already in use. Seconds are added only when the whole name matches, charger
        // included: "run 2026-12-14 06:00" being taken does not push the Bay 3 run of the same
        // minute to seconds, because its name ends in "(Bay 3)".
        QStringList taken;
        const char* name;
    } alike[] = {
        {"run-20261214-060037.csv",
         Local(2026, 12, 14, 6, 0, 37),
         {"Live", "run 2026-12-14 06:01"},
         "run 2026-12-14 06:00"},
        {"run-20261214-060037.csv",
         Local(2026, 12, 14, 6, 0, 37),
         {"run 2026-12-14 06:00"},
         "run 2026-12-14 06:00:37"},
        {"run-Bay 3-20261214-060037.csv",
         Local(2026, 12, 14, 6, 0, 37),
         {"run 2026-12-14 06:00"},
         "run 2026-12-14 06:00 (Bay 3)"},
        {"run-Bay 3-20261214-060037.csv",
         Local(2026, 12, 14, 6, 0, 37),
         {"run 2026-12-14 06:00 (Bay 3)"},
         "run 2026-12-14 06:00:37 (Bay 3)"},
        {"run-notes.csv", QDateTime(), {"run run-notes"}, "run run-notes"},
    };
    // In the last case the name is returned although it is taken, as a run without a start has no
    // seconds to add. AppendRunSeries, tested below, sets such equal names apart with a number.
    for (const auto& c : alike)
        EXPECT_EQ(RunSeriesName(c.file, c.start, c.taken), c.name) << c.file;

    // Oldest first: an unknown start, then by start, the -N of one second after the plain name;
    // the runs of every charger as one.
    const struct {
        // The rows stand in the expected order, each key strictly below the next. Part 10 after
        // part 3 shows that parts compare as numbers, since as text "10" would sort before "2".
        // Bay 3's part 3 between two parts of the first charger shows that the tag has no weight.
        // The far start of 9e17 ms would overflow 64 bits if a key multiplied it by 1000 to make
        // room for the part, and would then sort wrongly.
        const char* name;
        QDateTime start;
    } runs[] = {
        {"run-notes.csv", QDateTime()},
        {"run-20261214-060000.csv", Local(2026, 12, 14, 6, 0, 0)},
        {"run-20261214-060000-2.csv", Local(2026, 12, 14, 6, 0, 0)},
        {"run-Bay 3-20261214-060000-3.csv", Local(2026, 12, 14, 6, 0, 0)},
        {"run-20261214-060000-10.csv", Local(2026, 12, 14, 6, 0, 0)},
        {"run-Bay 3-20261214-060001.csv", Local(2026, 12, 14, 6, 0, 1)},
        {"run-Bay 3-20261214-060001-2.csv", Local(2026, 12, 14, 6, 0, 1)},
        {"run-20261214-060002.csv", Local(2026, 12, 14, 6, 0, 2)},
        {"run-20270101-000000.csv", Local(2027, 1, 1, 0, 0, 0)},
        {"run-far.csv", QDateTime::fromMSecsSinceEpoch(Q_INT64_C(900000000000000000))},
    };
    // Comparing neighbours is enough for the whole list, since less-than carries over from pair to
    // pair. The loop starts at 1 because each step looks back at i - 1.
    for (std::size_t i = 1; i < std::size(runs); ++i)
        EXPECT_LT(RunOrderKey(runs[i - 1].name, runs[i - 1].start),
                  RunOrderKey(runs[i].name, runs[i].start))
            << runs[i].name;
    // The first charger's run and another's of the same second and part are level.
    EXPECT_EQ(RunOrderKey("run-20261214-060000-2.csv", Local(2026, 12, 14, 6, 0, 0)),
              RunOrderKey("run-Charger 2-20261214-060000-2.csv", Local(2026, 12, 14, 6, 0, 0)));
}

// Two run files in a temporary folder and a set of charts that already holds a live curve, so that
// each test sees whether adding runs disturbs what is on screen.
class CompareTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up, and gtest then skips the test body, so no test works
    // on run files that were not written.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(WriteTestRun(dir.path(), a));
        ASSERT_TRUE(WriteTestRun(dir.path(), b));
        // What is on screen: a live curve of its own.
        for (TxyGraph* g : charts.Graphs())
            for (int x = 1; x <= 5; ++x)
                AddLivePoint(*g, x, x);
    }
    QString Path(const TTestRun& r) const { return dir.filePath(r.Name); }

    QTemporaryDir dir;
    TMonitorCharts charts;
    // The fields are name, seconds, amperes, volts, highest temperature and the error code the run
    // ends with. A run of 120 seconds has 121 samples, from time 0 to time 120.
    TTestRun a{"run-20261214-060000.csv", 120, 2.0, 12.0, 300, 0};
    TTestRun b{"run-20261214-073000.csv", 60, 1.0, 13.0, 280, 1};
};

TEST_F(CompareTest, EachRunIsASeriesOfItsOwnNamedInTheLegend) {
    AppendRunSeries(Path(a), charts.Graphs(), "run 2026-12-14 06:00");
    AppendRunSeries(Path(b), charts.Graphs(), "run 2026-12-14 07:30");
    // Indexed by k like the runs: a at 0, b at 1. The graphs hold current first and voltage
    // second; for the third only the count and times of the points are checked, not their values.
    const double current[] = {2.0, 1.0}, voltage[] = {12.0, 13.0};
    for (int gi = 0; gi < 3; ++gi) {
        SCOPED_TRACE(gi);
        TxyGraph& g = *charts.Graphs()[gi];
        ASSERT_EQ(g.NumberOfSeries(), 3);
        EXPECT_EQ(g.SeriesAt(0).PointCount(), 5); // the shown curve stays
        EXPECT_EQ(g.SeriesAt(0).ShowInLegend(), leNone);
        for (int k = 0; k < 2; ++k) {
            const TSeries& s = g.SeriesAt(k + 1);
            // Series numbers count from 1 and the live curve has number 1, so the series at index
            // k + 1 has number k + 2.
            EXPECT_EQ(s.SeriesNumber(), k + 2);
            EXPECT_EQ(s.SeriesName(), k == 0 ? "run 2026-12-14 06:00" : "run 2026-12-14 07:30");
            EXPECT_EQ(s.ShowInLegend(), leNameLine);
            EXPECT_TRUE(s.ShowLine());
            EXPECT_FALSE(s.ShowPoints());
            // The time-0 sample clears, as on screen: the curve has the samples after it.
            const TTestRun& r = k == 0 ? a : b;
            // Run a has samples at 0 to 120 and keeps 120 points, at x = 1 to 120; run b keeps 60.
            // A loader that kept the time-0 sample would give one point too many.
            ASSERT_EQ(s.PointCount(), r.Seconds);
            EXPECT_EQ(s.Point(0).x, 1);
            EXPECT_EQ(s.Points().back().x, r.Seconds);
            if (gi == 0) {
                EXPECT_EQ(s.Point(0).y, current[k]);
            } else if (gi == 1) {
                EXPECT_EQ(s.Point(0).y, voltage[k]);
            }
        }
        EXPECT_TRUE(g.Plotting());
    }
}

// The same run compared twice is two curves of two names.
TEST_F(CompareTest, ARunComparedAgainIsNamedApart) {
    AppendRunSeries(Path(a), charts.Graphs(), "run 2026-12-14 06:00");
    // The caller passes the same name again without looking at the graph. AppendRunSeries itself
    // finds it in use and adds " (2)", so names stay apart even where the caller did not check.
    AppendRunSeries(Path(a), charts.Graphs(), "run 2026-12-14 06:00");
    for (TxyGraph* g : charts.Graphs()) {
        ASSERT_EQ(g->NumberOfSeries(), 3);
        EXPECT_EQ(g->SeriesAt(1).SeriesName(), "run 2026-12-14 06:00");
        EXPECT_EQ(g->SeriesAt(2).SeriesName(), "run 2026-12-14 06:00 (2)");
    }
}

TEST_F(CompareTest, AFileWithBadLinesSaysSoAfterItsGoodRowsAndOneWithoutAnyAddsNothing) {
    QFile f(Path(a));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("not,a,row\n");
    // Closing flushes the buffered line to disk. Without it AppendRunSeries could read the file
    // before the bad line is in it, and would not throw.
    f.close();
    // The exception comes after the good rows were added, so a caller that catches it still has a
    // new series: live curve plus run a with all its 120 points.
    EXPECT_THROW(AppendRunSeries(Path(a), charts.Graphs(), "a"), std::runtime_error);
    EXPECT_EQ(charts.Current.NumberOfSeries(), 2);
    EXPECT_EQ(charts.Current.SeriesAt(1).PointCount(), a.Seconds);

    const QString junk = dir.filePath("run-junk.csv");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // Neither line parses as a sample, so there is no curve to show and no empty series may appear
    // in the legend.
    j.write("a,b\n1,2\n");
    j.close();
    try {
        AppendRunSeries(junk, charts.Graphs(), "junk");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The message must name the file, since several runs can be added in one go and the user
        // has to know which one failed.
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("run-junk.csv"), -1) << e.what();
    }
    EXPECT_THROW(AppendRunSeries(dir.filePath("missing.csv"), charts.Graphs(), "m"),
                 std::runtime_error);
    // Still the live curve and the one partly good run: neither the junk file nor the missing one
    // left a series on any of the three graphs.
    for (TxyGraph* g : charts.Graphs())
        EXPECT_EQ(g->NumberOfSeries(), 2);
}

TEST(SummaryCsv, TheRowsOfTheRunsAfterTheHeader) {
    QTemporaryDir dir;
    const TTestRun a{"run-20261214-060000.csv", 3600, 2.0, 12.0, 300, 1};
    ASSERT_TRUE(WriteTestRun(dir.path(), a));
    const TRunSummary s = SummarizeRunFile(dir.path(), a.Name).Summary;
    TRunSummary live;
    // A run still going on, under a bare file name. Its expected row has an empty charger, not
    // "Left bench".
    live.Running = true;
    live.Duration = 10;
    // No file of this name is made: the writer takes the figures from the summary and the charger
    // from the name alone. Native separators, backslashes on Windows, check that the tag is found
    // in such paths too.
    const QString other = QDir::toNativeSeparators(dir.filePath("run-Bay 3-20261214-061500.csv"));
    const std::vector<std::pair<QString, TRunSummary>> runs{
        {dir.filePath(a.Name), s}, {"run-live.csv", live}, {other, s}};
    const QString out = dir.filePath("summary.csv");
    // The temporary QFile closes at the end of the statement and leaves an empty file for the
    // writer to replace.
    ASSERT_TRUE(QFile(out).open(QIODevice::WriteOnly)); // an old file is replaced
    WriteSummaryCsv(out, runs, "Left bench");
    // The charger named from each file's name: the first charger's by the name it is given.
    const QByteArray expected =
        QByteArray(SummaryCsvHeader) + SummaryCsvRow(runs[0].first, 1, s, "Left bench") +
        SummaryCsvRow("run-live.csv", 1, live, QString()) + SummaryCsvRow(other, 1, s, "Bay 3");
    EXPECT_EQ(ReadAll(out), expected);
    EXPECT_TRUE(ReadAll(out).startsWith("file,run,start"));
    EXPECT_TRUE(ReadAll(out).contains(",Bay 3,"));
    EXPECT_TRUE(ReadAll(out).endsWith(",,,0\n")); // no calibration: no degrees

    // t_max_C from the calibration of each run's charger.
    TTemperatureCalibration linear;
    // Linear turns counts into degrees as counts * Gain + Offset: 300 * 0.5 - 20 = 130, the figure
    // looked for in the last row below.
    linear.Kind = TCalibrationKind::Linear;
    linear.Gain = 0.5;
    linear.Offset = -20;
    // The function is asked once more for each run by its file, which must arrive exactly as it
    // stands in runs, or the comparison with other fails. A default calibration must give the same
    // row as none, as the first two expected rows show.
    WriteSummaryCsv(out, runs, "Left bench", [&](const QString& file) {
        return file == other ? linear : TTemperatureCalibration();
    });
    EXPECT_EQ(ReadAll(out), QByteArray(SummaryCsvHeader) +
                                SummaryCsvRow(runs[0].first, 1, s, "Left bench") +
                                SummaryCsvRow("run-live.csv", 1, live, QString()) +
                                SummaryCsvRow(other, 1, s, "Bay 3", linear));
    EXPECT_TRUE(ReadAll(out).endsWith(",130,,,0\n")) << ReadAll(out).constData(); // 300 counts

    // A folder that does not exist is reported as an exception.
    EXPECT_THROW(WriteSummaryCsv(dir.filePath("no/such/folder/s.csv"), runs), std::runtime_error);
}

TEST(SummaryCsv, AFullDeviceLeavesTheOldFile) {
    QTemporaryDir mount;
    const QString out = QDir(mount.path()).filePath("summary.csv");
    // The body runs on a small file system of its own and reports problems as lines of text, which
    // the checks at the end compare with nothing. An empty list means success.
    const testmounts::ChildResult r =
        testmounts::WithTmpfs(mount.path(), "size=128k", [&]() -> QStringList {
            TRunSummary s;
            s.Duration = 1;
            // 3000 rows with names of 200 characters make over 600 kB, far more than the 128 kB
            // device holds, so the write cannot succeed even if a little room is left.
            std::vector<std::pair<QString, TRunSummary>> runs(3000, {QString(200, 'x'), s});
            QFile old(out);
            if (!old.open(QIODevice::WriteOnly) || old.write("old\n") != 4)
                return {"no old file"};
            // The old text must be on the device before it is filled; still in the buffer, it
            // might find no room later.
            old.close();
            if (!testmounts::FillDevice(mount.path()))
                return {"the device did not fill"};
            try {
                WriteSummaryCsv(out, runs);
                return {"a write onto a full device succeeded"};
            } catch (const std::runtime_error& e) {
                // The usual texts of a save: the write that failed, or the file not made.
                const QString why = QString::fromUtf8(e.what());
                if (why != "Stream write error" && !why.contains("summary.csv"))
                    return {"not the usual error: " + why};
            }
            // The summary must be written aside and put in place only when complete. Writing
            // straight into the old file would have emptied it before the error showed.
            return ReadAll(out) == "old\n" ? QStringList() : QStringList{"the old file changed"};
        });
    if (r.Status == testmounts::NotPermitted)
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.Lines.join('\n'), QString());
}

} // namespace

namespace {

TEST(Trash, ARunGoesIntoTheTrashOrStaysAndNothingIsLeftInTheWorkingFolder) {
    QTemporaryDir dir, work;
    const QString run = dir.filePath("run-20261214-060000.csv");
    QFile f(run);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString before = QDir::currentPath();
    // Moves the whole process into an empty folder, so that anything the call drops in the working
    // folder is found there. The old folder is set again before the checks, because later tests
    // share it and work is deleted at the end.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    QString why;
    const bool moved = MoveRunToTrash(run, why);
    const QStringList left = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QDir::setCurrent(before);
    // Whether a trash can is available depends on the machine, so both results pass, but they must
    // agree: moved means the file is gone and why is empty, not moved means the file is still
    // there and why gives the reason.
    EXPECT_NE(QFileInfo::exists(run), moved);
    EXPECT_EQ(why.isEmpty(), moved) << why.toStdString();
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    EXPECT_FALSE(MoveRunToTrash(dir.filePath("missing.csv"), why));
    EXPECT_EQ(why, "It is gone already");
}

} // namespace

// A run in several files keeps its parts under a new name the run log would give; a run of one
// file takes any name the list shows.
TEST(RunRename, TheNamesOfARunsFiles) {
    const QStringList three{"run-20261214-060000.csv", "run-20261214-060000-2.csv",
                            "run-20261214-060000-3.csv"};
    const struct {
        QStringList files;
        QString name;
        QStringList names; // empty: refused
    } cases[] = {
        {{"run-20261214-060000.csv"}, "run-my charge.csv", {"run-my charge.csv"}},
        {three,
         "run-Bay 3-20261215-070000.csv",
         {"run-Bay 3-20261215-070000.csv", "run-Bay 3-20261215-070000-2.csv",
          "run-Bay 3-20261215-070000-3.csv"}},
        {three, "run-my charge.csv", {}},
        {three, "run-20261215-070000-2.csv", {}},
        {{"run-a.csv"}, "run-a.csv", {}},
        {{"run-a.csv"}, "run-.csv", {}},
        {{"run-a.csv"}, "sub/run-b.csv", {}},
        {{"run-a.csv"}, "run-b.txt", {}},
        {{}, "run-b.csv", {}},
    };
    // A run of one file is refused its own present name, nothing between "run-" and ".csv", a
    // folder in the name, or another ending. For three files the new name must also have the date
    // and time form the parts are numbered from, and "-2" is refused as it already names a part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString why;
        EXPECT_EQ(RenamedRunFiles(c.files, c.name, why), c.names);
        // The reason is filled in exactly when the names come back empty, so a caller can test
        // either.
        EXPECT_EQ(why.isEmpty(), !c.names.isEmpty()) << why.toStdString();
    }
}
