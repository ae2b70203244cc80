// Tick marks and labels of the axes.
#include "chart/view/viewaxis.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

// Checks the ticks AxisTicks makes for a scale, a step and a label style, and how TAxisScale maps
// values to pixels. This helper keeps just the labelled ticks, in order, so unlabelled ones
// between them do not disturb a comparison.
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
        // When true the step sets the decimals: 0.25 gives two and 500 none, though Decimals is 1
        // in both cases. When false Decimals is used as it is.
        bool Auto;
        int Decimals;
        QStringList Want;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.2, true, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-0.5, 0.5, 0.25, true, 1, {"-0.50", "-0.25", "0.00", "0.25", "0.50"}},
        {0.0, 1000.0, 500.0, true, 1, {"0", "500", "1000"}},
        {0.0, 1.0, 0.5, false, 3, {"0.000", "0.500", "1.000"}},
        {-1.0, 1.0, 1.0, true, 1, {"-1", "0", "1"}},              // no "-0"
        {1e10, 3e10, 1e10, true, 1, {"1e+10", "2e+10", "3e+10"}}, // no run of digits
    };
    for (const Case& c : cases) {
        TAxisScale scale{c.Min, c.Max, false, 0.0, 500.0};
        TLabelStyle style;
        style.AutoDecimals = c.Auto;
        style.Decimals = c.Decimals;
        EXPECT_EQ(Labels(AxisTicks(scale, c.Step, style)), c.Want) << c.Min << ".." << c.Max;
    }
}

TEST(AxisTicks, StaysBoundedAndEmptyOnInvalidRanges) {
    TLabelStyle style;
    // A step of 1e-9 over 1e6 would make 1e15 ticks, so the number has to be capped before they
    // are built.
    EXPECT_LE(AxisTicks({0.0, 1e6, false, 0, 500}, 1e-9, style).size(), 300u);
    EXPECT_LE(AxisTicks({1e-300, 1e300, true, 0, 500}, 0.2, style).size(), 300u);
    EXPECT_TRUE(AxisTicks({1.0, 1.0, false, 0, 500}, 0.2, style).empty());
    EXPECT_TRUE(AxisTicks({0.0, 10.0, true, 0, 500}, 0.2, style).empty()); // log from zero
    EXPECT_TRUE(AxisTicks({0.0, std::nan(""), false, 0, 500}, 0.2, style).empty());
}

TEST(AxisTicks, LogAxesLabelTheDecades) {
    TLabelStyle style;
    style.LogCycleDivisions = 2;
    EXPECT_EQ(Labels(AxisTicks({1.0, 1000.0, true, 0, 500}, 0.2, style)),
              QStringList({"1", "10", "100", "1000"}));
    TAxisScale scale{1.0, 1000.0, true, 0.0, 300.0};
    // Three decades share 300 pixels, 100 each: 10 lies one decade up, at 100, and pixel 200 is
    // two decades up, at 10 * 10 = 100.
    EXPECT_DOUBLE_EQ(scale.ToPixel(10.0), 100.0);
    EXPECT_DOUBLE_EQ(scale.FromPixel(200.0), 100.0);
    EXPECT_LT(scale.ToPixel(0.0), -1e6); // not showable: far off the axis, still a number
}

TEST(AxisTicks, TimeLabelsUseTheStoredFormat) {
    // In the stored format "mm" is the month unless it follows the hours, where it means minutes;
    // "nn" is minutes. Qt tells them apart by case, MM and mm.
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
