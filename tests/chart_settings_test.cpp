// Settings at creation and after ResetSettings, setter rules, series defaults, series and mark
// lists, notifications and redraw counts.
#include "chart/xygraph.h"

#include "testfont.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QString S(bool v) {
    return v ? "true" : "false";
}
QString S(int v) {
    return QString::number(v);
}
// Seventeen significant digits are enough to tell any two doubles apart, so a value that is off in
// the last bit fails the comparison. It is also why the StepSize rows expect 0.20000000000000001
// and not 0.2, while whole numbers such as 1 still print as "1".
QString S(double v) {
    return QString::number(v, 'g', 17);
}
// The quotes keep text apart from other values: a caption reading 5 gives "5" with its quotes and
// cannot match the number 5. Expected strings in the tables therefore need escaped quotes.
QString S(const QString& v) {
    return '"' + v + '"';
}
QString S(const TFont& f) {
    return FontText(f);
}

// Marker for the reset columns, not a real value. Text settings are printed inside quotes, so none
// of them can be mistaken for it.
const QString Kept = "(kept)";
const QString Arial7 = "Arial 7 0 0000";

// One graph setting with its expected values. Reading goes through text so that booleans, numbers,
// strings and fonts can share one table and one comparison.
struct SettingRow {
    const char* name;
    std::function<QString(const TxyGraph&)> get;
    // The new value must also be one the setter accepts. MinSteps, for instance, goes to 3 because
    // a value of 20 or more would be refused while MaxSteps is 50.
    std::function<void(TxyGraph&)> change; // to a value other than both columns
    QString created;
    QString reset; // Kept: ResetSettings leaves the changed value
};

// Both expr and change are pasted after "g.", so they must be written as member paths starting at
// the graph. The lambdas capture nothing and can be kept in a static table. Commas in an argument
// are fine only inside parentheses, as in SetTitleFont(TFont{"Courier", 9}); a bare brace list
// would be split into two macro arguments.
#define ROW(name, expr, change, created, reset)                                                    \
    SettingRow {                                                                                   \
        name, [](const TxyGraph& g) { return S(g.expr); }, [](TxyGraph& g) { g.change; }, created, \
            reset                                                                                  \
    }

