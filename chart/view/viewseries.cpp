#include "chart/view/viewseries.h"

#include "chart/view/viewpixels.h"

#include <QPaintEngine>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A column draws this many runs between gaps one by one at most.
constexpr int MaxRunsPerColumn = 32;

// Vertices beyond this box are cut in double precision before Qt sees them.
constexpr double SafeReach = 1e5;
const QRectF SafeBox(QPointF(-SafeReach, -SafeReach), QPointF(SafeReach, SafeReach));

// A box's edges once, for a test per vertex as QRectF::contains makes it.
class TInside {
public:
    explicit TInside(const QRectF& Box) {
        const QRectF b = Box.normalized();
        L = b.left();
        R = b.right();
        T = b.top();
        B = b.bottom();
        Null = L == R || T == B;
    }
    bool operator()(const QPointF& P) const {
        return !Null && P.x() >= L && P.x() <= R && P.y() >= T && P.y() <= B;
    }

private:
    double L, R, T, B;
    bool Null;
};

// Joins the vertices; a vertex with a coordinate that is not a number breaks the line.
// Solid lines go segment by segment, so that each segment's pixels depend on its own ends
// only and the picture cannot depend on how many vertices a column had; styled lines go as
// polylines, so that their pattern runs on across the vertices.
// Vertices outside Box: the segments that reach them are cut to it.
// Where a solid 1-pixel cosmetic line joining two vertices of one column lights the pixels of the
// column between them and nothing else, as it does on an image drawn without a transform: a
// rectangle filled in their colour, much cheaper for Qt than a line, gives the same pixels.
bool ColumnsAsRects(const QPainter& Painter) {
    const QPaintEngine* engine = Painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster &&
           Painter.deviceTransform().isIdentity() &&
           !Painter.testRenderHint(QPainter::Antialiasing);
}

// The buffers of the series painter, kept by each thread from one paint to the next: a page of
// fresh memory costs a fault at its first write, so buffers made anew at each paint would charge
// the paint that first draws many columns (the first after a load) with faults a redraw never
// pays.
struct TScratch {
    std::vector<QPointF> Vertices;
    std::vector<QLineF> Lines;
    std::vector<QRect> Rects;
};

TScratch& Scratch() {
    thread_local TScratch scratch;
    return scratch;
}

// Room for at least N, written once when it grows so that its pages are in memory from then on.
template <class T> void Ready(std::vector<T>& Buffer, size_t N) {
    if (Buffer.capacity() >= N)
        return;
    Buffer.clear();
    Buffer.resize(N);
    Buffer.clear();
}

void EmitPath(QPainter& Painter, const std::vector<QPointF>& Vertices, bool Segments,
              const QRectF& Box) {
    const TInside inside(Box);
    const bool columnRects = Segments && ColumnsAsRects(Painter);
    std::vector<QRect>& rects = Scratch().Rects;
    rects.clear();
    auto usable = [](const QPointF& v) { return !std::isnan(v.x()) && !std::isnan(v.y()); };
    std::vector<QLineF>& lines = Scratch().Lines;
    lines.clear();
    if (Segments)
        lines.reserve(Vertices.size());
    QPolygonF run;
    auto flush = [&] {
        if (run.size() >= 2)
            Painter.drawPolyline(run);
        run.clear();
    };
    for (size_t i = 0; i < Vertices.size(); ++i) {
        const QPointF& v = Vertices[i];
        if (!usable(v)) {
            if (!Segments)
                flush();
            continue;
        }
        const bool joined = i > 0 && usable(Vertices[i - 1]);
        const bool in = inside(v);
        if (in && (!joined || inside(Vertices[i - 1]))) {
            // A segment inside the box, in the order the polyline of its run would have it.
            if (Segments) {
                const QPointF& u = Vertices[i - 1];
                if (joined && columnRects && u.x() == v.x() && u.y() != v.y()) {
                    const double top = std::min(u.y(), v.y());
                    rects.emplace_back(int(v.x()), int(top), 1, int(std::fabs(v.y() - u.y())) + 1);
                } else if (joined) {
                    lines.emplace_back(u, v);
                }
            } else {
                run << v;
            }
            continue;
        }
        // A segment that reaches outside the box: its visible part on its own.
        if (!Segments)
            flush();
        QPointF a = joined ? Vertices[i - 1] : v, b = v;
        if (joined && CutSegment(a, b, Box))
            lines.emplace_back(a, b);
        if (in && !Segments)
            run << v;
    }
    if (!Segments)
        flush();
    if (!lines.empty())
        Painter.drawLines(lines.data(), int(lines.size()));
    if (!rects.empty() && !FillRectsStraight(Painter, rects)) {
        const QPen pen = Painter.pen();
        const QBrush brush = Painter.brush();
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(pen.color());
        Painter.drawRects(rects.data(), int(rects.size()));
        Painter.setPen(pen);
        Painter.setBrush(brush);
    }
}

