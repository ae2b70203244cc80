// chargetool record on a simulated charger, and on lines it cannot use.
#include "tools_support.h"

#include "link/Scale.h"
#include "link/decode.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using RecordTest = ToolTest;

const QByteArray Header = "time_s,voltage_V,current_A,temperature,state,error";

QList<QList<QByteArray>> rowsOf(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), Header);
    QList<QList<QByteArray>> rows;
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            rows << line.split(',');
    return rows;
}

// Every frame sent comes out as its row, in order, with the program's scaled values. The one loss
// the link allows by design: when a late read finds 100 characters or more waiting, the splitter
// takes them as one frame (decoded as the first) and the frames behind them are gone. A machine
// busy enough to delay the reader by six frame times shows that; a quiet one gives all 500.
TEST_F(RecordTest, EverySimulatedFrameBecomesItsRow) {
    Tool sim(registry());
    sim.start({"simulate", "--frames", "500", "--rate", "200", "--log", path("frames.log")});
    const QString device = sim.firstLine();
    ASSERT_FALSE(device.isEmpty()) << sim.err().constData();
    Tool rec(registry());
    rec.start({"record", device, "--count", "500"});
    ASSERT_TRUE(rec.finish(120000));
    ASSERT_TRUE(sim.finish());
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.err().contains("500 frames sent, 0 dropped")) << sim.err().constData();

    QFile log(path("frames.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QList<QByteArray> frames = log.readAll().split('\n');
    frames.removeAll(QByteArray());
    ASSERT_EQ(frames.size(), 500);
    QList<TChargeSample> sent;
    for (const QByteArray& line : frames) {
        double timeBase = 0;
        const QByteArray text = line.mid(line.indexOf(' ') + 2).chopped(1);
        sent << DecodeFrame(text.toStdString(), timeBase, 1.0);
    }
    const auto rows = rowsOf(rec.out());
    int next = 0, lost = 0;
    double lastTime = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 6);
        auto matches = [&](const TChargeSample& want) {
            return row[1].toDouble() == want.Voltage && row[2].toDouble() == want.Current &&
                   row[3].toDouble() == want.Temperature && row[4].toInt() == want.State &&
                   row[5].toInt() == want.Error;
        };
        int at = next;
        while (at < sent.size() && !matches(sent[at]))
            ++at;
        ASSERT_LT(at, sent.size()) << "row matches no frame after frame " << next;
        // A gap is the five or more frames cut off behind a 100-character frame.
        if (at != next) {
            EXPECT_GE(at - next, 5) << "frames " << next << " to " << at - 1 << " lost";
        }
        lost += at - next;
        const double time = row[0].toDouble();
        if (sent[at].State == 7 || sent[at].State == 8) {
            EXPECT_EQ(time, 0.0);
        } else {
            EXPECT_GE(time, lastTime);
        }
        lastTime = time;
        next = at + 1;
    }
    lost += int(sent.size()) - next;
    EXPECT_EQ(rows.size() + lost, 500);
    if (lost == 0) {
        EXPECT_EQ(rec.exitCode(), 0) << rec.err().constData();
    } else {
        std::printf("reader fell behind: %d frames lost to the splitter's size limit\n", lost);
    }
    EXPECT_TRUE(rec.err().startsWith("[Info] Com port was opened well.\n"))
        << rec.err().constData();
}

TEST_F(RecordTest, MissingDeviceFailsWithThePortError) {
    const ToolResult r = runTool({"record", path("no-such-device")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith("[Error] Unable to open com port (win error code: "))
        << r.err.constData();
}

// Bad frames become "[Error] " lines; the good ones still become rows; a lost line ends the run.
TEST_F(RecordTest, BadFramesAreReportedAndALostLineEndsTheRun) {
    Tool sim(registry());
    sim.start({"simulate", "--frames", "300", "--rate", "300", "--faults", "nonhex,short", "--seed",
               "4", "--log", path("frames.log")});
    const QString device = sim.firstLine();
    Tool rec(registry());
    rec.start({"record", device});
    ASSERT_TRUE(sim.finish());
    ASSERT_TRUE(rec.finish());
    EXPECT_EQ(rec.exitCode(), 1);
    const QByteArray err = rec.err();
    EXPECT_TRUE(err.contains("[Error] The string lenght less then index\n")) << err.constData();
    EXPECT_TRUE(err.contains("is not a valid integer value\n")) << err.constData();
    for (const QByteArray& line : err.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.startsWith("[Info] ") || line.startsWith("[Error] "))
            << line.constData();
    const auto rows = rowsOf(rec.out());
    EXPECT_GT(rows.size(), 100);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 6);
}

TEST_F(RecordTest, StopsOnSignalAndAfterItsTime) {
    Tool sim(registry());
    sim.start({"simulate", "--rate", "50"});
    const QString device = sim.firstLine();

    Tool timed(registry());
    timed.start({"record", device, "--seconds", "0.3"});
    ASSERT_TRUE(timed.finish());
    EXPECT_EQ(timed.exitCode(), 0) << timed.err().constData();
    EXPECT_TRUE(timed.out().startsWith(Header));

    Tool rec(registry());
    rec.start({"record", device, "--baud", "115200"});
    ASSERT_TRUE(waitFor([&] { return rec.pollOut().count('\n') >= 4; }));
    rec.terminate();
    ASSERT_TRUE(rec.finish());
    EXPECT_FALSE(rec.crashed());
    EXPECT_EQ(rec.exitCode(), 0);
    EXPECT_TRUE(rec.err().endsWith("[Info] Com port was closed\n")) << rec.err().constData();

    sim.terminate();
    ASSERT_TRUE(sim.finish());
    EXPECT_EQ(sim.exitCode(), 0);
}

} // namespace
