/*
 * Works out the ranges and tick steps a paint shows from a graph's axes and an optional zoom, and
 * the ranges that zooming and panning lead to. ShownRanges starts from the graph's own axes and
 * replaces just those the zoom affects, without writing the zoom into the graph. The gesture
 * functions shift pixel ends and read them back through TAxisScale, so linear and logarithmic axes
 * share one arithmetic.
 */
#include "chart/view/viewzoom.h"

#include "chart/axisfit.h"
#include "chart/series.h"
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
        // The index range excludes its end, so the search is for the next double above X.Max: with
        // Max 10, a point at exactly x = 10 still counts. An infinite Max stays infinite.
        size_t to = d.LowerBound(std::nextafter(X.Max, std::numeric_limits<double>::infinity()));
        TColumnSummary sum = d.SummarizeIndices(from, to);
        // The negated comparison also skips a series whose extent is NaN, which would otherwise
        // spread into Lo and Hi.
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
    // Fitting comes first because the axes are copied by value below; a later fit would not reach
    // r.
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

// With P0 0, P1 100, At 25 and Factor 2 the new ends are pixels 12.5 and 62.5. At lies a quarter
// of the way along before and after, so the value under it stays put. Factor must not be 0.
TRange ZoomedAbout(const TAxisScale& Scale, double At, double Factor) {
    return RangeBetween(Scale, At + (Scale.P0 - At) / Factor, At + (Scale.P1 - At) / Factor);
}

// Content moved by 10 pixels brings to P0 what was shown at P0 - 10, hence the minus.
TRange Panned(const TAxisScale& Scale, double Pixels) {
    return RangeBetween(Scale, Scale.P0 - Pixels, Scale.P1 - Pixels);
}

bool Showable(const TRange& Range, bool Log) {
    if (!std::isfinite(Range.Min) || !std::isfinite(Range.Max) || !(Range.Min < Range.Max))
        return false;
    if (Log && !(Range.Min > 0.0))
        return false;
    // The limit grows with the values: around 1000000 a range must be wider than 0.001. The last
    // test catches finite ends whose difference overflows to infinity, such as -1.7e308 and
    // 1.7e308.
    double size = std::max(std::fabs(Range.Min), std::fabs(Range.Max));
    return Range.Max - Range.Min > FinestRelativeRange * size &&
           std::isfinite(Range.Max - Range.Min);
}

double AxisSpan(const TRange& Range, bool Log) {
    return Log ? std::log10(Range.Max) - std::log10(Range.Min) : Range.Max - Range.Min;
}

namespace {

double SpanOrZero(const TRange& Range, bool Log) {
    if (!(Range.Min <= Range.Max) || (Log && !(Range.Min > 0.0)))
        return 0.0;
    const double Span = AxisSpan(Range, Log);
    return std::isfinite(Span) ? Span : 0.0;
}

constexpr TRange Everything{-std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::infinity()};

} // namespace

double DataXSpan(const TxyGraph& Graph, bool Log) {
    bool Any = false;
    TRange X;
    for (int I = 0; I < Graph.NumberOfSeries(); ++I) {
        const TSeries& S = Graph.SeriesAt(I);
        if (!S.ShowSeries() || S.Data().Empty())
            continue;
        const TDataSeries& D = S.Data();
        // Just the first and last points are read, which relies on a series holding its points in
        // ascending x.
        X.Min = Any ? std::min(X.Min, D[0].x) : D[0].x;
        X.Max = Any ? std::max(X.Max, D.Back().x) : D.Back().x;
        Any = true;
    }
    return Any ? SpanOrZero(X, Log) : 0.0;
}

double DataYSpan(const TxyGraph& Graph, TSeriesAxis Axis, bool Log) {
    const TExtent E = ExtentWithin(Graph, Axis, Everything);
    return E.Any ? SpanOrZero({E.Lo, E.Hi}, Log) : 0.0;
}

bool LabelsTellApart(const TRange& Range, bool Log, const TZoomLimits& Limits) {
    const TAxisScale Scale{Range.Min, Range.Max, Log, 0.0, 1.0};
    if ((Limits.Labels.Hms || Limits.Labels.TimeOfDay) && !Log) {
        // Whole seconds: closer than two labelled ticks, the axis tells nothing.
        const double Step = TimeStep(Range.Max - Range.Min, Limits.MinSteps);
        // Distinct labels alone are not enough: with fewer than two ticks there is nothing to tell
        // apart.
        return AxisTicks(Scale, Step, Limits.Labels).size() >= 2 &&
               LabelsDistinct(Scale, Step, Limits.Labels);
    }
    return LabelsDistinct(Scale, ChooseStep(Range.Max - Range.Min, Limits.MinSteps), Limits.Labels);
}

bool BeyondLabels(const TRange& From, const TRange& To, bool Log, const TZoomLimits& Limits) {
    return !LabelsTellApart(To, Log, Limits) && LabelsTellApart(From, Log, Limits);
}

bool WheelZoomed(const TAxisScale& Scale, double At, double Factor, const TZoomLimits& Limits,
                 TRange& Out) {
    TRange R = ZoomedAbout(Scale, At, Factor);
    if (Factor < 1.0) {
        const double Now = AxisSpan({Scale.Min, Scale.Max}, Scale.Log);
        // Already at the limit or past it, so zooming out changes nothing; a MaxSpan of 0 refuses
        // it altogether.
        if (!(Now < Limits.MaxSpan))
            return false;
        // Zooming by Factor divides the span by it, so Now / MaxSpan lands on the limit: a span of
        // 80 with MaxSpan 100 and Factor 0.5 would grow to 160, and is zoomed by 0.8 to 100
        // instead.
        if (!(AxisSpan(R, Scale.Log) <= Limits.MaxSpan))
            R = ZoomedAbout(Scale, At, Now / Limits.MaxSpan); // the last notch lands on the limit
    } else if (BeyondLabels({Scale.Min, Scale.Max}, R, Scale.Log, Limits)) {
        return false;
    }
    if (!Showable(R, Scale.Log))
        return false;
    Out = R;
    return true;
}