struct TColumns {
    int First = 0;
    std::vector<int64_t> Start; // Start[k]: first point of column First + k; one more entry
};

TColumns SplitColumns(const TSeriesAccess& Data, const TAxisScale& XScale, int First, int Last) {
    TColumns columns;
    columns.First = First;
    std::vector<double> bounds = ColumnBounds(XScale, First, Last);
    columns.Start.reserve(bounds.size());
    int64_t from = 0;
    for (double b : bounds) {
        from = Data.LowerBound(b, from);
        columns.Start.push_back(from);
    }
    return columns;
}

class TSeriesPainter {
public:
    TSeriesPainter(QPainter& Painter, const TSeriesAccess& Data, const TAxisScale& XScale,
                   const TAxisScale& YScale, const TSeriesLook& Look, QRect Area, QRectF Cut)
        : P(Painter), D(Data), XS(XScale), YP(YScale), L(Look), A(Area), Cut(Cut),
          C(SplitColumns(Data, XScale, Area.left(), Area.right())) {}

    void Line();
    void Symbols();

private:
    // RowOf(the y scale, Y, L.ZeroValue).
    double RowOfY(double Y) const { return SnapPixel(YP(Y - L.ZeroValue)); }
    double Row(int64_t I) const { return RowOfY(D.Y(I)); }
    QPointF Outside(int64_t I) const { return {SnapPixel(XS.ToPixel(D.X(I))), Row(I)}; }
    int64_t Begin() const { return C.Start.front(); }
    int64_t End() const { return C.Start.back(); }
    int Columns() const { return int(C.Start.size()) - 1; }
    int64_t NextGap(int64_t From, int64_t To) const;
    void ColumnVertices(int K, bool Solid, std::vector<QPointF>& Out) const;
    void RunVertices(double X, int64_t From, int64_t To, bool Solid,
                     std::vector<QPointF>& Out) const;
    void PointSymbols();
    void ColumnSymbols();
    void MarkRows(int64_t From, int64_t To, std::vector<char>& Seen) const;
    int NextX(int64_t I, int K) const;
    void Symbol(double X, double Y, int NextX);
    bool Mergeable() const;
    void SymbolRun(int X, int FirstRow, int LastRow);

    QPainter& P;
    const TSeriesAccess& D;
    const TAxisScale& XS;
    const TPixelMap YP; // the y scale
    const TSeriesLook& L;
    QRect A;
    QRectF Cut; // empty, or the box that lines are cut to and symbols kept in
    TColumns C;
    // The last search for a gap: none in [GapFrom, GapAt), and GapAt has one or is End().
    mutable int64_t GapFrom = -1;
    mutable int64_t GapAt = -1;
};

// As the store's NextGap for To <= End(), but one search serves every column up to the next
// gap: a series without gaps is searched once, not once per column.
int64_t TSeriesPainter::NextGap(int64_t From, int64_t To) const {
    if (From >= To)
        return To;
    if (From < GapFrom || From > GapAt) {
        GapFrom = From;
        GapAt = D.NextGap(From, End());
    }
    return std::min(GapAt, To);
}

