// The texts of the main window's status bar, from plain values; the line settings as written;
// the frame rate over the last 10 s of the link's clock.
#include "serial/comtypes.h"
#include "station/statustext.h"
#include "testprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The five rows take each parity letter (N, E, O, M, S) once, all data bit counts from 5 to 8 and
// all three stop bit values, so a swapped mapping fails at least one row. One and a half stop bits
// are written with a point, as in "5O1.5".
TEST(StatusText, LineSettingsAreWrittenRateDataBitsParityStopBits) {
    struct {
        int32_t rate;
        TDataBits data;
        TParityBits parity;
        TStopBits stop;
        const char* text;
    } const cases[] = {
        {9600, dbEight, prNone, sbOneStopBit, "9600 8N1"},
        {19200, dbSeven, prEven, sbTwoStopBits, "19200 7E2"},
        {300, dbFive, prOdd, sbOne5StopBits, "300 5O1.5"},
        {115200, dbSix, prMark, sbOneStopBit, "115200 6M1"},
        {2400, dbEight, prSpace, sbTwoStopBits, "2400 8S2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineSettingsText(c.rate, c.data, c.parity, c.stop), c.text) << c.text;
}

TEST(StatusText, EachFieldInEachOfItsStates) {
    const QString dot = QString::fromUtf8("\u00B7");
    EXPECT_EQ(PortStatusText("/dev/ttyUSB0", "9600 8N1"), "/dev/ttyUSB0 " + dot + " 9600 8N1");
    // An empty port name is replaced by words, but the line settings still follow it.
    EXPECT_EQ(PortStatusText("", "9600 8N1"), "No port chosen " + dot + " 9600 8N1");

    // Every row gets this time, yet it may show only in the reconnecting texts.
    const QTime since(14, 2, 31);
    struct {
        TLinkState state;
        int64_t silentMs;
        const char* text;
    } const links[] = {
        {lsClosed, 0, "Closed"},
        {lsOpen, 0, "Open"},
        {lsOpen, SilenceShownAfterMs, "Open"}, // five seconds are no silence yet
        {lsOpen, SilenceShownAfterMs + 1, "No data for 5 s"},
        {lsOpen, 12999, "No data for 12 s"},
        {lsReconnecting, 0, "Reconnecting since 14:02:31"},
        {lsReconnecting, 60000, "Reconnecting since 14:02:31"},
        {lsLineLost, 60000, "Line lost"},
        {lsClosed, 60000, "Closed"},
    };
    // Silence counts only while the state is lsOpen: the rows with 60000 ms in other states keep
    // their plain text. The limit itself still reads "Open"; one millisecond more reads as
    // silence. Seconds are cut, not rounded, so 12999 ms gives 12 s.
    for (const auto& c : links)
        EXPECT_EQ(LinkStatusText(c.state, since, c.silentMs), c.text) << c.text;
    // Hours, minutes and seconds below ten keep their leading zero.
    EXPECT_EQ(LinkStatusText(lsReconnecting, QTime(9, 5, 7), 0), "Reconnecting since 09:05:07");

    EXPECT_EQ(FrameRateText(10, 1000), "10.0 frames/s");
    EXPECT_EQ(FrameRateText(3, 2000), "1.5 frames/s");
    EXPECT_EQ(FrameRateText(0, 1000), "0.0 frames/s");
    // The rate is frames * 1000 / ms to one decimal: 256000 / 1003 = 255.23, shown as 255.2.
    EXPECT_EQ(FrameRateText(256, 1003), "255.2 frames/s");
    // No time passed leaves nothing to divide by, so the text is empty rather than 0.0, which is
    // kept for a measured cycle without frames.
    EXPECT_EQ(FrameRateText(5, 0), ""); // no cycle measured

    // 3725.4 s is 1 h (3600), 2 min (120) and 5.4 s; the fraction is not shown, and the hours take
    // no leading zero. Only the file name of the path is told.
    EXPECT_EQ(RunStatusText("/home/u/runs/run-20261214-060037.csv", 3725.4),
              "Recording run-20261214-060037.csv " + dot + " 1:02:05");
    // Hours run on past a day: 90061 s is 25 * 3600 + 61, so a time of day that wraps at 24 would
    // not do here.
    EXPECT_EQ(RunStatusText("/home/u/runs/run-20261214-060037.csv", 90061),
              "Recording run-20261214-060037.csv " + dot + " 25:01:01");
    // The empty path alone means that no run is recorded; the 12 s given with it must not show.
    EXPECT_EQ(RunStatusText("", 12), "");

    EXPECT_EQ(ShownFileText("/home/u/runs/run-20261214-060037.csv"),
              "Showing run-20261214-060037.csv");
    EXPECT_EQ(ShownFileText(""), "");
    EXPECT_EQ(LinkStatusText(lsOpenFailed, since, 0), "Open failed");
}

// One display cycle fed to the rate: the frames since the last, the clock, and the text then
// (nullptr: not looked at).
struct TCycleStep {
    uint64_t frames;
    // A reading of the clock, not the length of the cycle; the length follows from the step
    // before.
    int64_t ms;
    // An empty text is a check too: it demands that no rate is shown.
    const char* text;
};

// Cycles every periodMs from 0, framesAt(k) frames in the k-th; from cycle checkedFrom on the
// rate reads text.
std::vector<TCycleStep> Cycles(int64_t periodMs, int count, int checkedFrom, const char* text,
                               const std::function<uint64_t(int)>& framesAt) {
    // The steps keep the pointer to the text, not a copy, so callers pass string literals.
    std::vector<TCycleStep> steps;
    for (int k = 0; k < count; ++k)
        steps.push_back({framesAt(k), k * periodMs, k >= checkedFrom ? text : nullptr});
    return steps;
}

// The window is 10 s, or the time since the first step while that is shorter. In the gap case 10
// frames are spread over 25 s: at 26000 ms the window holds 10 * 10 / 25 = 4 of them, giving 0.4;
// at 27000 ms it holds 3.6 plus the new one, 4.6 in all, giving 0.5.
TEST(FrameRate, IsTheFramesOfTheLastTenSecondsOfTheClock) {
    // Cycles 1 to 10 bring 5 frames, hence 0.5 over 10 s. The checks start at cycle 10, the first
    // at which a whole window has passed.
    const auto everyOther = [](int k) { return uint64_t(k % 2); };
    struct {
        const char* name;
        std::vector<TCycleStep> steps;
    } const cases[] = {
        // A frame every other cycle read 0.0 and 1.0 by turns when one cycle was the measure.
        {"steady 0.5 Hz", Cycles(1000, 40, 10, "0.5 frames/s", everyOther)},
        {"steady 0.5 Hz, the timer a little late",
         Cycles(1003, 40, 10, "0.5 frames/s", everyOther)},
        {"bursts of 5 every 5 s",
         Cycles(1000, 40, 10, "1.0 frames/s",
                [](int k) { return uint64_t(k > 0 && k % 5 == 0 ? 5 : 0); })},
        {"the first cycles: over the time there was",
         {{0, 0, ""},
          {2, 1000, "2.0 frames/s"},
          {1, 2000, "1.5 frames/s"},
          {3, 4000, "1.5 frames/s"},
          {0, 12000, "0.3 frames/s"}}},
        {"a burst leaves the window 10 s after it",
         {{0, 0, ""},
          {20, 1000, "20.0 frames/s"},
          {0, 5000, "4.0 frames/s"},
          {0, 10000, "2.0 frames/s"},
          {0, 11000, "0.0 frames/s"}}},
        // The cycle's frames spread over it: the part of it within the window counts.
        {"a gap longer than the window",
         {{0, 0, ""},
          {1, 1000, "1.0 frames/s"},
          {10, 26000, "0.4 frames/s"},
          {1, 27000, "0.5 frames/s"},
          {0, 40000, "0.0 frames/s"}}},
        {"a clock that does not move",
         {{3, 5000, ""},
          {2, 5000, ""},
          {4, 5000, ""},
          {0, 6000, "9.0 frames/s"},
          {1, 6000, "10.0 frames/s"}}},
        {"a clock that goes back starts again",
         {{0, 20000, ""}, {5, 21000, "5.0 frames/s"}, {1, 500, ""}, {1, 1500, "2.0 frames/s"}}},
    };
    for (const auto& c : cases) {
        // A new object for each case, as the rate carries its window from step to step.
        TFrameRate rate;
        for (const TCycleStep& step : c.steps) {
            // The text is read after the step is added, so it covers that step's frames as well.
            rate.Add(step.frames, step.ms);
            if (step.text) {
                EXPECT_EQ(rate.Text(), step.text) << c.name << " at " << step.ms << " ms";
            }
        }
    }
}

// Opening the port starts the count anew; a frozen clock keeps adding to one cycle.
TEST(FrameRate, RestartForgetsWhatCameBefore) {
    TFrameRate rate;
    rate.Restart(0, 0);
    for (int k = 1; k <= 10; ++k)
        rate.Add(10, k * 1000);
    // 100 frames in the 10 s since the restart at 0.
    EXPECT_EQ(rate.Text(), "10.0 frames/s");
    rate.Restart(0, 10500);
    // Right after a restart no time has passed, so there is no rate yet.
    EXPECT_EQ(rate.Text(), "");
    rate.Add(1, 12500);
    // One frame in the 2 s since 10500 ms; any of the earlier 100 left in the window would raise
    // this.
    EXPECT_EQ(rate.Text(), "0.5 frames/s");
    for (int k = 0; k < 100000; ++k)
        rate.Add(1, 12500);
    // 100001 frames over the same 2 s. None of the additions made while the clock stands still may
    // be dropped.
    EXPECT_EQ(rate.Text(), "50000.5 frames/s");
}

// The start time is fixed, so reconnecting chargers read "since 14:02:31" in the expected texts.
TChargerStatus Charger(const char* name, TLinkState state, int64_t silentMs = 0) {
    return {name,          "/dev/ttyUSB0 \u00B7 9600 8N1", state, QTime(14, 2, 31), silentMs,
            "0.5 frames/s"};
}

// Each list is told in two ways: all states in order, and one summary. In the summary a refused
// open, a reconnecting or a lost line goes before silence, and "(+n more)" counts the other
// chargers in trouble, silent ones included but closed ones not. Without trouble it tells how many
// are open.
TEST(StatusText, ABenchTellsEveryChargerOrTheWorst) {
    const QString dot = QString::fromUtf8(" \u00B7 ");
    struct {
        std::vector<TChargerStatus> chargers;
        const char* all;
        const char* worst;
    } const cases[] = {
        {{Charger("Charger 1", lsOpen), Charger("Rack B", lsOpen)},
         "Charger 1: Open|Rack B: Open",
         "2 of 2 chargers open"},
        // A charger the user closed is no fault: the bar does not cry wolf overnight.
        {{Charger("Charger 1", lsClosed), Charger("Charger 2", lsOpen),
          Charger("Charger 3", lsClosed)},
         "Charger 1: Closed|Charger 2: Open|Charger 3: Closed",
         "1 of 3 chargers open"},
        {{Charger("Charger 1", lsClosed), Charger("Charger 2", lsClosed)},
         "Charger 1: Closed|Charger 2: Closed",
         "0 of 2 chargers open"},
        {{Charger("Charger 1", lsOpen), Charger("Rack B", lsOpen, 12000),
          Charger("Charger 3", lsClosed)},
         "Charger 1: Open|Rack B: No data for 12 s|Charger 3: Closed",
         "Rack B: No data for 12 s"},
        // A line away is worse than silence; of equals the first is told, the rest counted.
        {{Charger("Charger 1", lsOpen, 12000), Charger("Charger 2", lsReconnecting),
          Charger("Charger 3", lsLineLost)},
         "Charger 1: No data for 12 s|Charger 2: Reconnecting since 14:02:31|Charger 3: Line lost",
         "Charger 2: Reconnecting since 14:02:31 (+2 more)"},
        {{Charger("Charger 1", lsLineLost), Charger("Charger 2", lsReconnecting)},
         "Charger 1: Line lost|Charger 2: Reconnecting since 14:02:31",
         "Charger 1: Line lost (+1 more)"},
        // A port whose open was refused is closed against the user's wish.
        {{Charger("Charger 1", lsClosed), Charger("Charger 2", lsOpenFailed),
          Charger("Charger 3", lsOpen, 6000)},
         "Charger 1: Closed|Charger 2: Open failed|Charger 3: No data for 6 s",
         "Charger 2: Open failed (+1 more)"},
        {{Charger("Charger 1", lsOpen, SilenceShownAfterMs), Charger("Charger 2", lsOpen)},
         "Charger 1: Open|Charger 2: Open",
         "2 of 2 chargers open"},
    };
    for (const auto& c : cases) {
        // The table writes "|" for the separator, which is put in here; no name or state in it may
        // therefore contain that sign.
        EXPECT_EQ(BenchStatesText(c.chargers), QString(c.all).replace("|", dot)) << c.all;
        EXPECT_EQ(WorstStateText(c.chargers), c.worst) << c.all;
    }
    // An empty bench has no first charger to fall back on and must still give a count.
    EXPECT_EQ(WorstStateText({}), "0 of 0 chargers open");

    std::vector<TChargerStatus> bench = {Charger("Charger 1", lsOpen),
                                         Charger("Rack B", lsOpen, 12000)};
    // The second charger gets its own port and rate, so a line that mixed up the chargers' fields
    // would show.
    bench[1].Port = "No port chosen" + dot + "19200 7E2";
    bench[1].Rate = "0.0 frames/s";
    // One line for each charger, with a line break between them but none after the last.
    EXPECT_EQ(BenchDetailsText(bench), "Charger 1: /dev/ttyUSB0" + dot + "9600 8N1" + dot + "Open" +
                                           dot + "0.5 frames/s\nRack B: No port chosen" + dot +
                                           "19200 7E2" + dot + "No data for 12 s" + dot +
                                           "0.0 frames/s");
}

// Bytes the line's driver lost follow the rate, in the rate field and in a charger's line.
TEST(StatusText, BytesLostFollowTheRate) {
    const QString dot = QString::fromUtf8(" \u00B7 ");
    const struct {
        const char* rate;
        uint64_t lost;
        const char* text;
    } cases[] = {
        {"9.8 frames/s", 0, "9.8 frames/s"},
        {"9.8 frames/s", 1, "9.8 frames/s|1 byte lost"},
        {"9.8 frames/s", 37, "9.8 frames/s|37 bytes lost"},
        {"", 5000000000u, "5000000000 bytes lost"}, // no rate measured yet
        {"", 0, ""},
    };
    // One byte takes the singular, and zero adds nothing. With no rate the loss stands alone,
    // without a leading separator. 5000000000 is beyond 32 bits, so a narrower counter would fail.
    for (const auto& c : cases)
        EXPECT_EQ(LineRateText(c.rate, c.lost), QString(c.text).replace("|", dot)) << c.text;
    EXPECT_EQ(BytesLostText(0), "");

    // The silence is not set here, so the expected "Open" also relies on its default being within
    // the limit.
    TChargerStatus rackB;
    rackB.Name = "Rack B";
    rackB.Port = "/dev/ttyUSB1" + dot + "9600 8N1";
    rackB.State = lsOpen;
    rackB.Rate = "1600.0 frames/s";
    rackB.BytesLost = 37;
    EXPECT_EQ(BenchDetailsText({rackB}), "Rack B: /dev/ttyUSB1" + dot + "9600 8N1" + dot + "Open" +
                                             dot + "1600.0 frames/s" + dot + "37 bytes lost");
}

} // namespace