// Built on the first call and returned by reference afterwards. The order of rows matters in two
// ways: changes are applied from top to bottom to one graph, and the test finds a row's changed
// value by its position.
const std::vector<SettingRow>& Rows() {
    static const std::vector<SettingRow> rows = {
        ROW("AllowDuplicates", Appearance.AllowDuplicates(), Appearance.SetAllowDuplicates(true),
            "false", "false"),
        ROW("AxesColor", Appearance.AxesColor(), Appearance.SetAxesColor(7), "0", "0"),
        ROW("BackgroundColor", Appearance.BackgroundColor(), Appearance.SetBackgroundColor(7),
            "16777215", "16777215"),
        ROW("MarginColor", Appearance.MarginColor(), Appearance.SetMarginColor(7), "16777215",
            "16777215"),
        ROW("PrintBkgndColor", Appearance.PrintBkgndColor(), Appearance.SetPrintBkgndColor(true),
            "false", Kept),
        ROW("ErrorCaption", Appearance.ErrorCaption(), Appearance.SetErrorCaption("x"),
            "\"MAX/MIN VALUES INCONSISTENT\"", "\"MAX/MIN VALUES INCONSISTENT\""),
        ROW("GridColor", Appearance.GridColor(), Appearance.SetGridColor(7), "12632256",
            "12632256"),
        ROW("GridStyle", Appearance.GridStyle(), Appearance.SetGridStyle(4), "2", "2"),
        ROW("ShowGraphLabels", Appearance.ShowGraphLabels(), Appearance.SetShowGraphLabels(false),
            "true", "true"),
        ROW("PlotOffGraph", Appearance.PlotOffGraph(), Appearance.SetPlotOffGraph(true), "false",
            "false"),
        ROW("ShowMarks", Appearance.ShowMarks(), Appearance.SetShowMarks(true), "false", "false"),
        ROW("ShowTicks", Appearance.ShowTicks(), Appearance.SetShowTicks(false), "true", "true"),
        ROW("GraphTitle", Appearance.GraphTitle(), Appearance.SetGraphTitle(""), "\"xyGraph 3.01\"",
            "\"xyGraph 3.01\""),
        ROW("MinSteps", Appearance.MinSteps(), Appearance.SetMinSteps(3), "5", "5"),
        ROW("MaxSteps", Appearance.MaxSteps(), Appearance.SetMaxSteps(70), "50", "50"),
        ROW("TitleFont", Appearance.TitleFont(), Appearance.SetTitleFont(TFont{"Courier", 9}),
            Arial7, Kept),
        ROW("CaptionFont", Appearance.CaptionFont(), Appearance.SetCaptionFont(TFont{"Courier", 9}),
            Arial7, Kept),
        ROW("LabelFont", Appearance.LabelFont(), Appearance.SetLabelFont(TFont{"Courier", 9}),
            Arial7, Kept),
        ROW("CrossAtZero", Appearance.CrossAtZero(), Appearance.SetCrossAtZero(false), "true",
            "true"),
        ROW("CrossColor", Appearance.CrossColor(), Appearance.SetCrossColor(7), "255", "255"),
        ROW("Crosslength", Appearance.Crosslength(), Appearance.SetCrosslength(9), "4", "4"),
        ROW("PrintLineStyle", Appearance.PrintLineStyle(), Appearance.SetPrintLineStyle(false),
            "true", "true"),
        ROW("BottomMargin", Dimensions.BottomMargin(), Dimensions.SetBottomMargin(1), "40", "40"),
        ROW("LeftMargin", Dimensions.LeftMargin(), Dimensions.SetLeftMargin(1), "40", "40"),
        ROW("RightMargin", Dimensions.RightMargin(), Dimensions.SetRightMargin(1), "15", "15"),
        ROW("TopMargin", Dimensions.TopMargin(), Dimensions.SetTopMargin(1), "30", "30"),
        ROW("TickLength", Dimensions.TickLength(), Dimensions.SetTickLength(1), "4", "4"),
        ROW("XAxisTitleOffset", Dimensions.XAxisTitleOffset(), Dimensions.SetXAxisTitleOffset(-1),
            "4", "4"),
        ROW("XAxisLabelOffset", Dimensions.XAxisLabelOffset(), Dimensions.SetXAxisLabelOffset(-1),
            "2", "2"),
        ROW("YAxisTitleOffset", Dimensions.YAxisTitleOffset(), Dimensions.SetYAxisTitleOffset(12),
            "4", "4"),
        ROW("YAxisLabelOffset", Dimensions.YAxisLabelOffset(), Dimensions.SetYAxisLabelOffset(-1),
            "2", "2"),
        ROW("GraphTitleOffset", Dimensions.GraphTitleOffset(), Dimensions.SetGraphTitleOffset(-1),
            "7", "7"),
        ROW("PrintXOffsetPct", Dimensions.PrintXOffsetPct(), Dimensions.SetPrintXOffsetPct(1), "5",
            "5"),
        ROW("PrintYOffsetPct", Dimensions.PrintYOffsetPct(), Dimensions.SetPrintYOffsetPct(1), "20",
            "20"),
        ROW("PrintScalePct", Dimensions.PrintScalePct(), Dimensions.SetPrintScalePct(1), "90",
            "90"),
        ROW("visible", Legend.visible(), Legend.SetVisible(true), "false", "false"),
        ROW("color", Legend.color(), Legend.SetColor(7), "16777215", "16777215"),
        ROW("borderStyle", Legend.borderStyle(), Legend.SetBorderStyle(1), "0", "0"),
        ROW("Layout", Legend.Layout(), Legend.SetLayout(1), "0", "0"),
        ROW("top", Legend.top(), Legend.SetTop(1), "10", "10"),
        ROW("left", Legend.left(), Legend.SetLeft(1), "10", "10"),
        ROW("width", Legend.width(), Legend.SetWidth(180), "676", "676"),
        ROW("height", Legend.height(), Legend.SetHeight(1), "20", "20"),
        ROW("font", Legend.font(), Legend.SetFont(TFont{"Courier", 9}), Arial7, Kept),
        ROW("SymbolSpace", Legend.SymbolSpace(), Legend.SetSymbolSpace(1), "20", "20"),
        ROW("XMargin", Legend.XMargin(), Legend.SetXMargin(1), "10", "10"),
        ROW("YMargin", Legend.YMargin(), Legend.SetYMargin(1), "5", "5"),
    };
    return rows;
}

