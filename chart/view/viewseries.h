// Drawing one series: its joining line and its symbols, per pixel column for long series.
#pragma once

#include "chart/view/viewaxis.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// Read access to the points of a series, held in ascending x.
class TSeriesAccess {
public:
    virtual ~TSeriesAccess() = default;
    virtual int64_t Count() const = 0;
    virtual double X(int64_t Index) const = 0;
    virtual double Y(int64_t Index) const = 0;
    // The first index whose x is not below Value (Count() when there is none), given that
    // every index before From is below it.
    virtual int64_t LowerBound(double Value, int64_t From) const = 0;
    // The smallest and the largest y among the points [From, To), From < To, ignoring y
    // that are not numbers (then the smallest is above the largest).
    virtual std::pair<double, double> MinMax(int64_t From, int64_t To) const = 0;
    // Gaps: no line joins point Index - 1 to point Index when the step into Index is a gap.
    // Without an override a series has no gaps.
    virtual bool GapBefore(int64_t /*Index*/) const { return false; }
    // The first index in [From, To) with a gap before it; To when none.
    virtual int64_t NextGap(int64_t From, int64_t To) const { return std::max(From, To); }
    // Whether every index in [From, To) has a gap before it.
    virtual bool AllGaps(int64_t From, int64_t To) const { return From >= To; }
};

struct TSeriesLook {
    bool ShowLine = true;
    bool ShowPoints = false;
    bool FillPoints = true;
    QColor LineColor;
    QColor PointColor;
    QColor FillBackground; // the fill of symbols that are not filled with their colour
    int PointShape = 0;    // 0 square, 1 circle, 2 diamond, 3 cross, 4 step
    int PointSize = 4;
    Qt::PenStyle LineStyle = Qt::SolidLine;
    double ZeroValue = 0.0; // subtracted from every y
};

// Up to this many points in view, symbols are drawn point by point.
inline constexpr int64_t SymbolPointLimit = 20000;

// Pixel of a coordinate: rounded, so that every point sits on a whole pixel.
inline double SnapPixel(double Pixel) {
    return std::floor(Pixel + 0.5);
}

// Draws a series whose y belongs to YScale over the device pixels of Area (the clip rectangle
// widened by the symbols' half size). The picture is the one of joining every point to the next
// but across a gap, each in its column of ColumnBounds() and its row RowOf(), and of a symbol at
// every point, but the cost grows with the columns, not with the points (nor with the gaps: past
// 31 gaps inside one column, the rest of its points go as one stroke, unless no two of them are
// joined). A Cut box that is not empty stands in for a clip the painter ignores: lines are cut
// to it, symbols outside it left out.
void DrawSeries(QPainter& Painter, const TSeriesAccess& Data, const TAxisScale& XScale,
                const TAxisScale& YScale, const TSeriesLook& Look, QRect Area,
                const QRectF& Cut = QRectF());

// Cuts the segment A-B to Box (edges included); false when nothing of it is inside.
bool CutSegment(QPointF& A, QPointF& B, const QRectF& Box);

// Whether the painter's device drops clipping, as Qt's SVG generator does: then the chart cuts
// what it draws to the plot itself.
bool IgnoresClipping(const QPainter& Painter);

// The x boundaries of the device columns First to Last: column c holds the x values from
// Bounds[c - First] up to, not including, Bounds[c - First + 1].
std::vector<double> ColumnBounds(const TAxisScale& XScale, int First, int Last);

// The row of a y value on the device, with the series' zero value taken off.
double RowOf(const TAxisScale& YScale, double Y, double ZeroValue);

// One symbol at a pixel; for the step shape NextX is where the bar ends.
void DrawSymbol(QPainter& Painter, const TSeriesLook& Look, QPoint At, int NextX);
// Sets the painter's pen and brush for DrawSymbol.
void PrepareSymbols(QPainter& Painter, const TSeriesLook& Look);
