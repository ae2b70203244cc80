// Axis fitting and the choice of step, as plain functions and through a graph's redraw.
#include "chart/axisfit.h"
#include "chart/xygraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Checks how a chart axis gets its range and step, first by calling ChooseStep and FitRange with
// tables of inputs and exact results, then by reading the axes of a TxyGraph. In the graph tests a
// fit follows from inserting a point while plotting is on, or from switching plotting on. Tests
// that need several points in place before the first fit therefore switch plotting off, insert,
// and switch it on again. The last tests use random data and a moving zero, where the order of
// these calls matters just as much.
struct StepCase {
    double range;
    int minSteps;
    double step;
};

TEST(ChartStep, ChoosesFirstStepGivingMinSteps) {
    // The expected step is the largest of the 1, 2, 5 series that still divides the range into at
    // least minSteps. For 4.44 a step of 0.5 gives 8.88 steps but 1 gives only 4.44, so 0.5 wins;
    // for 5 a step of 1 gives exactly 5 and is accepted.
    const StepCase cases[] = {
        {1, 5, 0.2},    {1.2, 5, 0.2},      {0.5, 5, 0.1},   {0.999, 5, 0.1},
        {4.44, 5, 0.5}, {5, 5, 1},          {7, 5, 1},       {10, 5, 2},
        {12, 5, 2},     {100, 5, 20},       {250, 5, 50},    {0.05, 5, 0.01},
        {3, 5, 0.5},    {0.001, 5, 0.0001}, {1, 1000, 0.01}, // none qualifies: g / 100
        {1, 2, 0.5},
    };
    for (const StepCase& c : cases)
        EXPECT_DOUBLE_EQ(ChooseStep(c.range, c.minSteps), c.step) << "range " << c.range;
    // A range that is zero, negative or infinite has no step, and NaN says so.
    EXPECT_TRUE(std::isnan(ChooseStep(0, 5)));
    EXPECT_TRUE(std::isnan(ChooseStep(-1, 5)));
    EXPECT_TRUE(std::isnan(ChooseStep(INFINITY, 5)));
}

struct FitCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // The axis before the fit. Its StepSize matters when autoStepping is false, since a usable
    // step is then kept.
    TAxisRange current;
    bool hasData;
    double lo, hi;
    bool autoStepping;
    // Zero asks for no widening.
    double minScale;
    TAxisRange expected;
};

class ChartFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(ChartFitTable, FitsRange) {
    const FitCase& c = GetParam();
    TFitRules rules;
    rules.AutoStepping = c.autoStepping;
    rules.MinScaleLength = c.minScale;
    const TAxisRange r = FitRange(c.current, c.hasData, c.lo, c.hi, rules);
    // Compared with a tolerance because multiples of steps such as 0.1 are not exact in binary.
    EXPECT_NEAR(r.Min, c.expected.Min, 1e-12);
    EXPECT_NEAR(r.Max, c.expected.Max, 1e-12);
    EXPECT_NEAR(r.StepSize, c.expected.StepSize, 1e-12);
}

const TAxisRange Start{0, 1, 0.2};

