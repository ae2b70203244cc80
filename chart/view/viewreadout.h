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

// How the rows read: the name of the x row and the texts of x and y values.
struct TReadoutFormat {
    QString XName; // empty: the x axis title
    std::function<QString(double)> X;
    std::function<QString(double)> Y;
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

// The readout for the mouse at At over a paint with that layout; not shown outside the plot.
TReadout ReadoutAt(const TxyGraph& Graph, const TGraphLayout& Layout, QPoint At,
                   const TReadoutFormat& Format, const QFont& Font);

void DrawReadout(QPainter& Painter, const TReadout& Readout, const QFont& Font);
