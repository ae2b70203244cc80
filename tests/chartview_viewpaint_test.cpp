// Drawing a graph: the per-column series painter against joining every point, Plotting off,
// ErrorCaption on an invalid range, and pictures to look at.
#include "testimage.h"

#include "chart/view/viewpaint.h"
#include "chart/view/viewseries.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"

#include <QDir>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

const QSize Canvas(1000, 600);

// A random walk with one-point spikes, flat stretches, and x steps that are mostly even but
// sometimes tiny and sometimes wide.
void FillWalk(TSeries& S, int N, unsigned Seed) {
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> step(0.0, 1.0);
    double x = 0.0, y = 0.0;
    int flat = 0;
    for (int i = 0; i < N; ++i) {
        double r = u(rng);
        x += r < 0.05 ? 1e-6 : r < 0.06 ? 50.0 * u(rng) : 1.0;
        if (flat > 0)
            --flat;
        else if (u(rng) < 0.002)
            flat = 100 + int(900 * u(rng));
        else
            y += step(rng);
        double spike = u(rng) < 0.001 ? (u(rng) < 0.5 ? -60.0 : 60.0) : 0.0;
        S.InsertPoint(x, y + spike);
    }
}

struct PaintCase {
    const char* Name;
    int Points;
    bool ShowPoints;
    int Shape;
    bool Fill;
    bool Zoomed; // axes fixed to the middle of the data: points outside on every side
};

// Steps longer than this are gaps: max(2, 3 x the median of the steps that move forward).
double GapThresholdOf(const std::vector<TPoint>& Points) {
    std::vector<double> steps;
    for (size_t i = 1; i < Points.size(); ++i)
        if (Points[i].x - Points[i - 1].x > 0)
            steps.push_back(Points[i].x - Points[i - 1].x);
    if (steps.empty())
        return 2.0;
    std::sort(steps.begin(), steps.end());
    return std::max(2.0, 3 * (steps[(steps.size() - 1) / 2] + steps[steps.size() / 2]) / 2);
}

