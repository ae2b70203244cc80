#include "chart/view/viewseries.h"

#include <QPaintEngine>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A column draws this many runs between gaps one by one at most.
constexpr int MaxRunsPerColumn = 32;

// Vertices of a solid line drawn in one go.
constexpr size_t SegmentsAtATime = 512;

// Vertices beyond this box are cut in double precision before Qt sees them.
constexpr double SafeReach = 1e5;
const QRectF SafeBox(QPointF(-SafeReach, -SafeReach), QPointF(SafeReach, SafeReach));

// A box's edges once, for a test per vertex as QRectF::contains makes it.
class TInside {
public:
    explicit TInside(const QRectF& Box) {
        const QRectF Normal = Box.normalized();
        L = Normal.left();
        R = Normal.right();
        T = Normal.top();
        B = Normal.bottom();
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
void EmitPath(QPainter& Painter, const std::vector<QPointF>& Vertices, bool Segments,
              const QRectF& Box) {
    const TInside Inside(Box);
    auto Usable = [](const QPointF& V) { return !std::isnan(V.x()) && !std::isnan(V.y()); };
    std::vector<QLineF> Lines;
    if (Segments)
        Lines.reserve(Vertices.size());
    QPolygonF Run;
    auto Flush = [&] {
        if (Run.size() >= 2)
            Painter.drawPolyline(Run);
        Run.clear();
    };
    for (size_t I = 0; I < Vertices.size(); ++I) {
        const QPointF& V = Vertices[I];
        if (!Usable(V)) {
            if (!Segments)
                Flush();
            continue;
        }
        const bool Joined = I > 0 && Usable(Vertices[I - 1]);
        const bool In = Inside(V);
        if (In && (!Joined || Inside(Vertices[I - 1]))) {
            // A segment inside the box, in the order the polyline of its run would have it.
            if (Segments && Joined)
                Lines.emplace_back(Vertices[I - 1], V);
            else if (!Segments)
                Run << V;
            continue;
        }
        // A segment that reaches outside the box: its visible part on its own.
        if (!Segments)
            Flush();
        QPointF A = Joined ? Vertices[I - 1] : V, B = V;
        if (Joined && CutSegment(A, B, Box))
            Lines.emplace_back(A, B);
        if (In && !Segments)
            Run << V;
    }
    if (!Segments)
        Flush();
    if (!Lines.empty())
        Painter.drawLines(Lines.data(), int(Lines.size()));
}

struct TColumns {
    int First = 0;
    std::vector<int64_t> Start; // Start[k]: first point of column First + k; one more entry
};

TColumns SplitColumns(const TSeriesAccess& Data, const TAxisScale& XScale, int First, int Last) {
    TColumns Columns;
    Columns.First = First;
    const std::vector<double> Bounds = ColumnBounds(XScale, First, Last);
    Columns.Start.reserve(Bounds.size());
    int64_t From = 0;
    for (double Bound : Bounds) {
        From = Data.LowerBound(Bound, From);
        Columns.Start.push_back(From);
    }
    return Columns;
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
        const auto [Lo, Hi] = D.MinMax(From, To);
        if (Lo <= Hi) {
            // The rows of the first and last point lie between the extremes, so a solid line
            // covers the column with one segment between breaks: the same pixels, drawn once
            // (a column of noise can span the plot's height).
            const QPointF Break(X, std::numeric_limits<double>::quiet_NaN());
            if (Solid)
                Out.push_back(Break);
            Out.emplace_back(X, RowOfY(Lo));
            Out.emplace_back(X, RowOfY(Hi));
            if (Solid)
                Out.push_back(Break);
        }
    }
    if (To - 1 != From)
        Out.emplace_back(X, Row(To - 1));
}

// A column's points run from gap to gap; a break (a NaN vertex) stands for each gap.
void TSeriesPainter::ColumnVertices(int K, bool Solid, std::vector<QPointF>& Out) const {
    const int64_t First = C.Start[K], Last = C.Start[K + 1];
    if (First == Last)
        return;
    const double X = C.First + K;
    const QPointF Break(X, std::numeric_limits<double>::quiet_NaN());
    if (D.GapBefore(First))
        Out.push_back(Break);
    int64_t From = First;
    for (int Runs = 1;; ++Runs) {
        const int64_t Next = NextGap(From + 1, Last);
        if (Next == Last) {
            RunVertices(X, From, Last, Solid, Out);
            return;
        }
        if (Runs == MaxRunsPerColumn) {
            // The rest goes as one stroke, unless no two of its points are joined: then only
            // its last point remains, to join the next column.
            if (!D.AllGaps(From + 1, Last)) {
                RunVertices(X, From, Last, Solid, Out);
            } else {
                Out.push_back(Break);
                Out.emplace_back(X, Row(Last - 1));
            }
            return;
        }
        RunVertices(X, From, Next, Solid, Out);
        Out.push_back(Break);
        From = Next;
    }
}

void TSeriesPainter::Line() {
    if (D.Count() == 0)
        return;
    QPen Pen(L.LineColor, 1, L.LineStyle);
    Pen.setCosmetic(true);
    P.setPen(Pen);
    P.setBrush(Qt::NoBrush);
    const bool Solid = L.LineStyle == Qt::SolidLine;
    const QRectF& Box = Cut.isEmpty() ? SafeBox : Cut;
    std::vector<QPointF> Vertices;
    if (Begin() > 0)
        Vertices.push_back(Outside(Begin() - 1));
    for (int K = 0; K < Columns(); ++K) {
        ColumnVertices(K, Solid, Vertices);
        // Solid segments go a few hundred at a time, the last vertex kept to join the next
        // ones: the buffers of a paint stay small enough for the heap to hand them out again
        // at the next paint, without fresh pages.
        if (Solid && Vertices.size() >= SegmentsAtATime) {
            EmitPath(P, Vertices, true, Box);
            Vertices.erase(Vertices.begin(), Vertices.end() - 1);
        }
    }
    if (End() < D.Count()) {
        if (D.GapBefore(End()))
            Vertices.emplace_back(0.0, std::numeric_limits<double>::quiet_NaN());
        Vertices.push_back(Outside(End()));
    }
    EmitPath(P, Vertices, Solid, Box);
}

int TSeriesPainter::NextX(int64_t I, int K) const {
    if (I + 1 >= D.Count())
        return C.First + K;
    if (I + 1 < C.Start[K + 1])
        return C.First + K;
    if (I + 1 >= End())
        return int(std::clamp(SnapPixel(XS.ToPixel(D.X(I + 1))), -SafeReach, SafeReach));
    int Column = K + 1;
    while (C.Start[Column + 1] == I + 1)
        ++Column;
    return C.First + Column;
}

void TSeriesPainter::Symbol(double X, double Y, int NextX) {
    const int Reach = L.PointSize / 2 + 2;
    if (std::isnan(Y) || Y < A.top() - Reach || Y > A.bottom() + Reach)
        return;
    if (!Cut.isEmpty()) {
        if (!Cut.contains(X, Y))
            return;
        NextX = std::min(NextX, int(Cut.right()));
    }
    DrawSymbol(P, L, QPoint(int(X), int(Y)), NextX);
}

void TSeriesPainter::PointSymbols() {
    for (int K = 0; K < Columns(); ++K)
        for (int64_t I = C.Start[K]; I < C.Start[K + 1]; ++I)
            Symbol(C.First + K, Row(I), NextX(I, K));
}

// Marks the rows of the points [From, To), halving the range until each part lies in one
// row or adds no row that is not marked yet.
void TSeriesPainter::MarkRows(int64_t From, int64_t To, std::vector<char>& Seen) const {
    const int Top = A.top();
    auto Mark = [&](double At) {
        if (!std::isnan(At) && At >= Top && At < Top + double(Seen.size()))
            Seen[size_t(At - Top)] = 1;
    };
    if (To - From <= 16) {
        for (int64_t I = From; I < To; ++I)
            Mark(Row(I));
        return;
    }
    const auto [Lo, Hi] = D.MinMax(From, To);
    if (!(Lo <= Hi))
        return; // no y that is a number
    // The rows of the extremes are certainly taken; only rows between them need a search.
    const double RowLo = RowOfY(Lo), RowHi = RowOfY(Hi);
    Mark(RowLo);
    Mark(RowHi);
    const double R0 = std::max(std::min(RowLo, RowHi) + 1, double(Top));
    const double R1 = std::min(std::max(RowLo, RowHi) - 1, Top + double(Seen.size()) - 1);
    bool Open = false;
    for (double R = R0; R <= R1 && !Open; ++R)
        Open = !Seen[size_t(R - Top)];
    if (!Open)
        return;
    const int64_t Mid = From + (To - From) / 2;
    MarkRows(From, Mid, Seen);
    MarkRows(Mid, To, Seen);
}

void TSeriesPainter::ColumnSymbols() {
    std::vector<char> Seen;
    for (int K = 0; K < Columns(); ++K) {
        const int64_t First = C.Start[K], Last = C.Start[K + 1];
        if (First == Last)
            continue;
        Seen.assign(size_t(A.height()), 0);
        MarkRows(First, Last, Seen);
        const int X = C.First + K;
        for (size_t R = 0; R < Seen.size(); ++R) {
            if (!Seen[R])
                continue;
            size_t End = R + 1;
            while (Mergeable() && End < Seen.size() && Seen[End])
                ++End;
            if (End - R > 1)
                SymbolRun(X, A.top() + int(R), A.top() + int(End) - 1);
            else
                Symbol(X, A.top() + double(R), X);
            R = End - 1;
        }
        if (L.PointShape == 4)
            Symbol(X, Row(Last - 1), NextX(Last - 1, K));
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
    const int Size = std::clamp(L.PointSize, 1, 64);
    const int Half = Size / 2;
    if (L.PointShape == 4)
        P.fillRect(QRect(X, FirstRow - Half, 1, LastRow - FirstRow + Size), L.PointColor);
    else
        P.drawRect(QRect(X - Half, FirstRow - Half, 2 * Half, LastRow - FirstRow + 2 * Half));
}

void TSeriesPainter::Symbols() {
    if (D.Count() == 0)
        return;
    PrepareSymbols(P, L);
    if (L.PointShape == 4 && Begin() > 0) {
        const QPointF Before = Outside(Begin() - 1);
        Symbol(Before.x(), Before.y(), NextX(Begin() - 1, -1));
    }
    if (End() - Begin() <= SymbolPointLimit)
        PointSymbols();
    else
        ColumnSymbols();
}

} // namespace

bool CutSegment(QPointF& A, QPointF& B, const QRectF& Box) {
    double T0 = 0.0, T1 = 1.0;
    const double Dx = B.x() - A.x(), Dy = B.y() - A.y();
    const double Ps[4] = {-Dx, Dx, -Dy, Dy};
    const double Qs[4] = {A.x() - Box.left(), Box.right() - A.x(), A.y() - Box.top(),
                          Box.bottom() - A.y()};
    for (int I = 0; I < 4; ++I) {
        if (Ps[I] == 0.0) {
            if (Qs[I] < 0.0)
                return false;
            continue;
        }
        const double T = Qs[I] / Ps[I];
        if (Ps[I] < 0.0)
            T0 = std::max(T0, T);
        else
            T1 = std::min(T1, T);
    }
    if (T0 > T1)
        return false;
    const QPointF From = A;
    A = From + T0 * (B - From);
    B = From + T1 * (B - From);
    return true;
}

bool IgnoresClipping(const QPainter& Painter) {
    const QPaintEngine* Engine = Painter.paintEngine();
    return Engine && Engine->type() == QPaintEngine::SVG;
}

std::vector<double> ColumnBounds(const TAxisScale& XScale, int First, int Last) {
    std::vector<double> Bounds;
    Bounds.reserve(size_t(std::max(0, Last - First + 2)));
    for (int Column = First; Column <= Last + 1; ++Column) {
        double Bound = XScale.FromPixel(Column - 0.5);
        if (!Bounds.empty() && !(Bound >= Bounds.back()))
            Bound = Bounds.back();
        Bounds.push_back(Bound);
    }
    return Bounds;
}

double RowOf(const TAxisScale& YScale, double Y, double ZeroValue) {
    return SnapPixel(YScale.ToPixel(Y - ZeroValue));
}

void DrawSeries(QPainter& Painter, const TSeriesAccess& Data, const TAxisScale& XScale,
                const TAxisScale& YScale, const TSeriesLook& Look, QRect Area, const QRectF& Cut) {
    if (Data.Count() == 0 || Area.isEmpty() || !XScale.Valid() || !YScale.Valid())
        return;
    TSeriesPainter Painted(Painter, Data, XScale, YScale, Look, Area, Cut);
    if (Look.ShowLine && Look.LineStyle != Qt::NoPen)
        Painted.Line();
    if (Look.ShowPoints)
        Painted.Symbols();
}

void PrepareSymbols(QPainter& Painter, const TSeriesLook& Look) {
    QPen Pen(Look.PointColor, 1, Qt::SolidLine);
    Pen.setCosmetic(true);
    Painter.setPen(Pen);
    Painter.setBrush(Look.FillPoints ? Look.PointColor : Look.FillBackground);
}

void DrawSymbol(QPainter& Painter, const TSeriesLook& Look, QPoint At, int NextX) {
    const int Size = std::clamp(Look.PointSize, 1, 64);
    const int Half = Size / 2;
    const int X = At.x(), Y = At.y();
    switch (Look.PointShape) {
    case 1:
        Painter.drawEllipse(QRect(X - Half, Y - Half, 2 * Half, 2 * Half));
        break;
    case 2: {
        const QPoint Diamond[4] = {{X, Y - Half}, {X + Half, Y}, {X, Y + Half}, {X - Half, Y}};
        Painter.drawPolygon(Diamond, 4);
        break;
    }
    case 3:
        Painter.drawLine(X - Half, Y - Half, X + Half, Y + Half);
        Painter.drawLine(X - Half, Y + Half, X + Half, Y - Half);
        break;
    case 4:
        Painter.fillRect(QRect(X, Y - Half, std::max(1, NextX - X), Size), Look.PointColor);
        break;
    default:
        Painter.drawRect(QRect(X - Half, Y - Half, 2 * Half, 2 * Half));
        break;
    }
}