// The vertices of the points [From, To) of column X: the first, the extremes between when there
// are more than two, the last. Only the first and the last join what comes before and after.
void TSeriesPainter::RunVertices(double X, int64_t From, int64_t To, bool Solid,
                                 std::vector<QPointF>& Out) const {
    Out.emplace_back(X, Row(From));
    // The order of the extremes does not matter: either way the column is covered from
    // the one to the other.
    if (To - From > 2) {
        auto [lo, hi] = D.MinMax(From, To);
        if (lo <= hi) {
            // The rows of the first and last point lie between the extremes, so a solid line
            // covers the column with one segment between breaks: the same pixels, drawn once
            // (a column of noise can span the plot's height).
            const QPointF gap(X, std::nan(""));
            if (Solid)
                Out.push_back(gap);
            Out.emplace_back(X, RowOfY(lo));
            Out.emplace_back(X, RowOfY(hi));
            if (Solid)
                Out.push_back(gap);
        }
    }
    if (To - 1 != From)
        Out.emplace_back(X, Row(To - 1));
}

// A column's points run from gap to gap; a break (a NaN vertex) stands for each gap.
void TSeriesPainter::ColumnVertices(int K, bool Solid, std::vector<QPointF>& Out) const {
    int64_t a = C.Start[K], b = C.Start[K + 1];
    if (a == b)
        return;
    const double x = C.First + K;
    const QPointF gap(x, std::nan(""));
    if (D.GapBefore(a))
        Out.push_back(gap);
    int64_t from = a;
    for (int runs = 1;; ++runs) {
        const int64_t next = NextGap(from + 1, b);
        if (next == b) {
            RunVertices(x, from, b, Solid, Out);
            return;
        }
        if (runs == MaxRunsPerColumn) {
            // The rest goes as one stroke, unless no two of its points are joined: then only
            // its last point remains, to join the next column.
            if (!D.AllGaps(from + 1, b)) {
                RunVertices(x, from, b, Solid, Out);
            } else {
                Out.push_back(gap);
                Out.emplace_back(x, Row(b - 1));
            }
            return;
        }
        RunVertices(x, from, next, Solid, Out);
        Out.push_back(gap);
        from = next;
    }
}

void TSeriesPainter::Line() {
    if (D.Count() == 0)
        return;
    std::vector<QPointF>& vertices = Scratch().Vertices;
    vertices.clear();
    vertices.reserve(size_t(Columns()) * 6 + 2);
    if (Begin() > 0)
        vertices.push_back(Outside(Begin() - 1));
    const bool solid = L.LineStyle == Qt::SolidLine;
    for (int k = 0; k < Columns(); ++k)
        ColumnVertices(k, solid, vertices);
    if (End() < D.Count()) {
        if (D.GapBefore(End()))
            vertices.emplace_back(0.0, std::nan(""));
        vertices.push_back(Outside(End()));
    }
    QPen pen(L.LineColor, 1, L.LineStyle);
    pen.setCosmetic(true);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    EmitPath(P, vertices, solid, Cut.isEmpty() ? SafeBox : Cut);
}

int TSeriesPainter::NextX(int64_t I, int K) const {
    if (I + 1 >= D.Count())
        return C.First + K;
    if (I + 1 < C.Start[K + 1])
        return C.First + K;
    if (I + 1 >= End())
        return int(std::clamp(SnapPixel(XS.ToPixel(D.X(I + 1))), -SafeReach, SafeReach));
    int k = K + 1;
    while (C.Start[k + 1] == I + 1)
        ++k;
    return C.First + k;
}