// An end of the data lying on a multiple of the step moves one step further out, so 2 to 4 with
// step 0.2 gives 1.8 to 4.2. With min_scale, 4.9 to 5.1 is first widened to 0 to 10, and both ends
// then move out by the step of 2, to -2 and 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartFitTable,
    ::testing::Values(
        FitCase{"no_data_keeps", Start, false, 0, 0, true, 0, Start},
        FitCase{"no_data_swaps", {5, 2, 1}, false, 0, 0, true, 0, {2, 5, 1}},
        FitCase{"no_data_equal_positive", {3, 3, 1}, false, 0, 0, true, 0, {0, 3, 1}},
        FitCase{"no_data_equal_zero", {0, 0, 1}, false, 0, 0, true, 0, {-1, 1, 1}},
        FitCase{"no_data_equal_negative", {-3, -3, 1}, false, 0, 0, true, 0, {-3, 0, 1}},
        FitCase{"non_finite_extent_keeps", Start, true, -INFINITY, 1, true, 0, Start},
        // One point: 0 to 1.2 v, the top lowered to a whole step.
        FitCase{"single_1", Start, true, 1, 1, true, 0, {0, 1.2, 0.2}},
        FitCase{"single_10", Start, true, 10, 10, true, 0, {0, 12, 2}},
        FitCase{"single_3_7", Start, true, 3.7, 3.7, true, 0, {0, 4, 0.5}},
        FitCase{"single_4_9", Start, true, 4.9, 4.9, true, 0, {0, 5, 1}},
        FitCase{"single_negative", Start, true, -2, -2, true, 0, {-2.4, 0, 0.2}},
        FitCase{"single_zero", Start, true, 0, 0, true, 0, {-1, 1, 0.2}},
        // Lowered below the point (a kept step longer than the range): one step higher.
        FitCase{"single_long_step", {0, 1, 5}, true, 1, 1, false, 0, {0, 5, 5}},
        FitCase{"single_step_past_point", {0, 1, 0.9}, true, 1, 1, false, 0, {0, 1.8, 0.9}},
        FitCase{"positive", Start, true, 0.3, 0.9, true, 0, {0.2, 1.0, 0.1}},
        FitCase{"positive_near_zero", Start, true, 0.1, 9.3, true, 0, {0, 10, 1}},
        FitCase{"spanning_zero", Start, true, -3.2, 7.9, true, 0, {-4, 8, 2}},
        FitCase{"negative", Start, true, -3.7, -1.2, true, 0, {-4, -1, 0.5}},
        FitCase{"negative_near_zero", Start, true, -9.3, -0.1, true, 0, {-10, 0, 1}},
        FitCase{"on_step_multiples", Start, true, 2, 4, true, 0, {1.8, 4.2, 0.2}},
        // AutoStepping off keeps a usable step, replaces one giving too many steps.
        FitCase{"kept_step", {0, 1, 3}, true, 0.5, 9.5, false, 0, {0, 12, 3}},
        FitCase{"too_many_steps", {0, 1, 0.01}, true, 0.5, 9.5, false, 0, {0, 10, 1}},
        FitCase{"zero_step", {0, 1, 0}, true, 0.5, 9.5, false, 0, {0, 10, 1}},
        // MinScaleLength widens a narrow extent around its middle.
        FitCase{"min_scale", Start, true, 4.9, 5.1, true, 10, {-2, 12, 2}},
        FitCase{"min_scale_single", Start, true, -1, -1, true, 4, {-3.5, 1.5, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Series 1 live as the graph window sets it up: both axes fitting and choosing their steps.
void LiveAxes(TxyGraph& g) {
    // YAxis_Second is not touched here; a test that fits it switches that on itself.
    g.XAxis.SetAutoSizing(true);
    g.YAxis.SetAutoSizing(true);
    g.XAxis.SetAutoStepping(true);
    g.YAxis.SetAutoStepping(true);
}

void ExpectAxis(const TAxis& a, double mn, double mx, double step) {
    EXPECT_NEAR(a.Min(), mn, 1e-12);
    EXPECT_NEAR(a.Max(), mx, 1e-12);
    EXPECT_NEAR(a.StepSize(), step, 1e-12);
}

TEST(ChartFit, StartUpShowsZeroToOne) {
    TxyGraph g;
    LiveAxes(g);
    g.GetSeries(1);
    g.SetPlotting(true);
    ExpectAxis(g.XAxis, 0, 1, 0.2);
    ExpectAxis(g.YAxis, 0, 1, 0.2);
    EXPECT_TRUE(g.XAxis.RangeValid());
}

TEST(ChartFit, FirstPointAndRedrawsFollowData) {
    TxyGraph g;
    LiveAxes(g);
    TSeries& s = g.GetSeries(1);
    s.InsertPoint(10, 3.7);
    ExpectAxis(g.XAxis, 0, 12, 2);
    ExpectAxis(g.YAxis, 0, 4, 0.5);
    EXPECT_TRUE(g.XAxis.AutoSizing()); // fitting is not an external Max/Min
    // The x data now run from 10 to 20, so the step is 2 and both ends, being multiples of it,
    // move out to 8 and 22.
    s.InsertPoint(20, -3.2);
    ExpectAxis(g.XAxis, 8, 22, 2);
    ExpectAxis(g.YAxis, -4, 4, 1);
    // Plotting off: nothing is fitted until it is switched on.
    g.SetPlotting(false);
    s.InsertPoint(100, 50);
    ExpectAxis(g.XAxis, 8, 22, 2);
    g.SetPlotting(true);
    // The data from 10 to 100 are fitted with a step of 10, giving 0 to 110. The step shown is
    // then chosen from that wider range: 110 / 20 is 5.5 steps, still enough, so it becomes 20 and
    // the top need not be a multiple of it.
    ExpectAxis(g.XAxis, 0, 110, 20);
    ExpectAxis(g.YAxis, -10, 60, 10);
}

TEST(ChartFit, AxesTakeTheirOwnSeries) {
    TxyGraph g;
    LiveAxes(g);
    g.YAxis_Second.SetAutoSizing(true);
    g.SetPlotting(false);
    g.GetSeries(1).InsertPoint(1, 1);
    g.GetSeries(1).InsertPoint(2, 2);
    TSeries& second = g.GetSeries(2);
    second.SetAxis(TSeriesAxis::YAxis_Second);
    second.InsertPoint(4, -100);
    second.InsertPoint(5, -50);
    // Were this series counted, its point at 1000 would stretch both the x axis and the first y
    // axis.
    TSeries& hidden = g.GetSeries(3);
    hidden.SetShowSeries(false);
    hidden.InsertPoint(1000, 1000);
    g.SetPlotting(true);
    // The x axis spans the points of series 1 and 2 together, 1 to 5, although their y values go
    // to different axes.
    ExpectAxis(g.XAxis, 0, 5.5, 1);
    ExpectAxis(g.YAxis, 0.8, 2.2, 0.2);
    ExpectAxis(g.YAxis_Second, -110, -40, 10);
}

TEST(ChartFit, AxisWithoutAutoSizingKeepsRangeButSteps) {
    TxyGraph g;
    g.YAxis.SetMin(0);
    g.YAxis.SetMax(50);
    g.YAxis.SetAutoStepping(true);
    // The point lies far above the maximum of 50, which must stay; only the step follows, from the
    // range of 50.
    g.GetSeries(1).InsertPoint(1, 1000);
    ExpectAxis(g.YAxis, 0, 50, 10);
    // An invalid range is left alone and reported as such.
    g.XAxis.SetMin(3);
    g.XAxis.SetMax(3);
    g.SetPlotting(true);
    EXPECT_FALSE(g.XAxis.RangeValid());
}

// Whatever the data and rules, a fitted axis shows all of its data, and fitting again at the
// next redraw changes nothing.
TEST(ChartFit, FittedRangeHoldsDataAndIsStable) {
    // The fixed seed makes each run use the same data.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-6, 6), steps(1, 30);
    for (int i = 0; i < 5000; ++i) {
        TxyGraph g;
        g.SetPlotting(false);
        g.Appearance.SetMinSteps(steps(rng));
        g.Appearance.SetMaxSteps(90);
        // May be negative or far too small or large for the data. It counts in the odd rounds,
        // where automatic stepping is off.
        g.YAxis.SetStepSize(mantissa(rng) * std::pow(10.0, exponent(rng)));
        LiveAxes(g);
        g.YAxis.SetAutoStepping(i % 2 == 0);
        const double a = mantissa(rng) * std::pow(10.0, exponent(rng));
        // Every fifth round gives both points the same y, which takes the path for a single value.
        const double b =
            i % 5 == 0 ? a : a + std::fabs(mantissa(rng)) * std::pow(10.0, exponent(rng));
        g.GetSeries(1).InsertPoint(0, a);
        g.GetSeries(1).InsertPoint(1, b);
        g.SetPlotting(true);
        const TAxis& y = g.YAxis;
        ASSERT_TRUE(y.RangeValid()) << a << " " << b;
        EXPECT_LE(y.Min(), std::fmin(a, b)) << a << " " << b;
        EXPECT_GE(y.Max(), std::fmax(a, b)) << a << " " << b;
        const double mn = y.Min(), mx = y.Max(), step = y.StepSize();
        // Fits again with unchanged data. The comparisons are exact, so even a rounding difference
        // that would make the axis creep at each redraw fails.
        g.FitAxes();
        EXPECT_EQ(y.Min(), mn);
        EXPECT_EQ(y.Max(), mx);
        EXPECT_EQ(y.StepSize(), step);
    }
}

TEST(ChartFit, AutoZeroRecomputedAtRedraw) {
    TxyGraph g;
    LiveAxes(g);
    g.SetPlotting(false);
    TSeries& s = g.GetSeries(1);
    s.SetAutoZero(true);
    s.InsertPoint(0, 5);
    s.InsertPoint(1, 9);
    // The lowest point comes last, so the zero taken from the earlier points no longer holds. The
    // values become 4, 8 and 0; a step of 1 widens them to -1 to 9, and that range of 10 then
    // takes a step of 2.
    s.InsertPoint(2, 1); // zero becomes 1: y runs 0..8
    g.SetPlotting(true);
    EXPECT_FALSE(s.ExtentsPending());
    ExpectAxis(g.YAxis, -1, 9, 2);
}

} // namespace
