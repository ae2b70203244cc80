// The index of runs: a run file's summary, the index file kept exactly (figures that overflowed
// as none) and refused whole when damaged or hostile, a failed write that leaves the old index,
// listings that read only the new and changed files, off the main thread, the files of one run as
// one run, and the runs another program writes.
#include "runs/runindex.h"

#include "testapp.h"
#include "testmounts.h"
#include "testruns.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

// Summaries reach the main thread as events, which Qt delivers only where there is an application
// object.
CM_TEST_APPLICATION(QCoreApplication);

namespace {

// WriteOnly truncates, so a call replaces what the file held, as the tests of damaged indexes rely
// on. The file is closed when f goes out of scope, before the caller reads it.
bool WriteAll(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(RunFileSummary, TheFirstRunOfTheFileWithItsStartFromTheName) {
    QTemporaryDir dir;
    struct Case {
        TTestRun run;
        QDateTime start;
        // Worked out by hand from current, voltage and time: 2 A for 3600 s is 2 Ah, and at 12 V
        // 24 Wh; 1 A for 1800 s is 0.5 Ah, at 10 V 5 Wh; 10 A for 360 s is 1 Ah, at 1 V 1 Wh.
        double ah, wh;
    };
    const Case cases[] = {
        {{"run-20261214-060000.csv", 3600, 2.0, 12.0, 300, 0}, Local(2026, 12, 14, 6, 0, 0), 2, 24},
        {{"run-20261214-073015-2.csv", 1800, 1.0, 10.0, 250, 1},
         Local(2026, 12, 14, 7, 30, 15),
         0.5,
         5},
        {{"run-notes.csv", 360, 10.0, 1.0, 210, 3}, QDateTime(), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.Name);
        ASSERT_TRUE(WriteTestRun(dir.path(), c.run));
        const TRunEntry e = SummarizeRunFile(dir.path(), QString::fromUtf8(c.run.Name));
        EXPECT_TRUE(e.Error.isEmpty()) << e.Error.toStdString();
        EXPECT_EQ(e.Size, QFileInfo(dir.filePath(c.run.Name)).size());
        // The "-2" after the time is a part number and does not shift the start. "run-notes.csv"
        // has no time in its name, so its start stays invalid.
        EXPECT_EQ(e.Summary.Start, c.start);
        EXPECT_EQ(e.Summary.Duration, c.run.Seconds);
        // One sample a second with both ends counted: 3600 seconds give 3601 samples.
        EXPECT_EQ(e.Summary.Samples, c.run.Seconds + 1);
        EXPECT_NEAR(e.Summary.ChargeIn, c.ah, 1e-9);
        EXPECT_NEAR(e.Summary.EnergyIn, c.wh, 1e-9);
        EXPECT_NEAR(e.Summary.TemperatureMax, c.run.MaxTemperature, 1e-9);
        EXPECT_EQ(e.Summary.Outcome, c.run.Error);
        EXPECT_FALSE(e.Summary.Running);
    }

    // A file holds one run; whatever follows the next charge's start is not its summary.
    const TTestRun first{"run-20261214-080000.csv", 100, 3.0, 12.0, 220, 0};
    // After the 100 seconds of the first run comes a row at time 0, which begins another charge,
    // this one with error 2. Had its rows been counted, the outcome would not be 0.
    QByteArray twice =
        TestRunCsv(first) + "0,12,0,200,7,0\n" + TestRunRows({"", 50, 1.0, 12.0, 220, 2}, 1);
    ASSERT_TRUE(WriteAll(dir.filePath(first.Name), twice));
    const TRunEntry e = SummarizeRunFile(dir.path(), first.Name);
    EXPECT_EQ(e.Summary.Duration, 100);
    EXPECT_EQ(e.Summary.Outcome, 0);

    // A file that cannot be read gives an entry with Error set, so one bad file does not stop a
    // listing.
    EXPECT_FALSE(SummarizeRunFile(dir.path(), "run-missing.csv").Error.isEmpty());
}

TEST(RunIndexFile, KeepsEveryFieldExactlyAndOnlyTheNamesAsked) {
    QTemporaryDir dir;
    std::vector<TRunEntry> entries(3);
    entries[0].Name = "run-20261214-060000.csv";
    entries[0].Size = 123456789012;
    // Size and time are both past the range of 32 bits, so a narrower type on the way to the file
    // or back would show.
    entries[0].Modified = 1797242400123;
    TRunSummary& s = entries[0].Summary;
    s.Start = Local(2026, 12, 14, 6, 0, 0);
    s.Duration = 3600.25;
    s.Samples = 3601;
    s.Gaps = 2;
    s.GapSeconds = 17.5;
    // 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 digits to come back the same. With
    // 5e-324, the smallest double above zero, it catches an index written with too few digits or
    // one that flushes tiny values to zero.
    s.ChargeIn = 0.1 + 0.2;
    s.ChargeOut = 1e-300;
    s.EnergyIn = 24.000000000000004;
    s.EnergyOut = 5e-324;
    s.VoltageMin = -0.5;
    s.VoltageMax = 14.4;
    s.VoltageEnd = 13.8;
    s.CurrentMax = 2;
    s.TemperatureMin = 200;
    s.TemperatureMax = 301.5;
    s.Outcome = -7;
    s.OutcomeTime = 3599.75;
    s.FirstTime = 107.5;
    s.Joined = true;
    s.CoolDownSamples = 12;
    s.CoolDownSeconds = 6.000000000000001;
    s.CoolDownTemperature = 318;
    // More than the two alarms listed below: the count and the list are stored apart, and the list
    // may be the shorter.
    entries[0].Alarms = 23;
    entries[0].EventsSize = 4567;
    entries[0].EventsModified = 1797242400999;
    // The second alarm has no time and a text full of characters with a meaning in the index: tab
    // and newline part fields and records, the comma parts the fields of an alarm. The "%41" would
    // come back as "A" if the percent sign itself were not escaped.
    entries[0].ListedAlarms = {
        {Local(2026, 12, 14, 6, 0, 10), "temperature>330", "temperature 341 counts above 330"},
        {QDateTime(), "nodata>30",
         QString::fromUtf8("a;b,c\t%41 \"\xc2\xb0"
                           "C\"\nnext")}};
    entries[1].Name = QString::fromUtf8("run-t\xc3\xa4st\t%41 \n.csv"); // start not known
    entries[2].Name = "run-unreadable.csv";
    entries[2].Error = "Permission denied"; // never kept: read again next time

    const QString file = dir.filePath(RunIndexFileName);
    ASSERT_EQ(WriteRunIndex(file, entries), QString());
    QHash<QString, TRunEntry> read;
    // Starts at a value no count can have, so a call that leaves it unset is noticed.
    int count = -1;
    ASSERT_TRUE(ReadRunIndex(file, read, nullptr, &count));
    // Three entries went in and two records are in the file, since the one with an error was left
    // out.
    EXPECT_EQ(count, 2);
    ASSERT_EQ(read.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TRunEntry& a = entries[i];
        ASSERT_TRUE(read.contains(a.Name));
        const TRunEntry& b = read[a.Name];
        EXPECT_EQ(b.Size, a.Size);
        EXPECT_EQ(b.Modified, a.Modified);
        const TRunSummary &x = a.Summary, &y = b.Summary;
        EXPECT_EQ(y.Start, x.Start);
        // A start that is not known must come back as not known rather than as some date.
        EXPECT_EQ(y.Start.isValid(), x.Start.isValid());
        // Each figure is compared with equality, not within a tolerance, because the index has to
        // stand in for reading the run file again.
        for (double TRunSummary::*f :
             {&TRunSummary::Duration, &TRunSummary::GapSeconds, &TRunSummary::ChargeIn,
              &TRunSummary::ChargeOut, &TRunSummary::EnergyIn, &TRunSummary::EnergyOut,
              &TRunSummary::VoltageMin, &TRunSummary::VoltageMax, &TRunSummary::VoltageEnd,
              &TRunSummary::CurrentMax, &TRunSummary::TemperatureMin, &TRunSummary::TemperatureMax,
              &TRunSummary::OutcomeTime, &TRunSummary::FirstTime, &TRunSummary::CoolDownSeconds,
              &TRunSummary::CoolDownTemperature})
            EXPECT_EQ(y.*f, x.*f);
        EXPECT_EQ(y.Joined, x.Joined);
        EXPECT_EQ(y.CoolDownSamples, x.CoolDownSamples);
        EXPECT_EQ(y.Samples, x.Samples);
        EXPECT_EQ(y.Gaps, x.Gaps);
        EXPECT_EQ(y.Outcome, x.Outcome);
        EXPECT_EQ(b.Alarms, a.Alarms);
        EXPECT_EQ(b.EventsSize, a.EventsSize);
        EXPECT_EQ(b.EventsModified, a.EventsModified);
        EXPECT_EQ(b.ListedAlarms, a.ListedAlarms);
    }

    // The filter limits what is returned, not what is counted: count is still the 2 records in the
    // file. The name that is not in the index is passed over, and the first entry, left in read by
    // the earlier call, is gone.
    const QSet<QString> keep{entries[1].Name, "run-elsewhere.csv"};
    ASSERT_TRUE(ReadRunIndex(file, read, &keep, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(read.keys(), QList<QString>{entries[1].Name});
}

TEST(RunIndexFile, ADamagedOrHostileIndexIsRefusedWhole) {
    QTemporaryDir dir;
    const QString file = dir.filePath(RunIndexFileName);
    std::vector<TRunEntry> two(2);
    two[0].Name = "run-20261214-060000.csv";
    two[1].Name = "run-20261214-070000.csv";
    // A figure found nowhere else in the file, so that the cases below can find it in the second
    // record and damage that field alone.
    two[1].Summary.Duration = 12.5;
    ASSERT_EQ(WriteRunIndex(file, two), QString());
    const QByteArray good = ReadAll(file);
    // The four lines each end in a newline, so splitting gives a fifth, empty piece.
    const QList<QByteArray> lines = good.split('\n'); // version, 2 records, end, ""
    ASSERT_EQ(lines.size(), 5);
    const QByteArray head = lines[0] + '\n';
    const QByteArray rec0 = lines[1] + '\n', rec1 = lines[2] + '\n';

    QByteArray many = head;
    for (int i = 0; i <= RunIndexMaxRecords; ++i)
        many += "r" + QByteArray::number(i) + "\t0\t0\t-\t0\t0\t0" +
                QByteArray("\t0").repeated(13) + '\n';
    many += "end " + QByteArray::number(RunIndexMaxRecords + 1) + '\n';

    // The cases are built from pieces of the good index, so that the rest of the file stays as
    // written. The end line holds the number of records, hence "end 3" after two of them is wrong.
    // "..%2Frun" decodes to a name that leaves the folder. The last three counts before the alarm
    // list are set to 1, 0 and 0 so that only the malformed alarm is at fault.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"an older version", QByteArray(good).replace("index 3", "index 2")},
        {"a newer version", QByteArray(good).replace("index 3", "index 4")},
        {"no end line (cut short)", head + rec0 + rec1},
        {"cut in a record", good.left(good.indexOf('\n', head.size()) - 3)},
        {"wrong count", head + rec0 + rec1 + "end 3\n"},
        {"something after the end", good + "x\n"},
        {"no line end at the end", good.chopped(1)},
        {"a field missing", head + rec0 + rec1.left(rec1.lastIndexOf('\t')) + "\nend 2\n"},
        {"a field more", head + rec0 + rec1.chopped(1) + "\t1\nend 2\n"},
        {"alarms listed that are not counted", head + rec0 + rec1.chopped(1) + "-,a,b\nend 2\n"},
        {"a listed alarm of two fields",
         head + rec0 + QByteArray(rec1).replace("\t0\t0\t0\t\n", "\t1\t0\t0\t-,a\n") + "end 2\n"},
        {"not a number", head + rec0 + QByteArray(rec1).replace("12.5", "12.5x") + "end 2\n"},
        {"not finite", head + rec0 + QByteArray(rec1).replace("12.5", "nan") + "end 2\n"},
        {"a start beyond all dates",
         head + rec0 + QByteArray(rec1).replace("\t-\t", "\t9000000000000000000\t") + "end 2\n"},
        {"a name with a path",
         head + rec0 + QByteArray(rec1).replace("run-2026", "..%2Frun") + "end 2\n"},
        {"a name duplicated", head + rec0 + rec0 + "end 2\n"},
        {"an overlong line", head + QByteArray(RunIndexMaxLine + 1, 'a') + "\nend 1\n"},
        {"ten megabytes on one line", head + QByteArray(10 << 20, '7')},
        {"too many records", many},
        {"binary", QByteArray("\0\1\2\3\xff\xfe\n", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(file, c.bytes));
        QHash<QString, TRunEntry> read;
        // A refused read must also empty what the caller passed in; otherwise old entries would be
        // taken for the contents of this file.
        read.insert("old", {});
        EXPECT_FALSE(ReadRunIndex(file, read));
        EXPECT_TRUE(read.isEmpty());
    }
    // The same bytes undamaged are read, so the cases above were refused for their damage and not
    // for the pieces they are made of.
    ASSERT_TRUE(WriteAll(file, good));
    QHash<QString, TRunEntry> read;
    EXPECT_TRUE(ReadRunIndex(file, read));
    EXPECT_EQ(read.size(), 2);
    // A missing file gives false as well, so the return value alone does not tell a damaged index
    // from one not yet made.
    EXPECT_FALSE(ReadRunIndex(dir.filePath("missing"), read));
}

// A figure that overflowed (a sum of huge values) is stored empty and read back as none: the
// index that holds it is read, not refused, and written again it is the same to the byte.
TEST(RunIndexFile, FiguresThatAreNotFiniteReadBackAsNone) {
    QTemporaryDir dir;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Four figures that must become none and two that must not: 1e300 is huge but finite, and -0.0
    // is an ordinary zero with a sign.
    const double figures[] = {inf, -inf, nan, -nan, 1e300, -0.0};
    std::vector<TRunEntry> entries;
    for (int i = 0; i < int(std::size(figures)); ++i) {
        TRunEntry e;
        // The digit makes the names run from 20261210 to 20261215. They must differ, as an index
        // with a name twice is refused.
        e.Name = QString("run-2026121%1-060000.csv").arg(i);
        e.Summary.Samples = 3;
        e.Summary.Duration = 2;
        e.Summary.ChargeIn = e.Summary.EnergyIn = e.Summary.GapSeconds = figures[i];
        e.Summary.EnergyOut = e.Summary.CoolDownTemperature = figures[i];
        entries.push_back(e);
    }
    const QString file = dir.filePath(RunIndexFileName);
    ASSERT_EQ(WriteRunIndex(file, entries), QString());
    const QByteArray written = ReadAll(file);
    // The names and the header contain neither word, so a match could only come from a figure
    // written as text.
    EXPECT_FALSE(written.contains("inf")) << written.constData();
    EXPECT_FALSE(written.contains("nan")) << written.constData();
    QHash<QString, TRunEntry> read;
    ASSERT_TRUE(ReadRunIndex(file, read));
    ASSERT_EQ(read.size(), int(entries.size()));
    for (const TRunEntry& e : entries) {
        SCOPED_TRACE(e.Name.toStdString());
        const TRunSummary& r = read[e.Name].Summary;
        for (double TRunSummary::*f :
             {&TRunSummary::ChargeIn, &TRunSummary::EnergyIn, &TRunSummary::GapSeconds,
              &TRunSummary::EnergyOut, &TRunSummary::CoolDownTemperature}) {
            // NaN equals nothing, itself included, so it needs a check of its own. Equality also
            // cannot tell -0.0 from 0.0; a sign that was written but lost in reading would show in
            // the comparison of bytes below.
            if (std::isfinite(e.Summary.*f))
                EXPECT_EQ(r.*f, e.Summary.*f);
            else
                EXPECT_TRUE(std::isnan(r.*f)) << r.*f;
        }
        EXPECT_EQ(r.Duration, 2);
        EXPECT_EQ(r.Samples, 3);
    }
    std::vector<TRunEntry> again;
    // QHash gives its entries in no fixed order, yet the bytes must come out the same.
    // WriteRunIndex therefore has to put the records in an order of its own, and a listing can
    // then compare or repeat a write without changing the file.
    for (const TRunEntry& e : read)
        again.push_back(e);
    ASSERT_EQ(WriteRunIndex(file, again), QString());
    EXPECT_EQ(ReadAll(file), written);
}

TEST(RunIndexFile, AWriteThatFailsLeavesTheOldIndex) {
    QTemporaryDir mount;
    const QString file = QDir(mount.path()).filePath(RunIndexFileName);
    const testmounts::ChildResult r =
        testmounts::WithTmpfs(mount.path(), "size=256k", [&]() -> QStringList {
            // Two entries for the index that must survive, 4000 for the write that has to fail.
            std::vector<TRunEntry> few(2), lots(4000);
            for (int i = 0; i < 2; ++i)
                few[i].Name = QString("run-%1.csv").arg(i);
            for (int i = 0; i < 4000; ++i)
                lots[i].Name = QString("run-%1.csv").arg(i);
            if (!WriteRunIndex(file, few).isEmpty())
                return {"the first index was not written"};
            // Taken before the device fills, to compare with what is there after the failed write.
            const QByteArray before = ReadAll(file);
            if (!testmounts::FillDevice(mount.path()))
                return {"the device did not fill"};
            QStringList problems;
            // WriteRunIndex reports failure by the text it returns, empty on success, and does not
            // throw as WriteSummaryCsv does. Problems are collected here so that one run of the
            // test shows them all.
            if (WriteRunIndex(file, lots).isEmpty())
                problems << "a write onto a full device succeeded";
            if (ReadAll(file) != before)
                problems << "the old index changed";
            // Two files are expected, the index and the one that fills the device. Hidden files
            // are counted too, since a temporary file may have a name that begins with a dot.
            if (QDir(mount.path()).entryList(QDir::Files | QDir::Hidden).size() != 2)
                problems << "a temporary file was left: " +
                                QDir(mount.path()).entryList(QDir::Files | QDir::Hidden).join(' ');
            return problems;
        });
    if (r.Status == testmounts::NotPermitted)
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.Lines.join('\n'), QString());
}

// A folder of three runs; the listings of fresh indexes over it.
class RunIndexTest : public ::testing::Test {
protected:
    // Only the run files are written; there is no index until a first listing makes one.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const TTestRun& r : runs)
            ASSERT_TRUE(WriteTestRun(dir.path(), r));
    }
    QString IndexFile() const { return dir.filePath(RunIndexFileName); }

    // A listing by a fresh index, to its end.
    struct Listing {
        int summaries = 0;     // files read
        int readyAtOnce = 0;   // entries ready when Refresh returned
        int pendingAtOnce = 0; // files being read then
        bool damaged = false;
        QHash<QString, TRunEntry> entries;
    };
    // Uses a new TRunIndex each time, so what it knows without reading a run can only come from
    // the index file on disk. The folder and the live files are set before Refresh, which works
    // from them. Finished is connected before it too, because Refresh may emit it before returning
    // when there is nothing to read.
    Listing List(const QSet<QString>& live = {}) {
        Listing l;
        TRunIndex index;
        index.SetFolder(dir.path());
        index.SetLiveFiles(live);
        int finished = 0;
        QObject::connect(&index, &TRunIndex::Finished, [&] { ++finished; });
        index.Refresh();
        // Taken before any event is handled: entries present now came from the index, not from
        // reading run files.
        l.readyAtOnce = int(index.Entries().size());
        l.pendingAtOnce = index.Pending();
        EXPECT_TRUE(WaitUntil([&] { return finished == 1; }));
        l.summaries = index.SummariesMade();
        l.damaged = index.IndexDamaged();
        l.entries = index.Entries();
        // Checked after damaged indexes as well, so it is not where damage is told: that is
        // IndexDamaged.
        EXPECT_EQ(index.IndexProblem(), QString());
        return l;
    }
    QSet<QString> IndexedNames() const {
        QHash<QString, TRunEntry> read;
        EXPECT_TRUE(ReadRunIndex(IndexFile(), read));
        // Kept in a variable because begin and end must belong to the same list; two calls of
        // keys() would give two lists.
        const QList<QString> keys = read.keys();
        return QSet<QString>(keys.begin(), keys.end());
    }

    QTemporaryDir dir;
    // Chosen so that the runs differ in charge, temperature and outcome: 2 Ah with error 1, 0.5 Ah
    // with none, and 1 Ah with error 2.
    TTestRun runs[3] = {{"run-20261214-060000.csv", 3600, 2.0, 12.0, 300, 1},
                        {"run-20261214-073000.csv", 1800, 1.0, 12.0, 280, 0},
                        {"run-20261214-090000.csv", 7200, 0.5, 14.0, 320, 2}};
};

TEST_F(RunIndexTest, TheFirstListingReadsEachRunAsideAndTheNextOnlyTheIndex) {
    TRunIndex index;
    index.SetFolder(dir.path());
    QStringList ready;
    int finished = 0;
    QObject::connect(&index, &TRunIndex::RunReady, [&](const QString& n) { ready << n; });
    QObject::connect(&index, &TRunIndex::Finished, [&] { ++finished; });
    index.Refresh();
    // Nothing was read on this thread: the summaries come as events, one by one.
    EXPECT_TRUE(index.Entries().isEmpty());
    // No event has been handled yet, so all three files are still waiting, whatever the other
    // thread has done by now.
    EXPECT_EQ(index.Pending(), 3);
    EXPECT_EQ(index.ToRead(), 3);
    EXPECT_EQ(index.Files().size(), 3);
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    // The order in which summaries arrive is not part of the promise, so the names are sorted
    // before the comparison.
    ready.sort();
    EXPECT_EQ(ready, (QStringList{runs[0].Name, runs[1].Name, runs[2].Name}));
    EXPECT_EQ(index.SummariesMade(), 3);
    EXPECT_EQ(index.Entries().size(), 3);
    EXPECT_NEAR(index.Entries()[runs[0].Name].Summary.ChargeIn, 2, 1e-9);
    EXPECT_EQ(IndexedNames().size(), 3);
    // The bytes as the first listing left them, to show at the end that the second did not write.
    const QByteArray written = ReadAll(IndexFile());

    // All three entries are ready when Refresh returns and nothing is pending: a folder without
    // changes costs only the reading of the index.
    const Listing second = List();
    EXPECT_EQ(second.summaries, 0);
    EXPECT_EQ(second.readyAtOnce, 3);
    EXPECT_EQ(second.pendingAtOnce, 0);
    for (const TTestRun& r : runs) {
        const TRunSummary &a = index.Entries()[r.Name].Summary, &b = second.entries[r.Name].Summary;
        EXPECT_EQ(b.Start, a.Start);
        EXPECT_EQ(b.Duration, a.Duration);
        // Equal and not merely near: one figure was summed from the file's rows, the other has
        // gone through the index.
        EXPECT_EQ(b.ChargeIn, a.ChargeIn);
        EXPECT_EQ(b.EnergyIn, a.EnergyIn);
        EXPECT_EQ(b.TemperatureMax, a.TemperatureMax);
        EXPECT_EQ(b.Outcome, a.Outcome);
    }
    EXPECT_EQ(ReadAll(IndexFile()), written); // nothing changed, nothing written
}

TEST_F(RunIndexTest, AChangedRunIsReadAgainAndTheOthersComeFromTheIndex) {
    List();
    // Adds 1800 s to the 1800 s of the second run, so at 1 A it comes to 3600 s and 1 Ah.
    ASSERT_TRUE(ExtendTestRun(dir.path(), runs[1], 1800));
    Listing l = List();
    EXPECT_EQ(l.summaries, 1);
    EXPECT_EQ(l.readyAtOnce, 2);
    EXPECT_EQ(l.entries[runs[1].Name].Summary.Duration, 3600);
    EXPECT_NEAR(l.entries[runs[1].Name].Summary.ChargeIn, 1, 1e-9);
    EXPECT_EQ(l.entries[runs[1].Name].Size, QFileInfo(dir.filePath(runs[1].Name)).size());

    // A new run is read, a removed one leaves the listing and the index.
    const TTestRun added{"run-20261215-060000-2.csv", 600, 6.0, 12.0, 250, 1};
    ASSERT_TRUE(WriteTestRun(dir.path(), added));
    ASSERT_TRUE(QFile::remove(dir.filePath(runs[0].Name)));
    l = List();
    EXPECT_EQ(l.summaries, 1);
    EXPECT_EQ(l.entries.size(), 3);
    EXPECT_FALSE(l.entries.contains(runs[0].Name));
    EXPECT_NEAR(l.entries[added.Name].Summary.ChargeIn, 1, 1e-9);
    // The index follows the folder in both directions within one listing: the new run is in, the
    // removed one is out.
    EXPECT_EQ(IndexedNames(), (QSet<QString>{runs[1].Name, runs[2].Name, added.Name}));

    // Only a removal: nothing is read, the index forgets the run.
    ASSERT_TRUE(QFile::remove(dir.filePath(added.Name)));
    l = List();
    EXPECT_EQ(l.summaries, 0);
    // Writing the index cannot depend on having read something, or a removed run would stay in it
    // until another run changed.
    EXPECT_EQ(IndexedNames(), (QSet<QString>{runs[1].Name, runs[2].Name}));
}

// A run's alarms come from its events file, which is no run of its own; the index keeps their
// count and the first of them, and an events file that changed (a notice, an acknowledgement
// after the run ended) has its run read again.
TEST_F(RunIndexTest, EachRunCountsItsAlarmsAndTheIndexKeepsThem) {
    const QString events = dir.filePath(QString::fromUtf8(runs[0].Name) + ".events.csv");
    QByteArray rows = "time_s,local_time,charger,event,rule,value,text\n";
    // Each of the 23 steps writes a raised and a cleared row, and only the raised ones count as
    // alarms. Times go up by 10 s: i = 20 is 200 s, so 06:03:20. The text is quoted because it has
    // a comma inside.
    for (int i = 1; i <= 23; ++i)
        rows += QByteArray::number(i * 10) +
                ",2026-12-14T06:" + QByteArray::number(i * 10 / 60).rightJustified(2, '0') + ':' +
                QByteArray::number(i * 10 % 60).rightJustified(2, '0') +
                ",Charger 1,raised,temperature>250," + QByteArray::number(250 + i) +
                ",\"temperature " + QByteArray::number(250 + i) + " counts, above 250\"\n" +
                QByteArray::number(i * 10 + 5) + ",2026-12-14T06:00:00,Charger 1,cleared," +
                "temperature>250,240,back\n";
    ASSERT_TRUE(WriteAll(events, rows));
    Listing l = List();
    EXPECT_EQ(l.summaries, 3);
    ASSERT_EQ(l.entries.size(), 3);
    EXPECT_EQ(IndexedNames().size(), 3);
    // Refers into l, so the later listings go into a variable of their own and l is left as it is.
    const TRunEntry& e = l.entries[runs[0].Name];
    EXPECT_EQ(e.Alarms, 23);
    EXPECT_EQ(e.EventsSize, QFileInfo(events).size());
    // The list stops at RunAlarmsListed while Alarms keeps the full 23.
    ASSERT_EQ(int(e.ListedAlarms.size()), RunAlarmsListed);
    EXPECT_EQ(e.ListedAlarms[0].When, Local(2026, 12, 14, 6, 0, 10));
    EXPECT_EQ(e.ListedAlarms[0].Rule, "temperature>250");
    // Index 19 is the alarm of i = 20, hence 250 + 20 = 270 counts. The comma in the text shows
    // that the quotes were understood.
    EXPECT_EQ(e.ListedAlarms[19].Text, "temperature 270 counts, above 250");
    EXPECT_EQ(l.entries[runs[1].Name].Alarms, 0);
    EXPECT_TRUE(l.entries[runs[1].Name].ListedAlarms.empty());

    Listing again = List();
    EXPECT_EQ(again.summaries, 0);
    EXPECT_EQ(again.entries[runs[0].Name].Alarms, 23);
    EXPECT_EQ(again.entries[runs[0].Name].ListedAlarms, e.ListedAlarms);

    QFile more(events);
    ASSERT_TRUE(more.open(QIODevice::Append));
    // This row has no run time, only a clock time, and still counts as an alarm.
    more.write(",2026-12-14T07:10:00,Charger 1,raised,nodata>30,31,no data for 31 s\n");
    more.close();
    again = List();
    // The run file itself did not change; the different size or time of the events file is enough
    // to have the run read again.
    EXPECT_EQ(again.summaries, 1);
    EXPECT_EQ(again.entries[runs[0].Name].Alarms, 24);
    ASSERT_TRUE(QFile::remove(events));
    again = List();
    // Losing the events file is a change like any other. Without it the alarms go back to 0, and
    // the size kept is 0, which stands for no events file.
    EXPECT_EQ(again.summaries, 1);
    EXPECT_EQ(again.entries[runs[0].Name].Alarms, 0);
    EXPECT_EQ(again.entries[runs[0].Name].EventsSize, 0);
}

TEST_F(RunIndexTest, ADamagedIndexIsReadNoMoreAndMadeAgain) {
    List();
    const QByteArray good = ReadAll(IndexFile());
    // The letter in place of a digit goes into the duration of the first run, the only one of 3600
    // s, and leaves the rest of the index readable.
    const struct {
        const char* what;
        QByteArray bytes;
    } damages[] = {
        {"garbage", "garbage\n"},
        {"cut in half", good.left(good.size() / 2)},
        {"a digit changed into a letter", QByteArray(good).replace("\t3600\t", "\t36o0\t")},
        {"empty", ""},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(WriteAll(IndexFile(), d.bytes));
        const Listing l = List();
        EXPECT_TRUE(l.damaged);
        // Even with half of the index intact all three runs are read: a damaged index is not used
        // in part.
        EXPECT_EQ(l.summaries, 3);
        EXPECT_EQ(l.entries.size(), 3);
        EXPECT_EQ(IndexedNames().size(), 3);
        // The listing that found the damage also wrote a new index, so the next one reads no run
        // at all. Without that, damage would cost a full read each time.
        const Listing after = List();
        EXPECT_FALSE(after.damaged);
        EXPECT_EQ(after.summaries, 0);
    }
}

// One live run a charger, each charger's named by its tag.
TEST_F(RunIndexTest, TheLiveRunsAreNeitherReadNorIndexed) {
    // Begins in the same second as the third run, so only the tag in the name keeps the two apart.
    const TTestRun other{"run-Charger 2-20261214-090000.csv", 600, 1.0, 12.0, 250, 0};
    ASSERT_TRUE(WriteTestRun(dir.path(), other));
    // Four run files with two of them live leaves two to read. Their summaries would be out of
    // date as soon as they were made.
    const Listing l = List({runs[2].Name, other.Name});
    EXPECT_EQ(l.summaries, 2);
    EXPECT_FALSE(l.entries.contains(runs[2].Name));
    EXPECT_FALSE(l.entries.contains(other.Name));
    EXPECT_EQ(IndexedNames(), (QSet<QString>{runs[0].Name, runs[1].Name}));
    // Once one has ended it is read from its file like any other.
    EXPECT_EQ(List({runs[2].Name}).summaries, 1);
    // The run that ended is now in the index beside the others, and the one still live is not.
    EXPECT_EQ(IndexedNames(), (QSet<QString>{runs[0].Name, runs[1].Name, other.Name}));
    EXPECT_EQ(List().summaries, 1);
    EXPECT_EQ(IndexedNames().size(), 4);
}

// The original fault: a run of huge figures was indexed as "inf", which the next listing
// refused, so every listing read every run again.
TEST_F(RunIndexTest, ARunWhoseFiguresOverflowIsReadOnce) {
    QByteArray huge = QByteArray(SampleCsvHeader) + '\n';
    // The product of two values of 1e300 would be 1e600, beyond the largest double of about
    // 1.8e308, so the energy overflows. The sign changes from row to row, and sums of opposite
    // infinities are not even infinite but NaN.
    for (int t = 0; t <= 60; ++t)
        AppendSampleRow(huge, {double(t), 1e300, 300, t % 2 ? -1e300 : 1e300, 6, 0});
    const QString name = "run-20261215-060000.csv";
    ASSERT_TRUE(WriteAll(dir.filePath(name), huge));
    const Listing first = List();
    EXPECT_EQ(first.summaries, 4);
    ASSERT_TRUE(first.entries.contains(name));
    EXPECT_FALSE(std::isfinite(first.entries[name].Summary.EnergyIn));
    // The overflow spoils the figures it touches and nothing else: the 61 rows at times 0 to 60
    // are all counted.
    EXPECT_EQ(first.entries[name].Summary.Samples, 61);
    const Listing second = List();
    EXPECT_FALSE(second.damaged);
    EXPECT_EQ(second.summaries, 0);
    EXPECT_EQ(second.entries.size(), 4);
    // Read from the file the energy may be infinite or NaN; from the index it is always NaN,
    // because an empty field does not say which it was.
    EXPECT_TRUE(std::isnan(second.entries[name].Summary.EnergyIn));
}

// A run that went on in files of its own is one run, named by its first file, its summary that of
// its rows one after another; it is indexed once, and read again when one of its files comes or
// goes.
TEST_F(RunIndexTest, TheFilesOfOneRunAreOneRun) {
    const TTestRun whole{"run-20261215-060000.csv", 1200, 2.0, 12.0, 300, 3};
    const QByteArray header = SampleCsvHeader + QByteArray("\n");
    const QByteArray rows = TestRunRows(whole);
    // Gives the offset at which the row of time t begins. The newline in front keeps a match from
    // starting inside another number, and the 1 added steps over it. A time that is not there
    // gives -1 + 1 = 0, the start of the rows.
    const auto from = [&rows](int t) {
        return rows.indexOf("\n" + QByteArray::number(t) + ",") + 1;
    };
    const QString part1 = whole.Name, part2 = "run-20261215-060000-2.csv",
                  part3 = "run-20261215-060000-3.csv";
    // Rows 0 to 600, then 701 to 1200: those between were never written, a gap of 101 s.
    ASSERT_TRUE(WriteAll(dir.filePath(part1), header + rows.left(from(601))));
    // Each file has a header of its own, so joining the parts must skip the header of the second
    // rather than take it for a bad row.
    ASSERT_TRUE(WriteAll(dir.filePath(part2), header + rows.mid(from(701))));
    TRunIndex index;
    index.SetFolder(dir.path());
    int finished = 0;
    QObject::connect(&index, &TRunIndex::Finished, [&] { ++finished; });
    index.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    // Five run files are in the folder, but Files counts runs: the three of the fixture and this
    // one.
    EXPECT_EQ(index.Files().size(), 4);
    EXPECT_FALSE(index.Files().contains(part2));
    // RunOf leads from any part to the file the run is named by, and from that file to itself;
    // FilesOf goes the other way, with the parts in order.
    EXPECT_EQ(index.RunOf(part2), part1);
    EXPECT_EQ(index.RunOf(part1), part1);
    EXPECT_EQ(index.FilesOf(part1), (QStringList{part1, part2}));
    ASSERT_TRUE(index.Entries().contains(part1));
    const TRunEntry& e = index.Entries()[part1];
    EXPECT_EQ(e.Files(), (QStringList{part1, part2}));
    EXPECT_EQ(e.Size,
              QFileInfo(dir.filePath(part1)).size() + QFileInfo(dir.filePath(part2)).size());
    EXPECT_EQ(e.Summary.Duration, 1200);
    // Rows 0 to 600 are 601 samples and rows 701 to 1200 are 500, together 1101. The missing
    // stretch is one gap of 701 - 600 = 101 s.
    EXPECT_EQ(e.Summary.Samples, 1101);
    EXPECT_EQ(e.Summary.Gaps, 1);
    EXPECT_EQ(e.Summary.GapSeconds, 101);
    // Charge adds up over the 600 intervals of the first file and the 499 of the second. The gap
    // adds none, as the current in that time is not known: 2 * 1099 / 3600 is about 0.61 Ah.
    EXPECT_NEAR(e.Summary.ChargeIn, 2.0 * (600 + 499) / 3600, 1e-9);
    EXPECT_EQ(e.Summary.Outcome, 3);
    EXPECT_EQ(e.Summary.Start, Local(2026, 12, 15, 6, 0, 0));
    // Only the first file's name stands in the index. A record for the second part as well would
    // make two runs of one.
    EXPECT_EQ(IndexedNames(), (QSet<QString>{runs[0].Name, runs[1].Name, runs[2].Name, part1}));

    const Listing again = List();
    EXPECT_EQ(again.summaries, 0);
    EXPECT_EQ(again.entries[part1].Summary.Samples, 1101);

    // A third file of the run (the second cut short): the run is read again.
    ASSERT_TRUE(WriteAll(dir.filePath(part2), header + rows.mid(from(701), from(901) - from(701))));
    ASSERT_TRUE(WriteAll(dir.filePath(part3), header + rows.mid(from(901))));
    Listing third = List();
    // A run counts as one summary however many files it has. Both changes, a shorter second part
    // and a new third one, lead to a single read.
    EXPECT_EQ(third.summaries, 1);
    EXPECT_EQ(third.entries[part1].Files(), (QStringList{part1, part2, part3}));
    // The same rows cut at another place give the same count: 601 in the first file, 200 in the
    // second and 300 in the third.
    EXPECT_EQ(third.entries[part1].Summary.Samples, 1101);

    // Without its first file, the run is named by the next.
    ASSERT_TRUE(QFile::remove(dir.filePath(part1)));
    third = List();
    EXPECT_EQ(third.summaries, 1);
    EXPECT_FALSE(third.entries.contains(part1));
    ASSERT_TRUE(third.entries.contains(part2));
    // What is left are the 200 rows of the second file and the 300 of the third. The first of them
    // is at time 701 and not at 0, so the run is marked as joined on the way.
    EXPECT_EQ(third.entries[part2].Summary.Samples, 500);
    EXPECT_TRUE(third.entries[part2].Summary.Joined);
}

// A run's side files lie beside it under its name; an events file's name ends in ".csv" too, and
// is no run of its own.
TEST_F(RunIndexTest, TheSideFilesOfARunAreNoRuns) {
    const QString run = dir.filePath(runs[0].Name);
    ASSERT_TRUE(WriteAll(run + ".events.csv", "time_s,local_time,charger,event,rule,value,text\n"));
    ASSERT_TRUE(WriteAll(run + ".meta.json", "{\"battery\": \"LFP\"}"));
    const Listing l = List();
    EXPECT_EQ(l.entries.size(), 3);
    EXPECT_FALSE(l.entries.contains(runs[0].Name + QString(".events.csv")));
    // ListRunFiles leaves the side files out by itself, so other callers of it do not have to
    // filter them.
    EXPECT_EQ(ListRunFiles(dir.path()).size(), 3u);
}

// A run another program writes now (its mark has a live owner) is Running, whether read from its
// file or from the index; once the mark is let go it is not.
TEST_F(RunIndexTest, ARunThatAnotherProgramWritesIsRunning) {
    // Makes the index first, so that the next listing has no run file to read and still has to
    // find out who is writing.
    List();
    const QString mark = dir.filePath(runs[1].Name) + ".lock";
    {
        QLockFile held(mark);
        // Zero means that age alone does not make the lock stale, so a slow test cannot lose it.
        // This process plays the part of the other program.
        held.setStaleLockTime(0);
        ASSERT_TRUE(held.tryLock(0));
        Listing l = List();
        // Nothing is read and the run is still shown as Running: the mark is looked at in each
        // listing rather than taken from the index.
        EXPECT_EQ(l.summaries, 0);
        EXPECT_TRUE(l.entries[runs[1].Name].Summary.Running);
        EXPECT_EQ(l.entries[runs[1].Name].Summary.OutcomeText(), "Running");
        EXPECT_FALSE(l.entries[runs[0].Name].Summary.Running);
        ASSERT_TRUE(ExtendTestRun(dir.path(), runs[1], 60));
        l = List();
        EXPECT_EQ(l.summaries, 1);
        EXPECT_TRUE(l.entries[runs[1].Name].Summary.Running);
        // 1800 s and the 60 s just added. A run that another program writes is read and indexed as
        // far as it has come, unlike the live runs given by SetLiveFiles.
        EXPECT_EQ(l.entries[runs[1].Name].Summary.Duration, 1860);
    }
    // The lock was released when held went out of scope. That is no change to the run file, so the
    // summary comes from the index, and the Running seen before must not come back with it.
    const Listing l = List();
    EXPECT_EQ(l.summaries, 0);
    EXPECT_FALSE(l.entries[runs[1].Name].Summary.Running);
    EXPECT_EQ(l.entries[runs[1].Name].Summary.Duration, 1860);
}

TEST_F(RunIndexTest, AnIndexGoneInTheMiddleOfAListingKeepsWhatWasReady) {
    // Twelve more runs make 15 in all, enough that the index is likely to be destroyed while some
    // are still unread.
    for (int i = 0; i < 12; ++i) {
        const QByteArray name = "run-20261216-0600" + QByteArray::number(10 + i) + ".csv";
        ASSERT_TRUE(WriteTestRun(dir.path(), {name.constData(), 900, 1.0, 12.0, 250, 0}));
    }
    int ready = 0;
    {
        TRunIndex index;
        index.SetFolder(dir.path());
        QObject::connect(&index, &TRunIndex::RunReady, [&] { ++ready; });
        index.Refresh();
        // Waits for two summaries and then leaves the block, which destroys the index with its
        // listing under way.
        ASSERT_TRUE(WaitUntil([&] { return ready >= 2; }));
    }
    // The destructor has to write what was ready. Each run announced by RunReady must be in the
    // index and no other, as the reading thread may have finished summaries that were not yet
    // handed over.
    EXPECT_EQ(IndexedNames().size(), ready);
    const Listing l = List();
    // The next listing takes up where the last one stopped. The sum holds for any number ready, so
    // the test does not depend on the speed of the machine.
    EXPECT_EQ(l.summaries, 15 - ready);
    EXPECT_EQ(l.entries.size(), 15);
}

TEST_F(RunIndexTest, ARefreshDropsTheListingAtWorkAndAFolderWithoutRunsIsEmpty) {
    TRunIndex index;
    index.SetFolder(dir.path());
    int finished = 0;
    QObject::connect(&index, &TRunIndex::Finished, [&] { ++finished; });
    index.Refresh();
    // Asked again before the first listing could hand over anything. The second takes its place,
    // so Finished comes once, not twice.
    index.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    // Lets the event loop run on, so that a late event of the dropped listing would arrive and be
    // counted.
    RunEvents(50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(index.Entries().size(), 3);
    EXPECT_EQ(index.Pending(), 0);

    index.SetFolder(dir.filePath("none"));
    index.Refresh();
    // With no files to read, Finished is emitted inside Refresh, before any event is handled.
    // Whoever waits for it must connect first.
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(index.Entries().isEmpty());
    // Listing a folder that does not exist must not create it, not even to store an empty index.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none")));
}

} // namespace
