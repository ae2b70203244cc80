// Painting a whole graph: background, grid, axes, labels, titles, cross, marks, series, legend.
#pragma once

#include "chart/view/viewaxis.h"
#include "chart/view/viewzoom.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstdint>

class TAxis;
class TxyGraph;

// How a view shows a graph beyond the graph's own settings (nothing of it goes into a file).
struct TViewOptions {
    // The x axis, when linear, labelled as h:mm:ss in steps of whole seconds, minutes, hours or
    // days (TimeStep) and titled XHmsTitle.
    bool TimeAxisHms = false;
    // The x axis, when linear, labelled in the local time of day, TimeOrigin (ms since the
    // epoch) at its 0 (TLabelStyle::TimeOfDay), and titled XClockTitle; before TimeAxisHms.
    bool TimeOfDay = false;
    qint64 TimeOrigin = 0;
};

inline constexpr char XHmsTitle[] = "t, h:mm:ss";
inline constexpr char XClockTitle[] = "Local time";

// Where a paint puts the plot and how it maps the values of each axis to device pixels.
struct TGraphLayout {
    QRect Plot;
    TShownRanges Shown;
    TAxisScale X, Y, Y2;
    bool Valid = false;  // the axes can be drawn and series plotted against them
    bool XHms = false;   // the x axis is labelled h:mm:ss
    bool XClock = false; // the x axis is labelled in the time of day, XOrigin at its 0
    qint64 XOrigin = 0;
};

// The layout of a paint at that size: the axes fitted first while the graph plots, and the
// ranges of Zoom shown in place of theirs.
TGraphLayout LayoutGraph(TxyGraph& Graph, QSize Size, const TViewZoom* Zoom = nullptr,
                         const TViewOptions& Options = {});

// The frame of a graph (background, grid, axes, labels, titles) as a paint drew it, with what it
// was drawn from: the graph, its settings revision, the layout of the paint and the image's
// size, pixel ratio and format. A paint that would draw the same frame copies it.
struct TFrameCache {
    QImage Image; // null: nothing kept
    const TxyGraph* Graph = nullptr;
    long Revision = 0;
    TGraphLayout Layout;
};

// Paints Graph over a device of the given size. With Plotting on the axes are fitted first and
// everything is drawn; with Plotting off only the frame of the graph (no series, marks or legend).
// With EveryCurveInKey the legend is drawn whatever its own setting, naming every curve (a series
// shown with points; "Series N" when it has no name) with its line or symbol: a picture for a
// report tells its curves apart. The graph's settings stay as they are. With a Frame the painter
// must draw on an image of that size from its top left corner, as it comes: the frame kept there
// is copied when it is the one this paint draws, else drawn and kept.
TGraphLayout PaintGraph(TxyGraph& Graph, QPainter& Painter, QSize Size,
                        const TViewZoom* Zoom = nullptr, const TViewOptions& Options = {},
                        bool EveryCurveInKey = false, TFrameCache* Frame = nullptr);

// The number of the series whose legend entry a paint at any size puts at At; 0 for none.
std::int32_t LegendSeriesAt(const TxyGraph& Graph, QPoint At);

// The curves a paint draws: series shown that have points.
int CurveCount(const TxyGraph& Graph);

// The graph as an image of the given size.
QImage RenderGraph(TxyGraph& Graph, QSize Size, const TViewZoom* Zoom = nullptr,
                   const TViewOptions& Options = {});

// How the labels of an axis are written, from its settings.
TLabelStyle LabelStyleOf(const TAxis& Axis);
// The same of an x axis, labelled in h:mm:ss or not (TGraphLayout::XHms).
TLabelStyle XLabelStyleOf(const TAxis& Axis, bool Hms);
// The same of an x axis as a layout labels it (h:mm:ss, the time of day).
TLabelStyle XLabelStyleOf(const TAxis& Axis, const TGraphLayout& Layout);

// The plot area of a graph painted at that size (inside the margins).
QRect PlotArea(const TxyGraph& Graph, QSize Size);
