// Zooming a graph's view: the ranges the user chose to look at, kept apart from the graph's
// own fitted axes, and the ranges a paint shows from them.
#pragma once

#include "chart/charttypes.h"
#include "chart/view/viewaxis.h"

class TxyGraph;

// One axis as a paint shows it: its range and the step of its ticks.
struct TShownAxis {
    double Min = 0.0;
    double Max = 1.0;
    double Step = 0.2;
};

struct TShownRanges {
    TShownAxis X, Y, Y2;
};

struct TRange {
    double Min = 0.0;
    double Max = 1.0;
};

// What the user zoomed to. An axis that is not zoomed follows the graph, except that a y axis
// with AutoSizing on fits the data inside a zoomed x range.
struct TViewZoom {
    bool XZoomed = false;
    bool YZoomed = false; // by hand: both y axes show their ranges below
    TRange X, Y, Y2;
    bool Active() const { return XZoomed || YZoomed; }
};

// The ranges a paint shows: the graph's axes (fitted first while it plots) without a zoom, else
// the zoomed ranges, stepped as fitting steps an axis.
TShownRanges ShownRanges(TxyGraph& Graph, const TViewZoom* Zoom);

// What a scale shows between two pixel positions, in either order.
TRange RangeBetween(const TAxisScale& Scale, double A, double B);
// What a scale shows after zooming by Factor (above 1: closer) about the pixel At.
TRange ZoomedAbout(const TAxisScale& Scale, double At, double Factor);
// What a scale shows after moving its content by Pixels.
TRange Panned(const TAxisScale& Scale, double Pixels);
// Whether a range can be shown: finite, in order, wider than doubles resolve there, and above
// zero on a logarithmic axis.
bool Showable(const TRange& Range, bool Log);

// What a zoom may show of one axis: spans at most MaxSpan (in decades on a logarithmic axis), and
// no span so fine that the tick labels, stepped as ShownRanges steps them, repeat.
struct TZoomLimits {
    double MaxSpan = 0.0;
    int MinSteps = 5;
    TLabelStyle Labels;
};

// The span of a range as an axis shows it: in decades on a logarithmic axis.
double AxisSpan(const TRange& Range, bool Log);
// The span of the data of the shown series along x, or along one y axis (from each series'
// zero); 0 without data, or when a logarithmic axis cannot show it.
double DataXSpan(const TxyGraph& Graph, bool Log);
double DataYSpan(const TxyGraph& Graph, TSeriesAxis Axis, bool Log);
// Whether the tick labels of a range tell the ticks apart.
bool LabelsTellApart(const TRange& Range, bool Log, const TZoomLimits& Limits);
// Whether zooming in from one range to another goes beyond what the labels resolve: they tell
// the ticks apart at From, no longer at To. (Labels that repeat at a wide range, as a time of
// day on ticks a day apart, do not keep the zoom from going closer.)
bool BeyondLabels(const TRange& From, const TRange& To, bool Log, const TZoomLimits& Limits);
// What a wheel notch zooming by Factor about the pixel At shows, within the limits: zooming out
// lands on MaxSpan at most, zooming in stops where the labels would begin to repeat. False:
// nothing changes.
bool WheelZoomed(const TAxisScale& Scale, double At, double Factor, const TZoomLimits& Limits,
                 TRange& Out);