// Everything but the series from the graph's own painter, then the series by joining every
// point to the next in its pixel column and row but across a gap, and a symbol at every point.
QImage Reference(TxyGraph& G, TSeries& S) {
    bool line = S.ShowLine(), points = S.ShowPoints();
    S.SetShowLine(false);
    S.SetShowPoints(false);
    QImage image = RenderGraph(G, Canvas);
    S.SetShowLine(line);
    S.SetShowPoints(points);

    QRect plot = PlotArea(G, Canvas);
    TAxisScale xs{G.XAxis.Min(), G.XAxis.Max(), false, double(plot.left()), double(plot.right())};
    TAxisScale ys{G.YAxis.Min(), G.YAxis.Max(), false, double(plot.bottom()), double(plot.top())};
    const int reach = S.PointSize() / 2 + 2;
    const int first = plot.left() - reach;
    std::vector<double> bounds = ColumnBounds(xs, first, plot.right() + reach);
    std::vector<QPoint> at;
    for (const TPoint& p : S.Points()) {
        auto k = std::upper_bound(bounds.begin(), bounds.end(), p.x) - bounds.begin() - 1;
        double column =
            k >= 0 && k + 1 < long(bounds.size()) ? first + double(k) : SnapPixel(xs.ToPixel(p.x));
        at.emplace_back(int(column), int(RowOf(ys, p.y, S.ZeroValue())));
    }
    QPainter painter(&image);
    painter.setClipRect(plot);
    QPen pen(ChartColor(uint32_t(S.LineColor())), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    if (S.ShowLine()) {
        const double gap = GapThresholdOf(S.Points());
        for (size_t i = 1; i < at.size(); ++i)
            if (!(S.Point(int(i)).x - S.Point(int(i) - 1).x > gap))
                painter.drawLine(at[i - 1], at[i]);
    }
    if (!S.ShowPoints())
        return image;
    TSeriesLook look;
    look.FillPoints = S.FillPoints();
    look.PointColor = ChartColor(uint32_t(S.PointColor()));
    look.FillBackground = ChartColor(uint32_t(G.Appearance.BackgroundColor()));
    look.PointShape = S.PointShape();
    look.PointSize = S.PointSize();
    PrepareSymbols(painter, look);
    for (size_t i = 0; i < at.size(); ++i)
        DrawSymbol(painter, look, at[i], i + 1 < at.size() ? at[i + 1].x() : at[i].x());
    return image;
}

class PerColumn : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PerColumn, SamePixelsAsJoiningEveryPoint) {
    const PaintCase& c = GetParam();
    TxyGraph g;
    g.SetPlotting(false);
    TSeries& s = g.GetSeries(1);
    s.SetShowPoints(c.ShowPoints);
    s.SetPointShape(c.Shape);
    s.SetFillPoints(c.Fill);
    FillWalk(s, c.Points, 7u + unsigned(c.Points));
    g.XAxis.SetAutoSizing(true);
    g.YAxis.SetAutoSizing(true);
    g.SetPlotting(true);
    if (c.Zoomed) {
        g.FitAxes();
        double xr = g.XAxis.Max() - g.XAxis.Min(), yr = g.YAxis.Max() - g.YAxis.Min();
        g.XAxis.SetMin(g.XAxis.Min() + xr * 0.3);
        g.XAxis.SetMax(g.XAxis.Max() - xr * 0.3);
        g.YAxis.SetMin(g.YAxis.Min() + yr * 0.2);
        g.YAxis.SetMax(g.YAxis.Max() - yr * 0.2);
    }
    QImage drawn = RenderGraph(g, Canvas);
    QImage expected = Reference(g, s);
    EXPECT_EQ(CountDifferences(drawn, expected), 0) << c.Name;
    EXPECT_GT(CountColor(drawn, ChartColor(uint32_t(s.LineColor()))), 500) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, PerColumn,
    ::testing::Values(PaintCase{"few points", 60, false, 0, true, false},
                      PaintCase{"line of a million", 1000000, false, 0, true, false},
                      PaintCase{"line zoomed in", 200000, false, 0, true, true},
                      PaintCase{"dense filled squares", 100000, true, 0, true, false},
                      PaintCase{"dense filled circles zoomed", 150000, true, 1, true, true},
                      PaintCase{"dense crosses", 60000, true, 3, true, false},
                      PaintCase{"dense steps", 40000, true, 4, true, false},
                      PaintCase{"sparse hollow diamonds", 3000, true, 2, false, false}),
    [](const auto& info) {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A graph with a curve in a colour nothing else uses, a mark and a legend entry.
struct Decorated {
    TxyGraph G;
    QColor Curve{0x12, 0x34, 0x56};
    QColor MarkColor{0x65, 0x43, 0x21};
    Decorated() {
        G.Appearance.SetShowMarks(true);
        G.Legend.SetVisible(true);
        G.Legend.SetColor(0x00F0E0D0);
        G.XAxis.SetAutoSizing(true);
        G.YAxis.SetAutoSizing(true);
        TSeries& s = G.GetSeries(1);
        s.SetLineColor(0x563412);
        s.SetShowPoints(false);
        s.SetShowInLegend(3);
        for (int i = 0; i <= 100; ++i)
            s.InsertPoint(i, std::sin(i / 10.0));
        G.AddMark(1, 0x214365, false, mkHorizontalLine, QString(), 0, 0.5, 0, 0);
    }
};

TEST(GraphPaint, PlottingOffDrawsNoSeriesMarksOrLegend) {
    Decorated d;
    QImage on = RenderGraph(d.G, Canvas);
    EXPECT_GT(CountColor(on, d.Curve), 300);
    EXPECT_GT(CountColor(on, d.MarkColor), 300);
    EXPECT_GT(CountColor(on, QColor(0xD0, 0xE0, 0xF0)), 100); // the legend's box
    d.G.SetPlotting(false);
    QImage off = RenderGraph(d.G, Canvas);
    EXPECT_EQ(CountColor(off, d.Curve), 0);
    EXPECT_EQ(CountColor(off, d.MarkColor), 0);
    EXPECT_EQ(CountColor(off, QColor(0xD0, 0xE0, 0xF0)), 0);
    // The frame of the graph stays: background, grid, axes, labels.
    EXPECT_GT(CountColor(off, QColor(0xC0, 0xC0, 0xC0)), 100);
}

TEST(GraphPaint, InvalidRangeShowsErrorCaptionAndNoSeries) {
    struct Case {
        const char* Name;
        bool OnX;
    };
    for (Case c : {Case{"x axis", true}, Case{"y axis", false}}) {
        Decorated d;
        d.G.XAxis.SetTitle(QString());
        d.G.YAxis.SetTitle(QString());
        TAxis& axis = c.OnX ? d.G.XAxis : d.G.YAxis;
        axis.SetAutoSizing(false);
        axis.SetMin(5.0);
        axis.SetMax(5.0);
        QImage withCaption = RenderGraph(d.G, Canvas);
        EXPECT_EQ(CountColor(withCaption, d.Curve), 0) << c.Name;
        d.G.Appearance.SetErrorCaption(QString());
        QImage without = RenderGraph(d.G, Canvas);
        EXPECT_GT(CountDifferences(withCaption, without), 20) << c.Name;
        // A valid range shows the (empty) title, not the caption.
        axis.SetMax(6.0);
        QImage valid = RenderGraph(d.G, Canvas);
        d.G.Appearance.SetErrorCaption(QStringLiteral("MAX/MIN VALUES INCONSISTENT"));
        EXPECT_EQ(CountDifferences(valid, RenderGraph(d.G, Canvas)), 0) << c.Name;
        EXPECT_GT(CountColor(valid, d.Curve), 0) << c.Name;
    }
}

// A paint into a new image of that format, with the frame kept from earlier paints in Frame, or
// without one: every call of the frame made.
QImage PaintedAs(TxyGraph& G, QSize Size, QImage::Format Format, TFrameCache* Frame,
                 const TViewOptions& Options = {}, const TViewZoom* Zoom = nullptr) {
    QImage image(Size, Format);
    image.fill(Qt::black);
    QPainter painter(&image);
    PaintGraph(G, painter, Size, Zoom, Options, false, Frame);
    return image;
}

// The frame copied from an earlier paint is the frame drawn, however the graph, its zoom or the
// size changed between paints, with two graphs painted in turn (each with a frame of its own, and
// both with one), in both 32-bit formats.
void CheckFramesAsDrawn(QImage::Format Format) {
    Decorated d;
    d.G.Appearance.SetGraphTitle("Charge run 12");
    d.G.YAxis_Second.SetShowAxis(true);
    d.G.YAxis_Second.SetAutoSizing(true);
    d.G.YAxis_Second.SetAutoStepping(true);
    d.G.YAxis_Second.SetTitle("T, C");
    TSeries& t = d.G.GetSeries(2);
    t.SetAxis(TSeriesAxis::YAxis_Second);
    for (int i = 0; i <= 100; i += 5)
        t.InsertPoint(i, 20 + i * 0.3);
    TxyGraph live;
    live.XAxis.SetAutoSizing(true);
    live.YAxis.SetAutoSizing(true);
    live.XAxis.SetAutoStepping(true);
    live.YAxis.SetAutoStepping(true);
    live.Appearance.SetMarginColor(0x00E0E0E0);
    TSeries& s = live.GetSeries(1);
    for (int i = 0; i < 3600; ++i)
        s.InsertPoint(i, 1.2 + 0.25 * (1 - std::exp(-i / 900.0)));
    TViewOptions hms;
    hms.TimeAxisHms = true;

    struct Step {
        const char* Name;
        std::function<void()> Change;
    };
    const std::vector<Step> steps = {
        {"first paint", [] {}},
        {"new points", [&] { s.InsertPoint(9000, 1.5); }},
        {"a point inside the axes", [&] { s.InsertPoint(9001, 1.3); }},
        {"graph title", [&] { d.G.Appearance.SetGraphTitle("Charge run 13"); }},
        {"label font",
         [&] {
             TFont big;
             big.Size = 11;
             live.Appearance.SetLabelFont(big);
         }},
        {"grid colour", [&] { d.G.Appearance.SetGridColor(0x000000FF); }},
        {"big italic labels",
         [&] {
             TFont slanted;
             slanted.Size = 14;
             slanted.Italic = true;
             slanted.Bold = true;
             d.G.Appearance.SetLabelFont(slanted);
         }},
        {"y axis in the middle",
         [&] {
             d.G.YAxis.SetOffsetType(ao_percentage);
             d.G.YAxis.SetOffset(50);
         }},
        {"reversed y", [&] { live.YAxis.SetReversed(true); }},
        {"log y",
         [&] {
             d.G.YAxis.SetAutoSizing(false);
             d.G.YAxis.SetMin(0.1);
             d.G.YAxis.SetMax(10);
             d.G.YAxis.SetLogScale(true);
         }},
        {"invalid x",
         [&] {
             live.XAxis.SetAutoSizing(false);
             live.XAxis.SetMin(3);
             live.XAxis.SetMax(3);
         }},
        {"settings copied", [&] { live.CopySettings(d.G); }},
        {"plotting off", [&] { d.G.SetPlotting(false); }},
    };
    TViewZoom zoom;
    zoom.XZoomed = true;
    zoom.X = {20, 60};
    const TViewZoom* const zooms[] = {nullptr, &zoom, nullptr};
    TFrameCache own[2], shared;
    for (const Step& step : steps) {
        step.Change();
        // The first paint after a change has the layout of the last before it.
        for (const TViewZoom* zoomed : zooms)
            for (const QSize size : {QSize(696, 480), QSize(30, 20), QSize(696, 480)})
                for (int k = 0; k < 2; ++k) {
                    TxyGraph& g = k == 0 ? d.G : live;
                    const TViewOptions options = k == 1 ? hms : TViewOptions();
                    const QImage drawn = PaintedAs(g, size, Format, nullptr, options, zoomed);
                    // The first paint with a frame may draw it, the second copies it.
                    for (TFrameCache* frame : {&own[k], &own[k], &shared, &shared})
                        EXPECT_EQ(CountDifferences(
                                      PaintedAs(g, size, Format, frame, options, zoomed), drawn),
                                  0)
                            << step.Name << ", " << size.width() << " wide, "
                            << (zoomed ? "zoomed" : "not zoomed") << ", graph " << k;
                }
    }
}

TEST(GraphPaint, FrameFromAnEarlierPaintIsTheFrameDrawn) {
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        CheckFramesAsDrawn(format);
}

// Small pictures for the rules of what is drawn: fixed axes, colours nothing else uses.
const QSize Small(300, 200);

void FixAxes(TxyGraph& G, double XMin, double XMax, double YMin, double YMax) {
    G.XAxis.SetMin(XMin);
    G.XAxis.SetMax(XMax);
    G.YAxis.SetMin(YMin);
    G.YAxis.SetMax(YMax);
}

TSeries& Curve(TxyGraph& G, int Number, TColor Color) {
    TSeries& s = G.GetSeries(Number);
    s.SetLineColor(Color);
    s.SetPointColor(Color);
    for (double x : {0.25, 0.5, 0.75})
        s.InsertPoint(x, 0.5);
    return s;
}

// The legend is drawn only while it is visible and at least one series has an entry in it.
TEST(GraphPaint, LegendOnlyWhileASeriesHasAnEntryInIt) {
    const struct {
        const char* Name;
        bool Visible;
        int First, Second; // ShowInLegend of the two series
        bool Drawn;
    } Cases[] = {
        {"no series has an entry", true, 0, 0, false},
        {"the second series has one", true, 0, 1, true},
        {"entries of two kinds", true, 4, 2, true},
        {"hidden legend", false, 3, 3, false},
    };
    const QColor Box(0xD0, 0xE0, 0xF0);
    for (const auto& c : Cases) {
        TxyGraph g;
        FixAxes(g, 0, 1, 0, 1);
        g.Legend.SetVisible(c.Visible);
        g.Legend.SetColor(0x00F0E0D0);
        Curve(g, 1, 0x010203).SetShowInLegend(c.First);
        Curve(g, 2, 0x040506).SetShowInLegend(c.Second);
        EXPECT_EQ(CountColor(RenderGraph(g, Small), Box) > 0, c.Drawn) << c.Name;
    }
}

// A legend entry shows the line only when the series shows its line, and the symbol only when it
// shows its symbols.
TEST(GraphPaint, LegendEntriesShowWhatTheSeriesShows) {
    const struct {
        int Kind;
        bool ShowLine, ShowPoints, Line, Symbol;
    } Cases[] = {
        {1, true, true, false, false},  {2, true, true, false, true},
        {2, true, false, false, false}, {3, true, true, true, false},
        {3, false, true, false, false}, {4, true, false, true, false},
        {4, false, true, false, true},  {4, true, true, true, true},
    };
    const QColor LineColor(0x12, 0x34, 0x56), PointColor(0x65, 0x43, 0x21);
    for (const auto& c : Cases) {
        TxyGraph g;
        FixAxes(g, 0, 1, 0, 1);
        g.Legend.SetVisible(true);
        g.Legend.SetLeft(5);
        g.Legend.SetTop(5);
        g.Legend.SetWidth(200);
        g.Legend.SetHeight(20); // above the plot, which begins 30 pixels down
        TSeries& s = Curve(g, 1, 0x563412);
        s.SetPointColor(0x214365);
        s.SetShowLine(c.ShowLine);
        s.SetShowPoints(c.ShowPoints);
        s.SetShowInLegend(c.Kind);
        const QImage legend = RenderGraph(g, Small).copy(5, 5, 200, 20);
        EXPECT_EQ(CountColor(legend, LineColor) > 0, c.Line)
            << c.Kind << c.ShowLine << c.ShowPoints;
        EXPECT_EQ(CountColor(legend, PointColor) > 0, c.Symbol)
            << c.Kind << c.ShowLine << c.ShowPoints;
    }
}

// The cross at zero: only while switched on and neither axis is logarithmic, at the origin when
// it lies within both ranges, or anywhere with PlotOffGraph; also while drawing is off.
TEST(GraphPaint, CrossAtZeroByItsRules) {
    const struct {
        const char* Name;
        bool On;
        double XMin, YMin; // the maxima are 1
        bool LogY, OffGraph, Plotting, Drawn;
    } Cases[] = {
        {"origin inside", true, -1, -1, false, false, true, true},
        {"switched off", false, -1, -1, false, false, true, false},
        {"origin left of the plot", true, 0.02, -1, false, false, true, false},
        {"origin left of the plot, PlotOffGraph", true, 0.02, -1, false, true, true, true},
        {"origin below the plot, PlotOffGraph", true, -1, 0.1, false, true, true, true},
        {"the same on a logarithmic y axis", true, -1, 0.1, true, true, true, false},
        {"origin inside, drawing off", true, -1, -1, false, false, false, true},
    };
    const QColor Cross(0x56, 0x34, 0x12);
    for (const auto& c : Cases) {
        TxyGraph g;
        FixAxes(g, c.XMin, 1, c.YMin, 1);
        g.YAxis.SetLogScale(c.LogY);
        g.Appearance.SetCrossAtZero(c.On);
        g.Appearance.SetCrossColor(0x123456);
        g.Appearance.SetCrosslength(8);
        g.Appearance.SetPlotOffGraph(c.OffGraph);
        g.SetPlotting(c.Plotting);
        const int pixels = CountColor(RenderGraph(g, Small), Cross);
        if (c.Drawn)
            EXPECT_GE(pixels, 2 * 8) << c.Name;
        else
            EXPECT_EQ(pixels, 0) << c.Name;
    }
}

// In a low graph the y axis's ticks come closer than a line of text: its labels are thinned so
// that none runs into another (the rows of label pixels come in bands a line high at most, with a
// blank row between them).
TEST(GraphPaint, YLabelsOfALowGraphDoNotRunIntoEachOther) {
    TxyGraph g;
    FixAxes(g, 0, 4.5, 12, 14.4);
    g.YAxis.SetStepSize(0.2); // 13 ticks in a plot some 50 pixels high
    TFont Labels = g.Appearance.LabelFont();
    Labels.Color = 0x0000FF; // red, used by nothing else
    g.Appearance.SetLabelFont(Labels);
    const QImage image = RenderGraph(g, QSize(300, 100));
    const int LineHeight = 14; // the labels' 7 points are some 9 pixels high
    std::vector<int> Bands;
    int Run = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool Red = false;
        for (int x = 0; x < 60 && !Red; ++x) { // left of the plot: the y labels
            const QColor c = image.pixelColor(x, y);
            Red = c.red() > 150 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
        }
        if (Red)
            ++Run;
        else if (Run > 0)
            Bands.push_back(std::exchange(Run, 0));
    }
    ASSERT_GE(Bands.size(), 2u) << "some labels drawn";
    for (int Height : Bands)
        EXPECT_LE(Height, LineHeight);
}

// Marks are drawn only with ShowMarks; those with WhenDrawn false under the series, the others
// over them. A series with ShowSeries off is not drawn at all.
TEST(GraphPaint, MarksUnderOrOverTheSeriesAndHiddenSeries) {
    const QColor CurveColor(0x12, 0x34, 0x56), MarkColor(0x65, 0x43, 0x21);
    const auto draw = [&](bool ShowMarks, bool WhenDrawn, bool ShowSeries) {
        TxyGraph g;
        FixAxes(g, 0, 1, 0, 1);
        TSeries& s = Curve(g, 1, 0x563412);
        s.SetShowPoints(true);
        s.SetFillPoints(true);
        s.SetPointShape(shSquare);
        s.SetPointSize(16);
        s.SetShowSeries(ShowSeries);
        g.Appearance.SetShowMarks(ShowMarks);
        g.AddMark(1, 0x214365, WhenDrawn, mkVerticalLine, QString(), 0.5, 0, 0, 0);
        const QImage image = RenderGraph(g, Small);
        return std::make_pair(CountColor(image, CurveColor), CountColor(image, MarkColor));
    };
    const auto [curveUnder, markUnder] = draw(true, false, true);
    const auto [curveOver, markOver] = draw(true, true, true);
    EXPECT_GT(markUnder, 50); // the line is hidden only where the symbol covers it
    EXPECT_GE(markOver - markUnder, 10);
    EXPECT_GE(curveUnder - curveOver, 10);
    for (bool WhenDrawn : {false, true}) {
        const auto [curve, mark] = draw(false, WhenDrawn, true);
        EXPECT_EQ(mark, 0);
        EXPECT_EQ(curve, curveUnder);
        const auto [hiddenCurve, wholeMark] = draw(true, WhenDrawn, false);
        EXPECT_EQ(hiddenCurve, 0);
        EXPECT_EQ(wholeMark, markOver);
    }
}

// A line stops at a step longer than max(2 s, 3 x the typical step) and starts again after it;
// every other step is joined. Between the columns of two neighbouring points, the curve is
// there exactly when they are joined; symbols are drawn on both sides of a gap.
TEST(GraphPaint, NoLineAcrossAGap) {
    struct Case {
        const char* Name;
        std::vector<double> Steps; // x from 0 on
        double XMin, XMax;         // the x axis
        int Gaps;                  // steps in view that are gaps
    };
    auto repeat = [](std::vector<double> pattern, int times, std::vector<double> tail = {}) {
        std::vector<double> out;
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), pattern.begin(), pattern.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    std::vector<double> tenSecondGap = repeat({1}, 40, {10});
    tenSecondGap = repeat(tenSecondGap, 1, repeat({1}, 40));
    std::vector<double> uneven = repeat({0.5, 1.5, 1, 2.5}, 8, {8});
    uneven = repeat(uneven, 1, repeat({0.5, 1.5, 1, 2.5}, 8));
    const Case cases[] = {
        {"a 10 s gap among 1 s steps", tenSecondGap, 0, 91, 1},
        {"uneven steps and an 8 s gap", uneven, 0, 96, 1},
        {"10 s steps throughout", repeat({10}, 20), 0, 200, 0},
        {"two points outside, a gap between", tenSecondGap, 40.2, 49.8, 1},
        {"two points outside, no gap between", tenSecondGap, 30.2, 30.8, 0},
    };
    const QColor lineColor(0x12, 0x34, 0x56), pointColor(0x65, 0x43, 0x21);
    for (const Case& c : cases) {
        for (bool symbols : {false, true}) {
            TxyGraph g;
            FixAxes(g, c.XMin, c.XMax, 0, 1);
            TSeries& s = g.GetSeries(1);
            s.SetLineColor(0x563412);
            s.SetPointColor(0x214365);
            s.SetShowPoints(symbols);
            s.SetPointShape(shSquare);
            double x = 0;
            s.InsertPoint(x, 0.5);
            for (double step : c.Steps)
                s.InsertPoint(x += step, 0.5);
            const QImage image = RenderGraph(g, Small);
            const QRect plot = PlotArea(g, Small);
            const TAxisScale xs{c.XMin, c.XMax, false, double(plot.left()), double(plot.right())};
            const int row = plot.bottom() - (plot.height() - 1) / 2;
            auto curveAt = [&](int column) {
                for (int y = row - 1; y <= row + 1; ++y)
                    if (QColor(image.pixel(column, y)) == lineColor)
                        return true;
                return false;
            };
            const double gap = GapThresholdOf(s.Points());
            int gaps = 0;
            for (int i = 1; i < s.PointCount(); ++i) {
                const double x0 = s.Point(i - 1).x, x1 = s.Point(i).x;
                const int c0 = std::max(int(SnapPixel(xs.ToPixel(x0))), plot.left());
                const int c1 = std::min(int(SnapPixel(xs.ToPixel(x1))), plot.right());
                if (c1 - c0 < 2 || c1 < plot.left() || c0 > plot.right())
                    continue; // no column lies between them in the plot
                const bool joined = !(x1 - x0 > gap);
                gaps += !joined;
                const int clear = symbols ? 4 : 1; // symbols cover the line beside the points
                for (int column = c0 + clear; column <= c1 - clear; ++column)
                    ASSERT_EQ(curveAt(column), joined)
                        << c.Name << ", symbols " << symbols << ": column " << column
                        << " between x " << x0 << " and " << x1;
                if (symbols && !joined && x0 >= c.XMin && x1 <= c.XMax) {
                    EXPECT_EQ(QColor(image.pixel(c0, row)), pointColor) << c.Name;
                    EXPECT_EQ(QColor(image.pixel(c1, row)), pointColor) << c.Name;
                }
            }
            EXPECT_EQ(gaps, c.Gaps) << c.Name;
        }
    }
}

// Dense points none of which is joined to the next (every step among them a gap): nothing of
// the line in their columns, however many of them share a column; the 1 s steps on either side
// are drawn.
TEST(GraphPaint, NoLineAmongPointsThatAreAllGaps) {
    TxyGraph g;
    TSeries& s = g.GetSeries(1);
    s.SetLineColor(0x563412);
    s.SetShowPoints(false);
    g.SetPlotting(false);
    double x = 0;
    for (int i = 0; i < 6000; ++i)
        s.InsertPoint(x += 1, 0.25 + 0.5 * (i % 2)); // a band of noise
    const double isolatedFrom = x + 4;
    for (int i = 0; i < 8000; ++i)
        s.InsertPoint(x += 4, 0.25 + 0.5 * (i % 2));
    const double isolatedTo = x;
    for (int i = 0; i < 6000; ++i)
        s.InsertPoint(x += 1, 0.25 + 0.5 * (i % 2));
    g.SetPlotting(true);
    FixAxes(g, 0, x, 0, 1);
    const QImage image = RenderGraph(g, Small);
    const QRect plot = PlotArea(g, Small);
    const TAxisScale xs{0, x, false, double(plot.left()), double(plot.right())};
    const QColor line(0x12, 0x34, 0x56);
    auto curveIn = [&](int column) {
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            if (QColor(image.pixel(column, y)) == line)
                return true;
        return false;
    };
    const int from = int(xs.ToPixel(isolatedFrom)) + 2, to = int(xs.ToPixel(isolatedTo)) - 2;
    ASSERT_GT(to - from, 100); // more than 32 points a column
    for (int column = from; column <= to; ++column)
        ASSERT_FALSE(curveIn(column)) << column;
    for (int column = plot.left() + 1; column < from - 3; ++column)
        ASSERT_TRUE(curveIn(column)) << column;
    for (int column = to + 3; column < plot.right(); ++column)
        ASSERT_TRUE(curveIn(column)) << column;
}

TEST(GraphPaint, EmptyAndOddGraphsPaintWithoutHarm) {
    TxyGraph g;
    for (QSize size : {QSize(1, 1), QSize(30, 20), QSize(2000, 50)})
        EXPECT_EQ(RenderGraph(g, size).size(), size);
    TSeries& s = g.GetSeries(1);
    s.InsertPoint(1.0, std::nan(""));
    s.InsertPoint(2.0, 1e300);
    s.InsertPoint(3.0, -1e300);
    s.InsertPoint(4.0, 1.0);
    g.XAxis.SetAutoSizing(true);
    g.YAxis.SetAutoSizing(true);
    g.YAxis.SetLogScale(true);
    EXPECT_EQ(RenderGraph(g, Canvas).size(), Canvas);
    g.YAxis.SetLogScale(false);
    g.Appearance.SetPlotOffGraph(true);
    EXPECT_EQ(RenderGraph(g, Canvas).size(), Canvas);
}

// Pictures for a person to look at: written only when CM_VIEW_SHOTS names a folder.
TEST(GraphPaint, Screenshots) {
    QString folder = qEnvironmentVariable("CM_VIEW_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CM_VIEW_SHOTS to a folder to get the pictures";
    QDir().mkpath(folder);
    TxyGraph live;
    live.Appearance.SetGraphTitle(QString());
    live.XAxis.SetTitle("t, s");
    live.YAxis.SetTitle("U, V");
    live.XAxis.SetAutoSizing(true);
    live.YAxis.SetAutoSizing(true);
    live.XAxis.SetAutoStepping(true);
    live.YAxis.SetAutoStepping(true);
    TSeries& s = live.GetSeries(1);
    s.SetShowPoints(false);
    for (int t = 0; t < 3600; ++t)
        s.InsertPoint(t, 1.2 + 0.25 * (1 - std::exp(-t / 900.0)) + 0.003 * std::sin(t / 7.0));
    RenderGraph(live, QSize(696, 480)).save(folder + "/live.png");
    // The same run with the line lost for ten minutes, on a time axis in h:mm:ss.
    live.SetPlotting(false);
    for (int t = 3600 + 600; t < 7200; ++t)
        s.InsertPoint(t, 1.45 + 0.003 * std::sin(t / 7.0));
    live.SetPlotting(true);
    TViewOptions hms;
    hms.TimeAxisHms = true;
    RenderGraph(live, QSize(696, 480), nullptr, hms).save(folder + "/gap-hms.png");

    Decorated d;
    d.G.Appearance.SetGraphTitle("Charge run 12");
    d.G.YAxis_Second.SetShowAxis(true);
    d.G.YAxis_Second.SetAutoSizing(true);
    d.G.YAxis_Second.SetAutoStepping(true);
    d.G.YAxis_Second.SetTitle("T, C");
    TSeries& t = d.G.GetSeries(2);
    t.SetAxis(TSeriesAxis::YAxis_Second);
    t.SetShowInLegend(4);
    for (int i = 0; i <= 100; i += 5)
        t.InsertPoint(i, 20 + i * 0.3);
    TSeries& u = d.G.GetSeries(3);
    u.SetShowInLegend(2);
    for (int i = 0; i <= 100; i += 10)
        u.InsertPoint(i, std::cos(i / 10.0) * 0.5);
    d.G.AddMark(2, 0x0000FF, true, mkVerticalLine, "start", 20, 0, 0, 0);
    d.G.AddMark(3, 0x008000, true, mkBox, "peak", 16, 1.0, 6, 0);
    d.G.AddMark(4, 0x800080, false, mkLine, "trend", 0, -1, 100, 1);
    d.G.Legend.SetBorderStyle(bsSingle);
    d.G.Legend.SetLeft(60);
    d.G.Legend.SetTop(40);
    d.G.Legend.SetWidth(300);
    RenderGraph(d.G, QSize(696, 480)).save(folder + "/decorated.png");

    TxyGraph scales;
    scales.XAxis.SetShowAsTime(true);
    scales.XAxis.SetDateTimeFormat("dd-mmm hh:nn");
    scales.YAxis.SetLogScale(true);
    scales.YAxis.SetMin(0.1);
    scales.YAxis.SetMax(1000.0);
    scales.XAxis.SetMin(45000.0);
    scales.XAxis.SetMax(45002.0);
    scales.XAxis.SetStepSize(0.25);
    TSeries& e = scales.GetSeries(1);
    for (int i = 0; i <= 48; ++i)
        e.InsertPoint(45000.0 + i / 24.0, std::pow(10.0, -1 + i / 12.0));
    RenderGraph(scales, QSize(696, 480)).save(folder + "/scales.png");
    scales.SetPlotting(false);
    RenderGraph(scales, QSize(696, 480)).save(folder + "/plotting_off.png");
}

} // namespace
