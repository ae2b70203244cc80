// chargetool convert run as a process on real files: a run to a wide CSV and a BDF (stdout or a
// file with its side file), a BDF back to a run, the spreadsheet's limit warned of, bad input
// with its message and status.
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// It must stay above charge, which is built from it: globals of one file are initialized in the
// order they are declared.
const QByteArray header = "time_s,voltage_V,current_A,temperature,state,error\n";
// Five samples that differ where the conversions do: the first has state 7, the fourth a negative
// current and error 3, and the last has state 8 with its time back at 0.
const QByteArray charge = header + "0,12.2,0,290,7,0\n0.5,12.3,4.5,291,6,0\n1,12.4,4.4,292,6,0\n"
                                   "1.5,12.5,-1,293,6,3\n0,13.2,0,300,8,0\n";

class ConvertTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
        // run being there.
        ASSERT_TRUE(write(run, charge));
    }
    bool write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        // True only if every byte was taken; f closes as it goes out of scope, which flushes the
        // file before the tool is started on it.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QByteArray read(const QString& file) {
        QFile f(file);
        // A file that cannot be opened reads as empty, so a missing output shows up as a failed
        // comparison or line count.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Set while the fixture is constructed, which works because the base class and its folder are
    // built first. The name matters: its 060000 is the 06:00:00.000 expected as local_time of the
    // sample at 0.
    QString run = path("run-20261214-060000.csv");
};

// The steps build on each other: the BDF written in the middle is the input of the conversions
// back to a run.
TEST_F(ConvertTest, ARunToAWideCsvAndABdfAndBack) {
    ToolResult r = runTool({"convert", run, "--to", "wide"}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("time_s,local_time,voltage_V,current_A,temperature_counts,state,"
                                 "state_name,error,error_name\n0,2026-12-14 06:00:00.000,12.2,0,"
                                 "290,7,Just powered,0,No error\n"))
        << r.out.constData();
    // The header and all five samples: the wide form keeps the row of state 8.
    EXPECT_EQ(r.out.count('\n'), 6);

    r = runTool(
        {"convert", run, "--to", "wide", "--from", "0.5", "--to-time", "1", "-o", path("span.csv")},
        registry());
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
    // Both ends of the span count: the header and the samples at 0.5 and 1. The last sample, at 0
    // again, stays out.
    EXPECT_EQ(read(path("span.csv")).count('\n'), 3);

    r = runTool({"convert", run, "--to", "bdf", "-o", path("run.bdf.csv")}, registry());
    EXPECT_EQ(r.status, 0) << r.err.constData();
    const QByteArray bdf = read(path("run.bdf.csv"));
    EXPECT_TRUE(bdf.startsWith("Test Time / s,Voltage / V,Current / A,Unix Time / s,"
                               "Cycle Count / 1,Step Count / 1,"))
        << bdf.constData();
    EXPECT_EQ(bdf.count('\n'), 5); // no Sleep row
    // The side file is named after the output with .meta.json added, and its source is the file
    // name without the folder.
    EXPECT_EQ(QJsonDocument::fromJson(read(path("run.bdf.csv.meta.json")))
                  .object()
                  .value("source")
                  .toString(),
              "run-20261214-060000.csv");

    r = runTool({"convert", path("run.bdf.csv"), "--to", "run"}, registry());
    EXPECT_EQ(r.status, 0) << r.err.constData();
    // Not all survives the round trip: temperature and error come back as 0 and the first state,
    // 7, as 6. The values do survive: 12.199999999999999 is 12.2 at 17 significant digits, which
    // read back as the same double.
    EXPECT_EQ(r.out, header + "0,12.199999999999999,0,0,6,0\n0.5,12.300000000000001,4.5,0,6,0\n"
                              "1,12.4,4.4000000000000004,0,6,0\n1.5,12.5,-1,0,6,0\n");
    r = runTool({"convert", path("run.bdf.csv"), "--to", "run", "-o", path("back.csv")},
                registry());
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(read(path("back.csv")).count('\n'), 5);
}

// More samples than a spreadsheet opens: written all the same, with the --every that fits.
TEST_F(ConvertTest, PastASpreadsheetsRowsAWarningNamesTheEveryThatFits) {
    QByteArray big = header;
    // A row is at most 23 bytes, 7 digits and 16 more, so 24 for each also leaves room for the
    // header and the array never has to grow.
    big.reserve(1100000 * 24);
    for (int i = 0; i < 1100000; ++i)
        big += QByteArray::number(i) + ",12.5,1,300,6,0\n";
    ASSERT_TRUE(write(path("big.csv"), big));
    ToolResult r = runTool({"convert", path("big.csv"), "--to", "wide"}, registry(), "/dev/null");
    EXPECT_EQ(r.status, 0);
    // Every second row leaves 550000, under the limit of 1048575, so 2 is the smallest step that
    // fits. It is a warning only: the status stays 0.
    EXPECT_EQ(r.err, "chargetool convert: warning: 1100000 rows, more than a spreadsheet opens "
                     "(1048575); --every 2 keeps them within\n");
    r = runTool({"convert", path("big.csv"), "--to", "wide", "--every", "2"}, registry(),
                "/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
}

TEST_F(ConvertTest, BadInputIsNamedWithStatus1) {
    ASSERT_TRUE(write(path("bad.csv"), header + "1,2,3,4,6,0\nnot a row\n"));
    ASSERT_TRUE(write(path("bad.bdf.csv"), "Test Time / s,Voltage / V\n1,2\n"));
    // An output that already exists, named by a case whose input is bad; its content is compared
    // after the loop.
    ASSERT_TRUE(write(path("old.csv"), "old\n"));
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"convert", path("gone.csv"), "--to", "wide"}, "Cannot open file"},
        {{"convert", path("bad.csv"), "--to", "bdf"}, "Line 3 of"},
        {{"convert", run, "--to", "wide", "-o", dir.path()}, "Cannot create file"},
        {{"convert", run, "--to", "wide", "-o", run}, "It is the file being read"},
        {{"convert", path("bad.bdf.csv"), "--to", "run"}, "it has no column \"Current / A\""},
        {{"convert", path("bad.bdf.csv"), "--to", "run", "-o", path("old.csv")},
         "it has no column \"Current / A\""},
        {{"convert", path("gone.bdf.csv"), "--to", "run"}, "Cannot open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolResult r = runTool(c.args, registry());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.startsWith("chargetool convert: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message.toUtf8())) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    }
    EXPECT_EQ(read(path("old.csv")), "old\n"); // a failed conversion leaves the old file
}

} // namespace
