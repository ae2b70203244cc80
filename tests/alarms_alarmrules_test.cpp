// The rules' text: every rule read back to its stored form, bad parts named and the others kept.
#include "alarms/alarmrules.h"

#include <gtest/gtest.h>

namespace {

// Feeds rule texts to TAlarmRules::Parse and compares the rules, the problems and the text written
// back by Text(). The first test takes one good rule at a time, the second a single text that
// mixes good, bad, empty and repeated parts. Both rely on Parse returning the good rules and the
// complaints side by side.
TEST(AlarmRules, EveryRuleReadsBackToItsStoredForm) {
    const struct {
        const char* Text;
        TAlarmKind Kind;
        // Stays 0 for error and end, which are written without a number.
        double Limit;
        // Spaces and letter case are evened out and the number rewritten: " Voltage < 10.5 "
        // becomes "voltage<10.5", and -1e-3 becomes -0.001.
        const char* Stored;
    } Cases[] = {
        {"voltage>14.8", TAlarmKind::VoltageAbove, 14.8, "voltage>14.8"},
        {" Voltage < 10.5 ", TAlarmKind::VoltageBelow, 10.5, "voltage<10.5"},
        {"current>5", TAlarmKind::CurrentAbove, 5, "current>5"},
        {"temperature>330", TAlarmKind::TemperatureAbove, 330, "temperature>330"},
        {"temperature_C>45.5", TAlarmKind::CelsiusAbove, 45.5, "temperature_C>45.5"},
        {"error", TAlarmKind::Error, 0, "error"},
        {"END", TAlarmKind::End, 0, "end"},
        {"nodata>30", TAlarmKind::NoData, 30, "nodata>30"},
        {"lost>0", TAlarmKind::Lost, 0, "lost>0"},
        {"duration>14400", TAlarmKind::Duration, 14400, "duration>14400"},
        {"voltage>-1e-3", TAlarmKind::VoltageAbove, -1e-3, "voltage>-0.001"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        const TAlarmRules R = TAlarmRules::Parse(QString::fromUtf8(C.Text));
        EXPECT_TRUE(R.Problems.isEmpty()) << R.Problems.join(' ').toStdString();
        // Must stop here on a mismatch, since Rules[0] below needs an element.
        ASSERT_EQ(R.Rules.size(), 1u);
        EXPECT_EQ(R.Rules[0].Kind, C.Kind);
        EXPECT_EQ(R.Rules[0].Limit, C.Limit);
        EXPECT_EQ(R.Text(), QString::fromUtf8(C.Stored));
        EXPECT_EQ(TAlarmRules::Parse(R.Text()).Rules, R.Rules); // a stored text reads back
    }
}

TEST(AlarmRules, ABadRuleIsNamedAndTheOthersWork) {
    // Empty and blank parts between semicolons are skipped without a problem; 1e400 is beyond the
    // range of a double, so it is refused like inf.
    const TAlarmRules R = TAlarmRules::Parse(
        "temperature>330; volts>3 ;nodata>thirty;error>1;;current>-2;lost>inf;end;"
        "voltage>1e400;duration;  ;temperature>330;voltage=3;$(reboot)");
    EXPECT_EQ(R.Text(), "temperature>330;end"); // the same rule twice is one
    // Compared as a whole list, so the problems must come in the order of their parts in the text.
    EXPECT_EQ(
        R.Problems,
        (QStringList{
            "'volts>3': no such rule", "'nodata>thirty': its limit is no number the rule takes",
            "'error>1': no such rule", "'current>-2': its limit is no number the rule takes",
            "'lost>inf': its limit is no number the rule takes",
            "'voltage>1e400': its limit is no number the rule takes", "'duration': no such rule",
            "'voltage=3': not a rule (name, then > or < and a number)",
            "'$(reboot)': not a rule (name, then > or < and a number)"}));
    EXPECT_TRUE(TAlarmRules::Parse("").Rules.empty());
    EXPECT_TRUE(TAlarmRules::Parse("").Problems.isEmpty());
}

} // namespace
