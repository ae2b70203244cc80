// Zooming a graph's view: the ranges the user chose to look at, kept apart from the graph's
// own fitted axes, and the ranges a paint shows from them.
#pragma once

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
