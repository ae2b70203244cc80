// Tick marks and labels of the axes.
#include "chart/view/viewaxis.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

// Ticks with an empty label are left out, so a test that compares this list checks the text and
// its order but not how many unlabelled ticks lie between.
QStringList Labels(const std::vector<TTick>& Ticks) {
    QStringList out;
    for (const TTick& t : Ticks)
        if (!t.Label.isEmpty())
            out << t.Label;
    return out;
}

TEST(AxisTicks, LabelsFollowTheStepAndTheDecimals) {
    struct Case {
        double Min, Max, Step;
        bool Auto;
        int Decimals;
        QStringList Want;
    };
    // With Auto set the step decides the decimals and the 1 in Decimals has no say: a step of 0.25
    // gives "0.25", a step of 500 gives "500". With Auto off, Decimals holds even where the step
    // needs fewer, so 0.5 reads "0.500".
    const Case cases[] = {
        {0.0, 1.0, 0.2, true, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-0.5, 0.5, 0.25, true, 1, {"-0.50", "-0.25", "0.00", "0.25", "0.50"}},
        {0.0, 1000.0, 500.0, true, 1, {"0", "500", "1000"}},
        {0.0, 1.0, 0.5, false, 3, {"0.000", "0.500", "1.000"}},
        {-1.0, 1.0, 1.0, true, 1, {"-1", "0", "1"}},              // no "-0"
        {1e10, 3e10, 1e10, true, 1, {"1e+10", "2e+10", "3e+10"}}, // no run of digits
    };
    for (const Case& c : cases) {
        // After the range come the logarithmic flag and the pixel positions of Min and Max.
        TAxisScale scale{c.Min, c.Max, false, 0.0, 500.0};
        TLabelStyle style;
        style.AutoDecimals = c.Auto;
        style.Decimals = c.Decimals;
        EXPECT_EQ(Labels(AxisTicks(scale, c.Step, style)), c.Want) << c.Min << ".." << c.Max;
    }
}

// A time axis in h:mm:ss steps by whole seconds, minutes, hours or days, the largest step that
// still cuts the range into MinSteps, and labels every tick so.
TEST(AxisTicks, HoursMinutesSecondsStepInWholeUnits) {
    struct Case {
        double Min, Max;
        // Seconds. A range of 12 takes 2, which cuts it into 6 parts, since 5 would leave only
        // 2.4.
        double Step;
        QStringList Want; // the first labels
    };
    // Ticks lie on multiples of the step, not on offsets from Min: from 125 with a step of 300 the
    // first label is 0:05:00. Hours run on past 24 instead of turning into days.
    const Case cases[] = {
        {0, 3, 1, {"0:00:00", "0:00:01", "0:00:02", "0:00:03"}},
        {0, 12, 2, {"0:00:00", "0:00:02", "0:00:04"}},
        {0, 100, 15, {"0:00:00", "0:00:15", "0:00:30", "0:00:45", "0:01:00"}},
        {0, 1000, 120, {"0:00:00", "0:02:00", "0:04:00"}},
        {0, 3600, 600, {"0:00:00", "0:10:00", "0:20:00"}},
        {125, 2000, 300, {"0:05:00", "0:10:00"}},
        {0, 9000, 1800, {"0:00:00", "0:30:00", "1:00:00"}},
        {0, 100000, 10800, {"0:00:00", "3:00:00", "6:00:00"}},
        {0, 500000, 86400, {"0:00:00", "24:00:00", "48:00:00"}},
        {0, 5e6, 864000, {"0:00:00", "240:00:00"}},
        {-7200, 0, 900, {"-2:00:00", "-1:45:00"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeStep(c.Max - c.Min, 5), c.Step) << c.Min << ".." << c.Max;
        TAxisScale scale{c.Min, c.Max, false, 0.0, 500.0};
        TLabelStyle style;
        style.Hms = true;
        const QStringList labels = Labels(AxisTicks(scale, TimeStep(c.Max - c.Min, 5), style));
        // Only the leading labels are compared, so Want can stay short on long axes.
        EXPECT_EQ(labels.mid(0, int(c.Want.size())), c.Want) << c.Min << ".." << c.Max;
    }
    // A range that is zero or infinite has no step. NaN never equals itself, hence isnan.
    EXPECT_TRUE(std::isnan(TimeStep(0, 5)));
    EXPECT_TRUE(std::isnan(TimeStep(INFINITY, 5)));
}

TEST(AxisTicks, StaysBoundedAndEmptyOnInvalidRanges) {
    TLabelStyle style;
    // Taken literally, this step would ask for 1e15 ticks; the limit must hold whatever step the
    // caller passes.
    EXPECT_LE(AxisTicks({0.0, 1e6, false, 0, 500}, 1e-9, style).size(), 300u);
    EXPECT_LE(AxisTicks({1e-300, 1e300, true, 0, 500}, 0.2, style).size(), 300u);
    EXPECT_TRUE(AxisTicks({1.0, 1.0, false, 0, 500}, 0.2, style).empty());
    EXPECT_TRUE(AxisTicks({0.0, 10.0, true, 0, 500}, 0.2, style).empty()); // log from zero
    EXPECT_TRUE(AxisTicks({0.0, std::nan(""), false, 0, 500}, 0.2, style).empty());
}

TEST(AxisTicks, LogAxesLabelTheDecades) {
    TLabelStyle style;
    // Ticks inside a decade may exist, but they must carry no label.
    style.LogCycleDivisions = 2;
    EXPECT_EQ(Labels(AxisTicks({1.0, 1000.0, true, 0, 500}, 0.2, style)),
              QStringList({"1", "10", "100", "1000"}));
    // Three decades over 300 pixels give 100 pixels each, so 10 lies at 100, and pixel 200 leads
    // back to 100.
    TAxisScale scale{1.0, 1000.0, true, 0.0, 300.0};
    EXPECT_DOUBLE_EQ(scale.ToPixel(10.0), 100.0);
    EXPECT_DOUBLE_EQ(scale.FromPixel(200.0), 100.0);
    EXPECT_LT(scale.ToPixel(0.0), -1e6); // not showable: far off the axis, still a number
}

TEST(AxisTicks, TimeLabelsUseTheStoredFormat) {
    // Qt writes months as M and minutes as m, while the stored format uses m for both. An mm after
    // the hours therefore stays minutes, and one in the date becomes MM.
    EXPECT_EQ(QtDateTimeFormat("dd-mmm"), "dd-MMM");
    EXPECT_EQ(QtDateTimeFormat("hh:nn:ss"), "hh:mm:ss");
    EXPECT_EQ(QtDateTimeFormat("yyyy-mm-dd hh:mm"), "yyyy-MM-dd hh:mm");
    TLabelStyle style;
    style.ShowAsTime = true;
    style.DateTimeFormat = "dd-mmm";
    // Days since 30 December 1899: 45000 is 15 March 2023.
    EXPECT_EQ(Labels(AxisTicks({45000.0, 45001.0, false, 0, 500}, 1.0, style)),
              QStringList({"15-Mar", "16-Mar"}));
}

} // namespace