void TSeriesPainter::Symbol(double X, double Y, int NextX) {
    int reach = L.PointSize / 2 + 2;
    if (std::isnan(Y) || Y < A.top() - reach || Y > A.bottom() + reach)
        return;
    if (!Cut.isEmpty()) {
        if (!Cut.contains(X, Y))
            return;
        NextX = std::min(NextX, int(Cut.right()));
    }
    DrawSymbol(P, L, QPoint(int(X), int(Y)), NextX);
}

void TSeriesPainter::PointSymbols() {
    for (int k = 0; k < Columns(); ++k)
        for (int64_t i = C.Start[k]; i < C.Start[k + 1]; ++i)
            Symbol(C.First + k, Row(i), NextX(i, k));
}

// Marks the rows of the points [From, To), halving the range until each part lies in one
// row or adds no row that is not marked yet.
void TSeriesPainter::MarkRows(int64_t From, int64_t To, std::vector<char>& Seen) const {
    const int top = A.top();
    auto mark = [&](double row) {
        if (!std::isnan(row) && row >= top && row < top + double(Seen.size()))
            Seen[size_t(row - top)] = 1;
    };
    if (To - From <= 16) {
        for (int64_t i = From; i < To; ++i)
            mark(Row(i));
        return;
    }
    auto [lo, hi] = D.MinMax(From, To);
    if (!(lo <= hi))
        return; // no y that is a number
    // The rows of the extremes are certainly taken; only rows between them need a search.
    double rlo = RowOfY(lo), rhi = RowOfY(hi);
    mark(rlo);
    mark(rhi);
    double r0 = std::max(std::min(rlo, rhi) + 1, double(top));
    double r1 = std::min(std::max(rlo, rhi) - 1, top + double(Seen.size()) - 1);
    bool open = false;
    for (double r = r0; r <= r1 && !open; ++r)
        open = !Seen[size_t(r - top)];
    if (!open)
        return;
    int64_t mid = From + (To - From) / 2;
    MarkRows(From, mid, Seen);
    MarkRows(mid, To, Seen);
}

void TSeriesPainter::ColumnSymbols() {
    std::vector<char> seen;
    for (int k = 0; k < Columns(); ++k) {
        int64_t a = C.Start[k], b = C.Start[k + 1];
        if (a == b)
            continue;
        seen.assign(size_t(A.height()), 0);
        MarkRows(a, b, seen);
        int x = C.First + k;
        for (size_t r = 0; r < seen.size(); ++r) {
            if (!seen[r])
                continue;
            size_t end = r + 1;
            while (Mergeable() && end < seen.size() && seen[end])
                ++end;
            if (end - r > 1)
                SymbolRun(x, A.top() + int(r), A.top() + int(end) - 1);
            else
                Symbol(x, A.top() + double(r), x);
            r = end - 1;
        }
        if (L.PointShape == 4)
            Symbol(x, Row(b - 1), NextX(b - 1, k));
    }
}

// Filled squares and step bars on neighbouring rows of one column make one rectangle: the
// same pixels with one call in place of many.
bool TSeriesPainter::Mergeable() const {
    return L.PointShape == 4 || (L.PointShape == 0 && L.FillPoints);
}

void TSeriesPainter::SymbolRun(int X, int FirstRow, int LastRow) {
    if (!Cut.isEmpty()) {
        if (X < Cut.left() || X > Cut.right())
            return;
        FirstRow = std::max(FirstRow, int(Cut.top()));
        LastRow = std::min(LastRow, int(Cut.bottom()));
        if (FirstRow > LastRow)
            return;
    }
    int size = std::clamp(L.PointSize, 1, 64);
    int half = size / 2;
    if (L.PointShape == 4)
        P.fillRect(QRect(X, FirstRow - half, 1, LastRow - FirstRow + size), L.PointColor);
    else
        P.drawRect(QRect(X - half, FirstRow - half, 2 * half, LastRow - FirstRow + 2 * half));
}

