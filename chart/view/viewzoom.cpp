#include "chart/view/viewzoom.h"

#include "chart/axisfit.h"
#include "chart/xygraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Narrower ranges would show labels that doubles cannot tell apart.
constexpr double FinestRelativeRange = 1e-9;

TShownAxis AxisAsFitted(const TAxis& Axis) {
    return {Axis.Min(), Axis.Max(), Axis.StepSize()};
}

// A range of the user's own, stepped as a fitted axis with AutoStepping.
TShownAxis ZoomedAxis(const TxyGraph& Graph, const TRange& Range) {
    double step = ChooseStep(Range.Max - Range.Min, Graph.Appearance.MinSteps());
    return {Range.Min, Range.Max, step};
}

// Smallest and largest y (from the series' zero) of the shown series on Axis within an x range.
struct TExtent {
    bool Any = false;
    double Lo = 0.0;
    double Hi = 0.0;
};

TExtent ExtentWithin(const TxyGraph& Graph, TSeriesAxis Axis, const TRange& X) {
    TExtent e;
    for (int i = 0; i < Graph.NumberOfSeries(); ++i) {
        const TSeries& s = Graph.SeriesAt(i);
        if (!s.ShowSeries() || s.Axis() != Axis)
            continue;
        const TDataSeries& d = s.Data();
        size_t from = d.LowerBound(X.Min);
        size_t to = d.LowerBound(std::nextafter(X.Max, std::numeric_limits<double>::infinity()));
        TColumnSummary sum = d.SummarizeIndices(from, to);
        if (!sum.Any || !(sum.MinY <= sum.MaxY))
            continue;
        double lo = sum.MinY - s.ZeroValue(), hi = sum.MaxY - s.ZeroValue();
        e.Lo = e.Any ? std::min(e.Lo, lo) : lo;
        e.Hi = e.Any ? std::max(e.Hi, hi) : hi;
        e.Any = true;
    }
    return e;
}

// A y axis in a zoomed x range: fitted to the data there when it fits itself at all.
TShownAxis YWithin(const TxyGraph& Graph, const TAxis& Axis, TSeriesAxis Which, const TRange& X) {
    if (!Axis.AutoSizing())
        return AxisAsFitted(Axis);
    TExtent e = ExtentWithin(Graph, Which, X);
    TAxisRange r = Graph.FittedRange(Axis, e.Any, e.Lo, e.Hi);
    return {r.Min, r.Max, r.StepSize};
}

} // namespace

TShownRanges ShownRanges(TxyGraph& Graph, const TViewZoom* Zoom) {
    if (Graph.Plotting())
        Graph.FitAxes();
    TShownRanges r{AxisAsFitted(Graph.XAxis), AxisAsFitted(Graph.YAxis),
                   AxisAsFitted(Graph.YAxis_Second)};
    if (!Zoom)
        return r;
    if (Zoom->XZoomed)
        r.X = ZoomedAxis(Graph, Zoom->X);
    if (Zoom->YZoomed) {
        r.Y = ZoomedAxis(Graph, Zoom->Y);
        r.Y2 = ZoomedAxis(Graph, Zoom->Y2);
    } else if (Zoom->XZoomed) {
        r.Y = YWithin(Graph, Graph.YAxis, TSeriesAxis::YAxis, Zoom->X);
        r.Y2 = YWithin(Graph, Graph.YAxis_Second, TSeriesAxis::YAxis_Second, Zoom->X);
    }
    return r;
}

TRange RangeBetween(const TAxisScale& Scale, double A, double B) {
    double a = Scale.FromPixel(A), b = Scale.FromPixel(B);
    return {std::min(a, b), std::max(a, b)};
}

TRange ZoomedAbout(const TAxisScale& Scale, double At, double Factor) {
    return RangeBetween(Scale, At + (Scale.P0 - At) / Factor, At + (Scale.P1 - At) / Factor);
}

TRange Panned(const TAxisScale& Scale, double Pixels) {
    return RangeBetween(Scale, Scale.P0 - Pixels, Scale.P1 - Pixels);
}

bool Showable(const TRange& Range, bool Log) {
    if (!std::isfinite(Range.Min) || !std::isfinite(Range.Max) || !(Range.Min < Range.Max))
        return false;
    if (Log && !(Range.Min > 0.0))
        return false;
    double size = std::max(std::fabs(Range.Min), std::fabs(Range.Max));
    return Range.Max - Range.Min > FinestRelativeRange * size &&
           std::isfinite(Range.Max - Range.Min);
}