// The three axes share a table; columns are X / Y / second Y.
struct AxisRow {
    const char* name;
    // Takes an axis and not the graph, so that the same getter and setter serve all three columns.
    std::function<QString(const TAxis&)> get;
    std::function<void(TAxis&)> change;
    // Indexed like the axes array in the test: 0 is X, 1 is Y, 2 is the second Y axis. Kept may be
    // given for one axis alone, as AutoLabelDecimals does for the second Y axis.
    QString created[3];
    QString reset[3];
};

// The six values are the three creation values followed by the three reset values, each group in
// the order X, Y, second Y. As in ROW, expr and change are pasted behind the object, here "a.".
#define AROW(name, expr, change, c0, c1, c2, r0, r1, r2)                                           \
    AxisRow {                                                                                      \
        name, [](const TAxis& a) { return S(a.expr); }, [](TAxis& a) { a.change; }, {c0, c1, c2},  \
        {                                                                                          \
            r0, r1, r2                                                                             \
        }                                                                                          \
    }

const std::vector<AxisRow>& AxisRows() {
    // One change value serves three axes that may start out different, so it can equal an axis's
    // creation value: SetShowAxis(true) alters the second Y axis but leaves X and Y as they were.
    // Reset is really exercised for the axes whose value differs.
    static const std::vector<AxisRow> rows = {
        AROW("Title", Title(), SetTitle("t"), "\"X axis\"", "\"Y axis\"", "\"Second Y axis\"",
             "\"X axis\"", "\"Y axis\"", "\"Second Y axis\""),
        AROW("LabelDecimals", LabelDecimals(), SetLabelDecimals(3), "1", "1", "1", "1", "1", "1"),
        AROW("AutoLabelDecimals", AutoLabelDecimals(), SetAutoLabelDecimals(true), "true", "true",
             "false", "true", "true", Kept),
        AROW("LogCycleDivisions", LogCycleDivisions(), SetLogCycleDivisions(5), "2", "2", "2", "2",
             "2", "2"),
        AROW("LogScale", LogScale(), SetLogScale(true), "false", "false", "false", "false", "false",
             "false"),
        AROW("Max", Max(), SetMax(7), "1", "1", "1", "1", "1", "1"),
        AROW("Min", Min(), SetMin(-7), "0", "0", "0", "0", "0", "0"),
        AROW("StepSize", StepSize(), SetStepSize(3), "0.20000000000000001", "0.20000000000000001",
             "0.20000000000000001", "0.20000000000000001", "0.20000000000000001",
             "0.20000000000000001"),
        AROW("MinScaleLength", MinScaleLength(), SetMinScaleLength(3), "0", "0", "0", "0", "0",
             "0"),
        AROW("ShowAsTime", ShowAsTime(), SetShowAsTime(true), "false", "false", "false", "false",
             "false", "false"),
        AROW("DateTimeFormat", DateTimeFormat(), SetDateTimeFormat("hh"), "\"dd-mmm\"",
             "\"dd-mmm\"", "\"dd-mmm\"", "\"dd-mmm\"", "\"dd-mmm\"", "\"dd-mmm\""),
        AROW("DateTickType", DateTickType(), SetDateTickType(dt_daily), "0", "0", "0", Kept, Kept,
             Kept),
        AROW("ShowAxis", ShowAxis(), SetShowAxis(true), "true", "true", "false", "true", "true",
             "false"),
        AROW("Reversed", Reversed(), SetReversed(true), "false", "false", "true", "false", "false",
             "true"),
        AROW("OffsetType", OffsetType(), SetOffsetType(ao_absolute), "0", "0", "1", "0", "0", "1"),
        AROW("Offset", Offset(), SetOffset(2), "0", "0", "0", "0", "0", "0"),
        AROW("Gridlines", Gridlines(), SetGridlines(true), "true", "true", "false", "true", "true",
             "false"),
        AROW("AutoSizing", AutoSizing(), SetAutoSizing(true), "false", "false", "false", "false",
             "false", "false"),
        AROW("AutoStepping", AutoStepping(), SetAutoStepping(true), "false", "false", "false",
             "false", "false", "false"),
    };
    return rows;
}