void TSeriesPainter::Symbols() {
    if (D.Count() == 0)
        return;
    PrepareSymbols(P, L);
    if (L.PointShape == 4 && Begin() > 0) {
        QPointF before = Outside(Begin() - 1);
        Symbol(before.x(), before.y(), NextX(Begin() - 1, -1));
    }
    if (End() - Begin() <= SymbolPointLimit)
        PointSymbols();
    else
        ColumnSymbols();
}

} // namespace

bool CutSegment(QPointF& A, QPointF& B, const QRectF& Box) {
    double t0 = 0.0, t1 = 1.0;
    double dx = B.x() - A.x(), dy = B.y() - A.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {A.x() - Box.left(), Box.right() - A.x(), A.y() - Box.top(),
                         Box.bottom() - A.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    QPointF a = A;
    A = a + t0 * (B - a);
    B = a + t1 * (B - a);
    return true;
}

bool IgnoresClipping(const QPainter& Painter) {
    const QPaintEngine* engine = Painter.paintEngine();
    return engine && engine->type() == QPaintEngine::SVG;
}

std::vector<double> ColumnBounds(const TAxisScale& XScale, int First, int Last) {
    std::vector<double> bounds;
    bounds.reserve(size_t(std::max(0, Last - First + 2)));
    for (int c = First; c <= Last + 1; ++c) {
        double b = XScale.FromPixel(c - 0.5);
        if (!bounds.empty() && !(b >= bounds.back()))
            b = bounds.back();
        bounds.push_back(b);
    }
    return bounds;
}

double RowOf(const TAxisScale& YScale, double Y, double ZeroValue) {
    return SnapPixel(YScale.ToPixel(Y - ZeroValue));
}

void PrepareSeriesBuffers(int Columns) {
    // A line visits each column with up to six vertices and joins them with about as many
    // segments and two rectangles.
    // Beyond a wide screen's columns (a large picture saved or printed) they grow as used.
    const size_t vertices = size_t(std::clamp(Columns, 0, 8192)) * 6 + 2;
    TScratch& s = Scratch();
    Ready(s.Vertices, vertices);
    Ready(s.Lines, vertices);
    Ready(s.Rects, vertices / 3);
}

void DrawSeries(QPainter& Painter, const TSeriesAccess& Data, const TAxisScale& XScale,
                const TAxisScale& YScale, const TSeriesLook& Look, QRect Area, const QRectF& Cut) {
    if (Data.Count() == 0 || Area.isEmpty() || !XScale.Valid() || !YScale.Valid())
        return;
    TSeriesPainter painter(Painter, Data, XScale, YScale, Look, Area, Cut);
    if (Look.ShowLine && Look.LineStyle != Qt::NoPen)
        painter.Line();
    if (Look.ShowPoints)
        painter.Symbols();
}

void PrepareSymbols(QPainter& Painter, const TSeriesLook& Look) {
    QPen pen(Look.PointColor, 1, Qt::SolidLine);
    pen.setCosmetic(true);
    Painter.setPen(pen);
    Painter.setBrush(Look.FillPoints ? Look.PointColor : Look.FillBackground);
}

void DrawSymbol(QPainter& Painter, const TSeriesLook& Look, QPoint At, int NextX) {
    int size = std::clamp(Look.PointSize, 1, 64);
    int half = size / 2;
    int x = At.x(), y = At.y();
    switch (Look.PointShape) {
    case 1:
        Painter.drawEllipse(QRect(x - half, y - half, 2 * half, 2 * half));
        break;
    case 2: {
        const QPoint diamond[4] = {{x, y - half}, {x + half, y}, {x, y + half}, {x - half, y}};
        Painter.drawPolygon(diamond, 4);
        break;
    }
    case 3:
        Painter.drawLine(x - half, y - half, x + half, y + half);
        Painter.drawLine(x - half, y + half, x + half, y - half);
        break;
    case 4:
        Painter.fillRect(QRect(x, y - half, std::max(1, NextX - x), size), Look.PointColor);
        break;
    default:
        Painter.drawRect(QRect(x - half, y - half, 2 * half, 2 * half));
        break;
    }
}
