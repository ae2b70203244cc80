// Frame fields and decoding of frame texts into samples.
#include "link/Scale.h"
#include "link/decode.h"

#include <gtest/gtest.h>

#include <time.h>

#include <random>
#include <string>

namespace {

// Checks how a frame text of hex digits becomes a TChargeSample. DecodeFrame takes the text, a
// time base it may change and a clock reading, both in days, and is held to exact values, error
// texts and agreement with FrameField, which reads single fields. The DecodeFrame tests share this
// fixture because decoding goes through the global scales, which must exist before the first
// frame. FrameField and LinkClock are tested without it.
class Decode : public ::testing::Test {
protected:
    void SetUp() override { CreateScales(); }
};

struct GoodCase {
    const char* Text;
    int32_t State, Error;
    double Voltage, Current, Temperature;
};

TEST_F(Decode, FramesGiveTheExactValues) {
    // Two hex digits make a byte: byte 0 is the state, 1 the error, 2-3 the voltage, 4-5 the
    // current, 6-7 the temperature. Voltage and current are signed, so FF9C is -100 and gives
    // -0.118, while temperature is unsigned, so 8000 stays 32768. Digits past the sixteenth are
    // ignored.
    const GoodCase Cases[] = {
        {"01020400FF9C0123", 1, 2, 3.0766666666666667, -0.11809593023255813, 291},
        {"01020400ff9c0123", 1, 2, 3.0766666666666667, -0.11809593023255813, 291},
        {"0000FFFFFFFFFFFF", 0, 0, -0.0030045572916666667, -0.0011809593023255813, 65535},
        {"FF0380007FFF8000", 255, 3, -98.45333333333333, 38.696493459302324, 32768},
        {"01020400FF9C0123EEEE", 1, 2, 3.0766666666666667, -0.11809593023255813, 291},
        {"0600000000000000", 6, 0, 0, 0, 0},
    };
    for (const GoodCase& C : Cases) {
        double TimeBase = 10.0;
        const TChargeSample S = DecodeFrame(C.Text, TimeBase, 10.5);
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(S.State, C.State);
        EXPECT_EQ(S.Error, C.Error);
        EXPECT_EQ(S.Voltage, C.Voltage);
        EXPECT_EQ(S.Current, C.Current);
        EXPECT_EQ(S.Temperature, C.Temperature);
        // Base and clock are half a day apart, which is 43200 seconds.
        EXPECT_EQ(S.Time, 0.5 * 86400);
        // None of these states (0, 1, 6 and 255) may move the base.
        EXPECT_EQ(TimeBase, 10.0);
    }
}

TEST_F(Decode, States7And8RestartTheTimeAxis) {
    const std::string Reset = std::string("08") + "00000000000000000000";
    for (const std::string& Text : {Reset, std::string("0700000000000000")}) {
        double TimeBase = 1.0;
        const TChargeSample S = DecodeFrame(Text, TimeBase, 3.25);
        // The clock reading becomes the new base, so the frame that causes the restart lies at
        // time 0 itself.
        EXPECT_EQ(TimeBase, 3.25);
        EXPECT_EQ(S.Time, 0.0);
        EXPECT_EQ(S.State, Text[1] - '0');
        EXPECT_EQ(S.Voltage, 0.0);
        EXPECT_EQ(S.Current, 0.0);
        EXPECT_EQ(S.Temperature, 0.0);
        EXPECT_EQ(S.Error, 0);
    }
    // The clock reading may lie before the time base: the time is its distance.
    double TimeBase = 2.0;
    EXPECT_EQ(DecodeFrame("0100000000000000", TimeBase, 1.5).Time, 0.5 * 86400);
}

TEST_F(Decode, BadFramesRaiseTheirTexts) {
    using namespace std::string_literals;
    const struct {
        // A std::string keeps the case with an embedded NUL at its full length. Some literals are
        // split because an escape would otherwise swallow the digits that follow it.
        std::string Text;
        const char* Message;
    } Cases[] = {
        {"", "The string lenght less then index"},
        {"0", "The string lenght less then index"},
        {"01020400FF9C01", "The string lenght less then index"},
        {"0102040", "The string lenght less then index"},
        {"0G020400FF9C0123", "'$0G' is not a valid integer value"},
        {"01020400FF9X0123", "'$FF9X' is not a valid integer value"},
        {"01020 00FF9C0123", "'$0 00' is not a valid integer value"},
        {"010204+0FF9C0123", "'$04+0' is not a valid integer value"},
        {"0102040-FF9C0123", "'$040-' is not a valid integer value"},
        {"01X20400FF9C0123", "'$X2' is not a valid integer value"},
        // Line bytes are shown printable: no NUL cuts the text, no control byte reaches a screen.
        {"0\0"s
         "020400FF9C0123",
         "'$0\\x00' is not a valid integer value"},
        {"\x1b[2J0400FF9C0123", "'$\\x1B[' is not a valid integer value"},
        {"0102\r\n00FF9C0123", "'$\\x0D\\x0A00' is not a valid integer value"},
        {"\xC3\xA9"
         "020400FF9C0123",
         "'$\\xC3\\xA9' is not a valid integer value"},
        {"\\x020400FF9C0123", "'$\\x5Cx' is not a valid integer value"},
        {"\x7F"
         "1020400FF9C0123",
         "'$\\x7F1' is not a valid integer value"},
    };
    for (const auto& C : Cases) {
        double TimeBase = 1.0;
        try {
            DecodeFrame(C.Text, TimeBase, 2.0);
            // Reached when no exception came; without it a wrongly accepted frame would pass
            // unnoticed.
            ADD_FAILURE() << "decoded " << C.Message;
        } catch (const ELinkError& Error) {
            EXPECT_STREQ(Error.what(), C.Message);
        }
    }
}

TEST_F(Decode, TimeBaseChangeStaysWhenTheFrameFails) {
    double TimeBase = 1.0;
    // State 8 is read and moves the base to 5.0 before the current field, which ends at the
    // twelfth character, runs past the eight given.
    EXPECT_THROW(DecodeFrame("08000000", TimeBase, 5.0), ELinkError);
    EXPECT_EQ(TimeBase, 5.0);
}

// Decoding agrees with reading the fields one by one, in the decoding order, on random texts.
TEST_F(Decode, AgreesWithTheFieldsOnRandomTexts) {
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 Random(3);
    const std::string Digits = "0123456789ABCDEFabcdef";
    for (int Round = 0; Round < 20000; ++Round) {
        // Lengths run from 0 to 21 around the sixteen digits a frame needs; about one character in
        // fifty is then drawn from all byte values.
        std::string Text(Random() % 22, '0');
        for (char& C : Text)
            C = Random() % 50 ? Digits[Random() % Digits.size()] : char(Random() % 256);
        std::string Expected, Got;
        TChargeSample Want{};
        try {
            // The order decides which message wins when several fields are bad: if voltage and
            // error are both unreadable, the voltage text is expected.
            Want.State = FrameField(Text, 0, 0);
            // The cast restores the sign: FF9C is read as 65436 and becomes -100.
            Want.Current = CurrentScale->Apply(int16_t(FrameField(Text, 4, 5)));
            Want.Voltage = VoltageScale->Apply(int16_t(FrameField(Text, 2, 3)));
            Want.Temperature = FrameField(Text, 6, 7);
            Want.Error = FrameField(Text, 1, 1);
        } catch (const ELinkError& Error) {
            Expected = Error.what();
        }
        double TimeBase = 0;
        try {
            const TChargeSample S = DecodeFrame(Text, TimeBase, 0);
            // Expected is empty when the field reads succeeded, so a decode that succeeds where
            // they failed stops here, and the reverse stops in the catch below.
            ASSERT_TRUE(Expected.empty()) << Text;
            ASSERT_EQ(std::vector<double>(
                          {double(S.State), double(S.Error), S.Voltage, S.Current, S.Temperature}),
                      std::vector<double>({double(Want.State), double(Want.Error), Want.Voltage,
                                           Want.Current, Want.Temperature}))
                << Text;
        } catch (const ELinkError& Error) {
            ASSERT_EQ(Error.what(), Expected) << Text;
        }
    }
}

// The two indexes are the first and last byte, both included and counted from 0.
TEST(FrameField, ReadsBigEndianBytes) {
    EXPECT_EQ(FrameField("0A0b0C0d", 0, 0), 10);
    EXPECT_EQ(FrameField("0A0b0C0d", 1, 2), 0x0B0C);
    EXPECT_EQ(FrameField("0A0b0C0d", 0, 3), 0x0A0B0C0D);
    // Four bytes fill the 32-bit result, so the top bit becomes the sign.
    EXPECT_EQ(FrameField("FFFFFFFF", 0, 3), -1);
    // Seven digits hold three whole bytes: byte 2 is readable, byte 3 lacks its second digit.
    EXPECT_EQ(FrameField("0A0b0C0", 2, 2), 0x0C);
    EXPECT_THROW(FrameField("0A0b0C0", 3, 3), ELinkError);
    EXPECT_THROW(FrameField("0A0b0C0d", -1, 0), ELinkError);
    EXPECT_THROW(FrameField("0A0b0C0d00", 0, 4), ELinkError); // more than 32 bits
}

} // namespace

#ifdef CLOCK_BOOTTIME
// The link's clock counts suspended time: it reads CLOCK_BOOTTIME, not the monotonic clock that
// stops while the machine sleeps (on a machine that has slept, the two differ).
TEST(LinkClockTest, ReadsTheClockThatCountsThroughASuspend) {
    const auto Us = [](clockid_t Clock) {
        timespec T{};
        clock_gettime(Clock, &T);
        return int64_t(T.tv_sec) * 1000000 + T.tv_nsec / 1000;
    };
    // Two readings of the same clock bracket LinkClock, so the check holds however long the calls
    // take.
    const int64_t Before = Us(CLOCK_BOOTTIME);
    const double Clock = LinkClock() * 86400e6;
    const int64_t After = Us(CLOCK_BOOTTIME);
    // The half microsecond absorbs rounding from the conversion out of days.
    EXPECT_GE(Clock, double(Before) - 0.5);
    EXPECT_LE(Clock, double(After) + 0.5);
}
#endif