TEST(ChartSettings, CreationAndResetValues) {
    // Runs in three passes over a single graph: read the creation values, change every row, then
    // reset and read again. The first pass has to be finished before the first change, since some
    // setters affect other settings too.
    TxyGraph g;
    // With plotting off the many setter calls below cause no redraws.
    g.SetPlotting(false);
    for (const SettingRow& r : Rows())
        EXPECT_EQ(r.get(g), r.created) << r.name;
    // Pointers into the graph, in the column order of AxisRow.
    TAxis* axes[] = {&g.XAxis, &g.YAxis, &g.YAxis_Second};
    for (const AxisRow& r : AxisRows()) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.get(*axes[i]), r.created[i]) << r.name << " axis " << i;
    }

    // Holds each setting's text as read straight after its own change, one entry per row. After
    // the reset it supplies the expected value for rows marked Kept, so a later row's change must
    // not alter such a setting.
    std::vector<QString> changed;
    for (const SettingRow& r : Rows()) {
        r.change(g);
        changed.push_back(r.get(g));
        // Guards the reset check. If a setter refused the value or the value equalled the default,
        // the setting would still hold its default after ResetSettings and the row would pass
        // without testing anything.
        EXPECT_NE(changed.back(), r.created) << r.name << " not changed by the test";
    }
    std::vector<QString> changedAxes;
    for (const AxisRow& r : AxisRows()) {
        // Appends three entries per row, so the entry for a row and axis k is at 3 * row + k.
        // AutoLabelDecimals is row 2, so its value for the second Y axis is at 3 * 2 + 2 = 8.
        for (TAxis* a : axes) {
            r.change(*a);
            changedAxes.push_back(r.get(*a));
        }
    }
    // Must come before the reset, which derives the legend width from the control width: 500 gives
    // 480, not the 676 seen at creation.
    g.SetControlWidth(500);
    g.ResetSettings();
    std::size_t i = 0;
    for (const SettingRow& r : Rows()) {
        const QString want = r.reset == Kept ? changed[i] : r.reset;
        // The one row whose table value does not apply, because the control was resized above. The
        // other rows do not depend on the control width.
        if (QString(r.name) == "width")
            EXPECT_EQ(r.get(g), "480");
        else
            EXPECT_EQ(r.get(g), want) << r.name;
        // Has to advance for the width row as well, or the rows after it would be compared with
        // their neighbour's changed value.
        ++i;
    }
    i = 0;
    for (const AxisRow& r : AxisRows()) {
        // The index i runs on across rows while k restarts, which matches the order in which
        // changedAxes was filled.
        for (int k = 0; k < 3; ++k, ++i) {
            const QString want = r.reset[k] == Kept ? changedAxes[i] : r.reset[k];
            EXPECT_EQ(r.get(*axes[k]), want) << r.name << " axis " << k;
        }
    }
}

// A refused value leaves the old one in place; it is not clamped to the nearest allowed one.
// MinSteps must be above 0 and below MaxSteps / 2.5, and MaxSteps must be above MinSteps * 2.5 and
// at most 90. With the defaults 5 and 50 this accepts 19 but not 20 as minimum, and 13 but not 12
// as maximum, since 5 * 2.5 = 12.5.
TEST(ChartSettings, StepLimitsFollowEachOther) {
    struct Case {
        std::vector<std::pair<char, int>> sets; // 'n' MinSteps, 'x' MaxSteps, in order
        int minSteps, maxSteps;
    };
    // The first two rows show that order matters. Setting 25 first fails because 50 / 2.5 = 20,
    // and then 80 is accepted, which leaves 5 and 80. Setting 80 first raises the bound to 80 /
    // 2.5 = 32, so 25 fits.
    const Case cases[] = {
        {{{'n', 25}, {'x', 80}}, 5, 80}, // as a file stores them, after a reset
        {{{'x', 80}, {'n', 25}}, 25, 80},
        {{{'n', 0}}, 5, 50},
        {{{'n', 19}}, 19, 50},
        {{{'n', 20}}, 5, 50}, // not below 50 / 2.5
        {{{'x', 91}}, 5, 50},
        {{{'x', 90}}, 5, 90},
        {{{'x', 12}}, 5, 50}, // not above 5 * 2.5
        {{{'x', 13}}, 5, 13},
        {{{'n', 0x10003}}, 3, 50}, // a 16-bit setting keeps the low bits
    };
    for (const Case& c : cases) {
        // A fresh graph for each case, because each limit is judged against the current value of
        // the other one and the cases assume 5 and 50 at the start.
        TxyGraph g;
        for (auto [which, v] : c.sets)
            which == 'n' ? g.Appearance.SetMinSteps(v) : g.Appearance.SetMaxSteps(v);
        EXPECT_EQ(g.Appearance.MinSteps(), c.minSteps);
        EXPECT_EQ(g.Appearance.MaxSteps(), c.maxSteps);
    }
}

