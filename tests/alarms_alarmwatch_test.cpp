// When alarms are raised and cleared: two samples in a row past the limit raise, two past the
// margin clear, the line's rules on time, the end of a charge a notice, acknowledging.
#include "alarms/alarmwatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TChargeSample At(double Voltage, double Current = 1, double Temperature = 300, int Error = 0,
                 double Time = 10) {
    return {Time, Voltage, Temperature, Current, 6, Error};
}

QDateTime When(int Second) {
    return QDateTime(QDate(2026, 12, 14), QTime(2, 14, 0)).addSecs(Second);
}

// The events as letters: R raised, C cleared, N noticed, A acknowledged.
std::string Letters(const std::vector<TAlarmEvent>& Events) {
    std::string Out;
    for (const TAlarmEvent& E : Events)
        Out += "RCNA"[E.What];
    return Out;
}

TAlarmWatch Watching(const char* Rules) {
    TAlarmWatch W;
    W.SetRules(TAlarmRules::Parse(Rules).Rules);
    return W;
}

TEST(AlarmWatch, TwoSamplesPastTheLimitRaiseAndTwoPastTheMarginClear) {
    const struct {
        const char* Rule;
        std::vector<TChargeSample> Samples;
        std::string Events; // after each sample: '.' nothing, else the letters
    } Cases[] = {
        // One sample over the limit is noise; two in a row raise. Back under the limit but
        // within 1% (14.80 .. 14.652) is no clearing; two below the margin clear.
        {"voltage>14.8",
         {At(14.9), At(14.7), At(14.9), At(14.95), At(14.7), At(14.66), At(14.6), At(14.61)},
         "...R...C"},
        {"voltage<10", {At(9.9), At(9.8), At(10.05), At(10.2), At(10.3)}, ".R..C"},
        {"current>5", {At(12, -5.5), At(12, 5.2), At(12, 4.9), At(12, 4.9)}, ".R.C"},
        {"temperature>330",
         {At(12, 1, 331), At(12, 1, 340), At(12, 1, 326), At(12, 1, 320)},
         ".R.C"},
        {"error",
         {At(12, 1, 300, 1), At(12, 1, 300, 2), At(12, 1, 300, 3), At(12, 1, 300, 0)},
         ".R.C"},
        {"duration>100",
         {At(12, 1, 300, 0, 99), At(12, 1, 300, 0, 101), At(12, 1, 300, 0, 102),
          At(12, 1, 300, 0, 103), At(12, 1, 300, 0, 1), At(12, 1, 300, 0, 2)},
         "..R..C"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Rule);
        TAlarmWatch W = Watching(C.Rule);
        std::string Seen;
        int Second = 0;
        for (const TChargeSample& S : C.Samples) {
            W.Sample(S, When(Second++));
            const std::string Now = Letters(W.TakeEvents());
            Seen += Now.empty() ? "." : Now;
        }
        EXPECT_EQ(Seen, C.Events);
    }
}

TEST(AlarmWatch, AnActiveAlarmSaysSinceWhenAndItsWorstReading) {
    TAlarmWatch W = Watching("temperature>330");
    W.Sample(At(12, 1, 335), When(0));
    W.Sample(At(12, 1, 341), When(1));
    W.Sample(At(12, 1, 350), When(2));
    ASSERT_EQ(W.Active().size(), 1u);
    EXPECT_EQ(W.Active()[0].Since, When(1));
    EXPECT_EQ(W.Active()[0].Value, 350);
    EXPECT_TRUE(W.Unacknowledged());
    EXPECT_EQ(AlarmText(W.Active()[0].Rule, 341), "temperature 341 counts above 330");
    W.Acknowledge(When(3));
    EXPECT_FALSE(W.Unacknowledged());
    EXPECT_EQ(W.Active().size(), 1u); // seen, and still there until it clears
    EXPECT_EQ(Letters(W.TakeEvents()), "RA");
}

