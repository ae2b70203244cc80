// The readout under the mouse: a vertical cursor line and, beside it, the time and the value of
// every shown series there, each from the series' point nearest in x.
#pragma once

#include "chart/view/viewpaint.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class TxyGraph;

struct TReadoutRow {
    QString Name;
    QString Value;
    QColor Color;
};

// How finely a value read on an axis is written: to the resolution of the axis as it is shown.
struct TReadoutDigits {
    // One decimal more than the axis' tick labels show (ticks 12.2, 12.4: 12.37); -1 where they
    // are no numbers in fixed notation (a logarithmic axis, h:mm:ss, dates, with an exponent).
    int Decimals = -1;
    // Of a time in seconds: to a tenth of the ticks' step ("0:02:03.45" between ticks half a
    // second apart), whole seconds from ticks 10 s apart up.
    int SecondsDecimals = 0;
};

// The digits of Value read on a scale whose ticks are asked for with Step and labelled in Style,
// worked out from the step the ticks go by (on a logarithmic axis, the decade of Value).
TReadoutDigits ReadoutDigits(const TAxisScale& Scale, double Step, const TLabelStyle& Style,
                             double Value);

// Value in fixed notation with that many decimals ("-0.00" written "0.00"); a value with no
// decimals of its own (Decimals -1, huge or not finite) as six significant digits.
QString ReadoutNumber(double Value, int Decimals);

// How the rows read: the name of the x row and the texts of x and y values, each to the digits
// of its axis. Without a function of its own a value is written by ReadoutNumber.
struct TReadoutFormat {
    QString XName; // empty: the x axis title
    std::function<QString(double, const TReadoutDigits&)> X;
    std::function<QString(double, const TReadoutDigits&)> Y;
};

struct TReadout {
    bool Shown = false;
    int LineX = 0;                 // column of the cursor line, which spans the plot's height
    QRect Plot;                    // the plot area the line runs through
    QRect Box;                     // where the rows stand
    double X = 0.0;                // the x the first row shows
    std::vector<TReadoutRow> Rows; // x first, then one row per series with a value there
    std::vector<QPoint> Dots;      // the points read, on the device
    std::vector<QColor> DotColors;

    // Every pixel the readout covers, for a repaint of just that.
    QRect Bounds() const;
};

// A graph read at the same moment as the one under the mouse (the graphs linked in time), as
// its own view shows it.
struct TReadoutSource {
    const TxyGraph* Graph = nullptr;
    TGraphLayout Layout;
    TReadoutFormat Format;
};

// The readout for the mouse at At over a paint with that layout; not shown outside the plot.
// With Linked (the graph itself among them) the rows after the time are every linked graph's,
// in their order, each from its curves' points nearest to the time read: a graph's one curve
// named by its axis title, several by the title and their names.
TReadout ReadoutAt(const TxyGraph& Graph, const TGraphLayout& Layout, QPoint At,
                   const TReadoutFormat& Format, const QFont& Font,
                   const std::vector<TReadoutSource>& Linked = {});

// The cursor line of a readout at the time X in another view linked to this one, with the
// points read on it and no rows; not shown where X lies outside the plot.
TReadout CursorAt(const TxyGraph& Graph, const TGraphLayout& Layout, double X);

void DrawReadout(QPainter& Painter, const TReadout& Readout, const QFont& Font);