TEST(ChartSettings, SetterRules) {
    TxyGraph g;
    g.Appearance.SetShowTicks(true);
    // A length other than zero leaves ShowTicks on, so the change to false further down is due to
    // the zero.
    g.Dimensions.SetTickLength(3);
    EXPECT_TRUE(g.Appearance.ShowTicks());
    // The zero test must look at the stored 16-bit value and not at the argument: 0x10000 is not
    // zero, yet it is stored as 0 and has to switch the ticks off.
    g.Dimensions.SetTickLength(0x10000); // low bits are 0
    EXPECT_EQ(g.Dimensions.TickLength(), 0);
    EXPECT_FALSE(g.Appearance.ShowTicks());

    for (TAxis* a : {&g.XAxis, &g.YAxis, &g.YAxis_Second}) {
        // Both automatic modes are turned on first, so that each explicit value can be seen to
        // switch off its own mode: a limit ends AutoSizing, a step size ends AutoStepping.
        a->SetAutoSizing(true);
        a->SetAutoStepping(true);
        a->SetMax(5);
        EXPECT_FALSE(a->AutoSizing());
        // Turned on again because SetMax has just cleared it; otherwise the check after SetMin
        // would pass whatever SetMin does.
        a->SetAutoSizing(true);
        a->SetMin(-5);
        EXPECT_FALSE(a->AutoSizing());
        // Neither limit may touch AutoStepping, which is still on from the start of the loop.
        EXPECT_TRUE(a->AutoStepping());
        a->SetStepSize(1);
        EXPECT_FALSE(a->AutoStepping());
    }

    // Pairs of input and stored value. Inputs are mapped to 0, 1, 2, 5, 7 or 9: 3 goes down to 2,
    // 4 goes up to 5, and values above 9 become 9. The mapping works on the low 16 bits, so -1
    // counts as 65535 and gives 9, while 0x10004 counts as 4 and gives 5.
    const int divisions[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2},  {4, 5},    {5, 5},  {6, 5},
                                {7, 7}, {8, 7}, {9, 9}, {10, 9}, {1000, 9}, {-1, 9}, {0x10004, 5}};
    for (auto [in, out] : divisions) {
        g.XAxis.SetLogCycleDivisions(in);
        EXPECT_EQ(g.XAxis.LogCycleDivisions(), out) << in;
    }

    // Narrow settings keep the low bits of what they are given.
    g.Appearance.SetGridStyle(0x1234);
    // Eight bits are kept here, so 0x1234 becomes 0x34.
    EXPECT_EQ(g.Appearance.GridStyle(), 0x34);
    g.Dimensions.SetBottomMargin(-1);
    // Sixteen bits without a sign: -1 is accepted and reads back as 65535, not as a negative
    // margin.
    EXPECT_EQ(g.Dimensions.BottomMargin(), 0xFFFF);
    g.Appearance.SetCrosslength(0x12345);
    EXPECT_EQ(g.Appearance.Crosslength(), 0x2345);
    g.Legend.SetBorderStyle(0x101);
    EXPECT_EQ(g.Legend.borderStyle(), 1);
    // The low byte of 0x10C is 0x0C, which is the value of dt_custom.
    g.YAxis.SetDateTickType(0x10C);
    EXPECT_EQ(g.YAxis.DateTickType(), dt_custom);
    // The low 16 bits of 0x10002 are 2, so two series are expected and not 65538.
    g.SetSeriesCount(0x10002);
    EXPECT_EQ(g.SeriesCount(), 2);
}

// The defaults that depend on the series number. Those that are the same for each tested number
// are checked directly in the loop.
struct SeriesDefaults {
    int number;
    TColor color;
    int shape, style;
    bool filled;
};