// The time of day: ticks on whole steps of the local clock whatever second the axis starts at,
// "hh:mm:ss" under a minute and "hh:mm" above, the date at the first label and where the day
// changes, the date alone in steps of days; the readout's text to its decimals.
TEST(AxisTicks, TimeOfDayOnTheLocalClock) {
    // Built from local time, because the labels are expected on the local clock.
    const auto origin = [](int d, int h, int m, int s) {
        return QDateTime(QDate(2027, 1, d), QTime(h, m, s)).toMSecsSinceEpoch();
    };
    const struct {
        const char* name;
        qint64 origin;
        double min, max, step;
        // Seconds from the origin to the first whole step: 09:07 plus 480 is 09:15.
        double firstTick;
        QStringList labels;
    } cases[] = {
        {"seconds across midnight",
         origin(4, 23, 58, 50),
         0,
         100,
         30,
         10,
         {"4 Jan 23:59:00", "23:59:30", "5 Jan 00:00:00", "00:00:30"}},
        {"quarter hours",
         origin(4, 9, 7, 0),
         0,
         3600,
         900,
         480,
         {"4 Jan 09:15", "09:30", "09:45", "10:00"}},
        {"days at midnight",
         origin(4, 6, 0, 0),
         0,
         3.5 * 86400,
         86400,
         18 * 3600,
         {"5 Jan", "6 Jan", "7 Jan"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLabelStyle style;
        style.TimeOfDay = true;
        style.OriginMs = c.origin;
        const std::vector<TTick> ticks = AxisTicks({c.min, c.max, false, 0, 500}, c.step, style);
        ASSERT_FALSE(ticks.empty());
        EXPECT_NEAR(ticks.front().Value, c.firstTick, 1e-6);
        // Empty labels are kept here, unlike in Labels, so a tick without text fails the
        // comparison.
        QStringList labels;
        for (const TTick& t : ticks)
            labels << t.Label;
        EXPECT_EQ(labels, c.labels);
        // Clock labels have no count of decimals, which -1 reports.
        EXPECT_EQ(LabelDecimals(ticks.front().Value, c.step, style), -1);
    }
    const qint64 at = origin(4, 23, 59, 0);
    EXPECT_EQ(TimeOfDayText(at, 0.5, 1), "2027-01-04 23:59:00.5");
    EXPECT_EQ(TimeOfDayText(at, 61.25, 2), "2027-01-05 00:00:01.25");
    EXPECT_EQ(TimeOfDayText(at, 61, 0), "2027-01-05 00:00:01");
    // Rounding comes before the split into clock fields: 59.96 becomes 60.0 and carries through to
    // the next day, so the seconds never read 60.0.
    EXPECT_EQ(TimeOfDayText(at, 59.96, 1), "2027-01-05 00:00:00.0"); // rounded
    // An offset that is NaN or too large for a date gives empty text.
    EXPECT_EQ(TimeOfDayText(at, std::nan(""), 0), "");
    EXPECT_EQ(TimeOfDayText(at, 1e300, 0), "");
}
