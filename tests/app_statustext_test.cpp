// The texts of the main window's status bar, from plain values; the line settings as written.
#include "app/statustext.h"
#include "serial/comtypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Between them the rows use data bits 5 to 8, all five parity letters and the three stop lengths,
// so two swapped letters or a stop length written as a whole number fails a row. One and a half
// stop bits are written 1.5, as in 5O1.5.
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
    EXPECT_EQ(PortStatusText("", "9600 8N1"), "No port chosen " + dot + " 9600 8N1");

    const QTime since(14, 2, 31);
    // Silence counts only while the state is lsOpen, and only past the limit: at
    // SilenceShownAfterMs the text is still Open, one millisecond later it names 5 s. Whole
    // seconds are cut, not rounded, so 12999 ms reads 12 s. The other states ignore silentMs.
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
    for (const auto& c : links)
        EXPECT_EQ(LinkStatusText(c.state, since, c.silentMs), c.text) << c.text;
    // Hours, minutes and seconds keep two digits each, so 9:05:07 gets its leading zero.
    EXPECT_EQ(LinkStatusText(lsReconnecting, QTime(9, 5, 7), 0), "Reconnecting since 09:05:07");

    EXPECT_EQ(FrameRateText(10, 1000), "10.0 frames/s");
    EXPECT_EQ(FrameRateText(3, 2000), "1.5 frames/s");
    EXPECT_EQ(FrameRateText(0, 1000), "0.0 frames/s");
    // The rate is frames times 1000 over milliseconds: 256000 / 1003 = 255.23, shown with one
    // decimal.
    EXPECT_EQ(FrameRateText(256, 1003), "255.2 frames/s");
    EXPECT_EQ(FrameRateText(5, 0), ""); // no cycle measured

    // 3725.4 s is 1 h 2 min 5.4 s; the fraction is dropped. Hours have no leading zero and do not
    // wrap into days, so 90061 s reads 25:01:01.
    EXPECT_EQ(RunStatusText("/home/u/runs/run-20261214-060037.csv", 3725.4),
              "Recording run-20261214-060037.csv " + dot + " 1:02:05");
    EXPECT_EQ(RunStatusText("/home/u/runs/run-20261214-060037.csv", 90061),
              "Recording run-20261214-060037.csv " + dot + " 25:01:01");
    EXPECT_EQ(RunStatusText("", 12), "");

    EXPECT_EQ(ShownFileText("/home/u/runs/run-20261214-060037.csv"),
              "Showing run-20261214-060037.csv");
    EXPECT_EQ(ShownFileText(""), "");
}

} // namespace