TEST(ChartSeries, DefaultsByNumber) {
    // Shapes run through square, circle, diamond and cross, then start again at 5 with unfilled
    // points. Line styles have five steps, so they start again at 6. Number 7 does not carry the
    // pattern on: it gets the same look as 6.
    const SeriesDefaults cases[] = {
        {1, 0x008000, shSquare, psSolid, true},       {2, 0xFF0000, shCircle, psDash, true},
        {3, 0x0000FF, shDiamond, psDot, true},        {4, 0x808080, shCross, psDashDot, true},
        {5, 0x000080, shSquare, psDashDotDot, false}, {6, 0x008000, shCircle, psSolid, false},
        {7, 0x008000, shCircle, psSolid, false},
    };
    TxyGraph g;
    for (const SeriesDefaults& c : cases) {
        const TSeries& s = g.AddSeries(c.number);
        EXPECT_EQ(s.SeriesNumber(), c.number);
        EXPECT_EQ(s.LineColor(), c.color) << c.number;
        EXPECT_EQ(s.PointColor(), c.color) << c.number;
        EXPECT_EQ(s.PointShape(), c.shape) << c.number;
        EXPECT_EQ(s.LineStyle(), c.style) << c.number;
        EXPECT_EQ(s.FillPoints(), c.filled) << c.number;
        EXPECT_EQ(s.SeriesName(), QString("Series %1").arg(c.number));
        EXPECT_EQ(s.PointSize(), 4);
        EXPECT_TRUE(s.ShowSeries() && s.ShowLine() && s.ShowPoints());
        EXPECT_EQ(s.Axis(), TSeriesAxis::YAxis);
        EXPECT_EQ(s.BoundLineColor(), 0);
        EXPECT_EQ(s.BoundLineMode(), psDashDot);
        EXPECT_EQ(s.RegressionLineColor(), 0x808080);
        EXPECT_EQ(s.RegressionLineStyle(), psDot);
        EXPECT_EQ(s.ShowInLegend(), 0);
        EXPECT_EQ(s.RegressionControlValue1(), 100);
        EXPECT_EQ(s.RegressionControlValue2(), 0.05);
        EXPECT_EQ(s.FileHasHeaders(), 1);
        EXPECT_EQ(s.TextSeparators(), "\t");
        EXPECT_EQ(s.TextMarkers(), "'\"");
        EXPECT_EQ(s.XDataColumn(), "(col 0)");
        EXPECT_EQ(s.YDataColumn(), "(col 1)");
        EXPECT_EQ(s.RowSamplingFrequency(), 1);
        EXPECT_EQ(s.ColumnWidth(), 10);
        // DuplicatesAllowed is false here because the graph's own AllowDuplicates is still at its
        // default when these series are added.
        EXPECT_FALSE(s.DuplicatesAllowed() || s.AutoZero());
        EXPECT_EQ(s.NumericalTolerance(), 0.0);
        EXPECT_EQ(s.PointLimit(), 30000);
    }
    // A new series takes over the graph's setting at the time it is added, so series 8 differs
    // from the seven above.
    g.Appearance.SetAllowDuplicates(true);
    EXPECT_TRUE(g.AddSeries(8).DuplicatesAllowed());
}

TEST(ChartSeries, PointShapeKeepsSizeEven) {
    struct Case {
        int shape, size, expected;
    };
    // Shapes other than 4 need an even size of at least 2: 5 goes up to 6, and 0 and 1 become 2.
    // Shape 4 takes sizes as given, even 0. The size is cut to 16 bits first, so 0x10003 is 3 and
    // then 4. For 0xFFFF rounding up would leave the 16-bit range, and the result is 0xFFFE.
    const Case cases[] = {{1, 5, 6}, {4, 5, 5}, {0, 0, 2},       {0, 1, 2},
                          {4, 0, 0}, {1, 8, 8}, {2, 0x10003, 4}, {1, 0xFFFF, 0xFFFE}};
    for (const Case& c : cases) {
        TxyGraph g;
        TSeries& s = g.GetSeries(1);
        // The shape is set first because it decides which rule the following size goes through.
        s.SetPointShape(c.shape);
        s.SetPointSize(c.size);
        EXPECT_EQ(s.PointSize(), c.expected) << c.shape << " " << c.size;
    }
    TxyGraph g;
    TSeries& s = g.GetSeries(1);
    s.SetPointShape(shStep);
    // Stored as 5, since the step shape accepts odd sizes. This is the starting point for the
    // check after the shape change.
    s.SetPointSize(5);
    s.SetPointShape(shCircle); // leaving the step shape evens the size
    EXPECT_EQ(s.PointSize(), 6);
}