TEST(AlarmWatch, DegreesOnlyFromACalibratedCharger) {
    TAlarmWatch W = Watching("temperature_C>40");
    for (int I = 0; I < 3; ++I)
        W.Sample(At(12, 1, 1000), When(I));
    EXPECT_TRUE(W.TakeEvents().empty()); // no calibration: no degrees
    TTemperatureCalibration Linear;
    Linear.Kind = TCalibrationKind::Linear;
    Linear.Gain = 0.1;
    W.SetCalibration(Linear);
    W.Sample(At(12, 1, 500), When(4)); // 50 degrees
    W.Sample(At(12, 1, 500), When(5));
    const std::vector<TAlarmEvent> Events = W.TakeEvents();
    ASSERT_EQ(Letters(Events), "R");
    EXPECT_EQ(AlarmText(Events[0].Rule, Events[0].Value),
              QString::fromUtf8("temperature 50 \u00B0C above 40"));
}

TEST(AlarmWatch, TheLinesRulesGoByTheTimeItIsAway) {
    TAlarmWatch W = Watching("nodata>30;lost>10");
    W.Line(29, 0, When(0));
    EXPECT_TRUE(W.TakeEvents().empty());
    W.Line(31, 0, When(1));
    const std::vector<TAlarmEvent> Raised = W.TakeEvents();
    ASSERT_EQ(Letters(Raised), "R");
    EXPECT_EQ(AlarmText(Raised[0].Rule, Raised[0].Value), "no data for 31 s");
    W.Line(0, 12, When(2)); // lost: no data counts no more, the line's away
    EXPECT_EQ(Letters(W.TakeEvents()), "CR");
    W.Line(0, 0, When(3)); // back
    EXPECT_EQ(Letters(W.TakeEvents()), "C");
    EXPECT_TRUE(W.Active().empty());
}

TEST(AlarmWatch, TheEndOfAChargeIsANoticeUntilSeen) {
    TAlarmWatch W = Watching("end;voltage>14");
    TRunSummary Run;
    Run.Samples = 10;
    Run.Outcome = 3;
    Run.Duration = 3600;
    W.RunEnded(Run, When(0));
    const std::vector<TAlarmEvent> Events = W.TakeEvents();
    ASSERT_EQ(Letters(Events), "N");
    EXPECT_EQ(AlarmText(Events[0].Rule, Events[0].Value, Events[0].Outcome),
              "charge ended: Charge completed well");
    ASSERT_EQ(W.Active().size(), 1u);
    EXPECT_FALSE(W.Unacknowledged()); // a notice rings no alarm
    W.Acknowledge(When(1));
    EXPECT_TRUE(W.Active().empty());

    // Charges that end one after another while nobody looks: one notice, the latest, counting
    // those before it; every one an event.
    for (int K = 0; K < 3; ++K)
        W.RunEnded(Run, When(2 + K));
    EXPECT_EQ(Letters(W.TakeEvents()), "ANNN"); // the acknowledgement, then the notices
    ASSERT_EQ(W.Active().size(), 1u);
    EXPECT_EQ(W.Active()[0].Earlier, 2);
    EXPECT_EQ(W.Active()[0].Since, When(4));
}

TEST(AlarmWatch, TheResetFrameIsNoReadingAndRulesThatStayKeepTheirState) {
    TAlarmWatch W = Watching("voltage<10");
    TChargeSample Reset = At(0);
    Reset.MadeUp = true;
    W.Sample(At(9), When(0));
    W.Sample(Reset, When(1));
    W.Sample(At(9), When(2));
    EXPECT_EQ(Letters(W.TakeEvents()), "R");
    W.SetRules(TAlarmRules::Parse("voltage<10;error").Rules);
    ASSERT_EQ(W.Active().size(), 1u); // still raised
    W.SetRules(TAlarmRules::Parse("error").Rules);
    EXPECT_TRUE(W.Active().empty()); // the rule went, and its alarm with it
}

} // namespace