TEST(ChartSeries, ZeroValueSwitchesAutoZeroOff) {
    TxyGraph g;
    TSeries& s = g.GetSeries(1);
    s.SetAutoZero(true);
    // Giving a zero value explicitly ends the automatic mode, so the setter may not return early
    // just because the number is unchanged.
    s.SetZeroValue(0); // same value, but AutoZero was on
    EXPECT_FALSE(s.AutoZero());
    s.InsertPoint(1, 5);
    s.SetZeroValue(2);
    EXPECT_EQ(s.ZeroValue(), 2);
    // Brings the extents up to date before YMin is read. The single point has y = 5 and the zero
    // is 2, so the minimum is 5 - 2 = 3.
    s.UpdateExtents();
    EXPECT_EQ(s.YMin(), 3); // measured from the new zero
}

TEST(ChartSeries, DisallowingDuplicatesRemovesCloseSuccessors) {
    TxyGraph g;
    // Must precede the two GetSeries calls: they create the series, which take this setting over,
    // and without it the repeated x values could not be inserted as separate points.
    g.Appearance.SetAllowDuplicates(true);
    TSeries& a = g.GetSeries(1);
    TSeries& b = g.GetSeries(2);
    for (double x : {1.0, 1.0, 1.3, 1.6, 3.0, 3.0, 3.0}) {
        a.InsertPoint(x, x);
        b.InsertPoint(x, x);
    }
    // The tolerance has to be in place before duplicates are disallowed, because existing points
    // are thinned out at that moment. Series a keeps the default of 0 and loses only equal x
    // values.
    b.SetNumericalTolerance(0.35);
    a.SetDuplicatesAllowed(false);
    EXPECT_EQ(a.PointCount(), 4); // 1, 1.3, 1.6, 3
    // Handed down by the graph; each point is compared with the one kept before it.
    g.Appearance.SetAllowDuplicates(false);
    // With a tolerance of 0.35, the second 1.0 and 1.3 are dropped as too close to 1.0. Then 1.6
    // is compared with the kept 1.0, not with the dropped 1.3, and stays because 0.6 is more than
    // 0.35. Of the three points at 3.0 the first stays. The assertion stops the test before
    // missing points are read.
    ASSERT_EQ(b.PointCount(), 3);
    EXPECT_EQ(b.Point(0).x, 1.0);
    EXPECT_EQ(b.Point(1).x, 1.6);
    EXPECT_EQ(b.Point(2).x, 3.0);
}

TEST(ChartSeries, ListInNumberOrderWithNotifications) {
    TxyGraph g;
    std::vector<int> created, deleted;
    g.OnNewSeries = [&](TxyGraph&, int n) { created.push_back(n); };
    // The handler reads from the series it is given, so the notification must come while the
    // object still exists.
    g.OnDeleteSeries = [&](TSeries& s, int n) {
        EXPECT_EQ(s.SeriesNumber(), n);
        deleted.push_back(n);
    };
    g.AddSeries(3);
    g.AddSeries(1);
    g.GetSeries(2);
    // Series 3 exists already, so this returns the same object and sends no notification, which is
    // why 3 appears once in the created list.
    TSeries& again = g.GetSeries(3);
    g.AddSeries(5);
    // Notifications follow the order of creation, while the list itself is sorted by number.
    EXPECT_EQ(created, (std::vector<int>{3, 1, 2, 5}));
    // Index 2 is the third entry of 1, 2, 3, 5. The comparison of addresses also shows that a
    // reference stays valid when further series are added.
    EXPECT_EQ(&again, &g.SeriesAt(2));
    std::vector<int> order;
    for (int i = 0; i < g.NumberOfSeries(); ++i)
        order.push_back(g.SeriesAt(i).SeriesNumber());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5}));
    // Looking up a missing number gives a null pointer and, unlike GetSeries, does not create the
    // series.
    EXPECT_EQ(g.FindSeries(4), nullptr);
    g.DeleteAllSeries();
    EXPECT_EQ(deleted, order);
    EXPECT_EQ(g.NumberOfSeries(), 0);
}

TEST(ChartMarks, OrderedByIdAndOverwritten) {
    TxyGraph g;
    g.AddMark(5, 0xFF, true, mkBox, "five", 1, 2, 3, 4);
    g.AddMark(2, 0, false, mkLine, "two", 0, 0, 1, 1);
    g.AddMark(9, 0, false, mkVerticalLine, "nine", 0, 0, 0, 0);
    // An ID that is already in use replaces the whole mark, so the count stays at 3 and the fields
    // checked below come from this call.
    g.AddMark(5, 0x10, false, mkHorizontalLine, "FIVE", 7, 8, 9, 10);
    // Stops the test here if the count is wrong, since the following lines index into the list.
    ASSERT_EQ(g.NumberOfMarks(), 3);
    EXPECT_EQ(g.Marks()[0].ID, 2);
    EXPECT_EQ(g.Marks()[2].ID, 9);
    const tMark& m = g.Marks()[1];
    EXPECT_EQ(m.Caption, "FIVE");
    EXPECT_EQ(m.Color, 0x10);
    EXPECT_EQ(m.Kind, mkHorizontalLine);
    EXPECT_FALSE(m.WhenDrawn);
    EXPECT_EQ(m.X1, 7);
    EXPECT_EQ(m.Y2, 10);
    g.DeleteAllMarks();
    EXPECT_EQ(g.NumberOfMarks(), 0);
}

// Each case runs one action and checks the graph's own counter as well as the number of OnRedraw
// calls, so the two must agree.
TEST(ChartRedraw, FiresExactlyWhereTheGraphRedraws) {
    struct Case {
        const char* name;
        bool plotting;
        std::function<void(TxyGraph&)> act;
        long redraws;
    };
    // Graph and axis setters redraw even when the value is unchanged, but a series setter does
    // not. Adding a series causes no redraw either, so the cases that create series 1 through
    // GetSeries count just the action that follows.
    const Case cases[] = {
        {"setting", true, [](TxyGraph& g) { g.Appearance.SetGridColor(1); }, 1},
        {"same_setting_value", true, [](TxyGraph& g) { g.XAxis.SetTitle("X axis"); }, 1},
        {"setting_off", false, [](TxyGraph& g) { g.Appearance.SetGridColor(1); }, 0},
        {"series_setting", true, [](TxyGraph& g) { g.GetSeries(1).SetShowPoints(false); }, 1},
        {"series_same_value", true, [](TxyGraph& g) { g.GetSeries(1).SetShowPoints(true); }, 0},
        {"add_series", true, [](TxyGraph& g) { g.AddSeries(1); }, 0},
        {"insert", true,
         [](TxyGraph& g) {
             // One redraw for each inserted point, which is the cost that the batch case avoids.
             for (int i = 0; i < 3; ++i)
                 g.GetSeries(1).InsertPoint(i, i);
         },
         3},
        {"insert_off", false, [](TxyGraph& g) { g.GetSeries(1).InsertPoint(1, 1); }, 0},
        {"delete_all_series", true,
         [](TxyGraph& g) {
             // Two series are removed but one redraw is expected, so deleting must not redraw once
             // per series.
             g.AddSeries(1);
             g.AddSeries(2);
             g.DeleteAllSeries();
         },
         1},
        {"reset", true, [](TxyGraph& g) { g.ResetSettings(); }, 1},
        {"allow_duplicates_with_series", true,
         [](TxyGraph& g) {
             // The graph hands the setting down to both series, and this too must end in a single
             // redraw.
             g.AddSeries(1);
             g.AddSeries(2);
             g.Appearance.SetAllowDuplicates(true);
         },
         1},
        {"tick_length_zero", true, [](TxyGraph& g) { g.Dimensions.SetTickLength(0); }, 1},
        {"plotting_on", false, [](TxyGraph& g) { g.SetPlotting(true); }, 1},
        {"plotting_off", true, [](TxyGraph& g) { g.SetPlotting(false); }, 1},
        {"batch", true,
         [](TxyGraph& g) {
             // Switching plotting off redraws once, the 100 insertions add nothing, and switching
             // it on redraws once more, which makes 2.
             g.SetPlotting(false);
             for (int i = 0; i < 100; ++i)
                 g.GetSeries(1).InsertPoint(i, i);
             g.SetPlotting(true);
         },
         2},
    };
    for (const Case& c : cases) {
        TxyGraph g;
        // Comes before the handler is attached and the counter is read, so a redraw caused by this
        // preparation is not counted.
        g.SetPlotting(c.plotting);
        long seen = 0;
        g.OnRedraw = [&] { ++seen; };
        // The counter is compared as a difference because it need not be 0 at this point.
        const long before = g.RedrawCount();
        c.act(g);
        EXPECT_EQ(g.RedrawCount() - before, c.redraws) << c.name;
        EXPECT_EQ(seen, c.redraws) << c.name;
    }
}

} // namespace
