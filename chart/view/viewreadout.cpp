/*
 * Finds the values of a graph's curves at a mouse column or an x value and draws them as a dashed
 * line, dots and a box of names and values. ReadoutAt turns the mouse position into x, looks up
 * the nearest point of each shown series through HitsAt, and fills a TReadout with rows, dots and
 * a placed box. CursorAt fills one with the line and dots alone, for an x given from elsewhere.
 * Both only compute in device pixels from the layout they are given, so it must be the one the
 * graph was painted with. DrawReadout then paints the result, and Bounds gives the area that
 * painting touches.
 */
#include "chart/view/viewreadout.h"

#include "chart/view/viewseries.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Beyond its first and last points a series still shows a value this close to the cursor.
constexpr double ReachPixels = 8.0;
constexpr int Padding = 4;
constexpr int ColumnGap = 12; // between names and values
constexpr int DotRadius = 3;

// Series points into the graph that was searched, so a hit must not outlive that graph or a change
// to its list of series.
struct THit {
    const TSeries* Series = nullptr;
    TPoint Point{0.0, 0.0};
};

// The point of S nearest to x, when x lies within the series or near its ends.
bool NearestPoint(const TSeries& S, const TAxisScale& XScale, double X, TPoint& Out) {
    const TDataSeries& d = S.Data();
    if (d.Empty() || std::isnan(X))
        return false;
    size_t i = d.LowerBound(X);
    // The search gives the point at or after X, and the one before it wins only when strictly
    // closer. With points at 1 and 4, X = 2 steps back to 1, while X = 2.5 is a tie and stays at
    // 4. Past the last point i equals Size(), which is tested first so that d[i] is not read
    // there.
    if (i == d.Size() || (i > 0 && X - d[i - 1].x < d[i].x - X))
        --i;
    Out = d[i];
    bool inside = d[0].x <= X && X <= d.Back().x;
    // Between the end points the nearest one counts however far away it is. Outside them the
    // distance is measured in pixels, so the reach on screen is the same at any zoom. Out is
    // already written when this returns false.
    return inside || std::fabs(XScale.ToPixel(Out.x) - XScale.ToPixel(X)) <= ReachPixels;
}

const TAxisScale& YScaleOf(const TSeries& S, const TGraphLayout& L) {
    return S.Axis() == TSeriesAxis::YAxis ? L.Y : L.Y2;
}

const TAxis& YAxisOf(const TSeries& S, const TxyGraph& G) {
    return S.Axis() == TSeriesAxis::YAxis ? G.YAxis : G.YAxis_Second;
}

const TShownAxis& YShownOf(const TSeries& S, const TGraphLayout& L) {
    return S.Axis() == TSeriesAxis::YAxis ? L.Shown.Y : L.Shown.Y2;
}

QString Text(const std::function<QString(double, const TReadoutDigits&)>& Format, double Value,
             const TReadoutDigits& Digits) {
    return Format ? Format(Value, Digits) : ReadoutNumber(Value, Digits.Decimals);
}

// Next to the line, below right of the mouse, turned to the other side at the plot's edges.
QRect PlaceBox(QSize Size, QPoint At, int LineX, const QRect& Plot) {
    // With the plot's right edge at 500, the line at 450 and a box 80 wide, the box would span 460
    // to 539, so it is moved to end at 440.
    QRect box(QPoint(LineX + 10, At.y() + 14), Size);
    if (box.right() > Plot.right())
        box.moveRight(LineX - 10);
    if (box.bottom() > Plot.bottom())
        box.moveBottom(At.y() - 10);
    // The top and left limits come last, so a box larger than the plot keeps its upper left corner
    // inside and runs over at the right or bottom.
    box.moveTop(std::max(box.top(), Plot.top()));
    box.moveLeft(std::max(box.left(), Plot.left()));
    return box;
}

} // namespace

TReadoutDigits ReadoutDigits(const TAxisScale& Scale, double Step, const TLabelStyle& Style,
                             double Value) {
    TReadoutDigits Digits;
    if (Scale.Log) {
        // Ticks of a logarithmic axis are no evenly stepped numbers: general notation, and times
        // to a tenth of the decade they lie in.
        if (Value > 0.0 && std::isfinite(Value))
            Digits.SecondsDecimals =
                SecondsDecimalsFor(std::pow(10.0, std::floor(std::log10(Value))));
        return Digits;
    }
    const double TicksStep = TickStep(Scale, Step);
    const int Labels = LabelDecimals(Value, TicksStep, Style);
    // One decimal more than the tick labels show: labels with 2 decimals give a readout with 3. A
    // negative count means general notation and is passed on as -1.
    Digits.Decimals = Labels < 0 ? -1 : Labels + 1;
    Digits.SecondsDecimals = SecondsDecimalsFor(TicksStep);
    return Digits;
}

QString ReadoutNumber(double Value, int Decimals) {
    // Beyond this, fixed notation would be a run of digits no one reads.
    if (Decimals < 0 || !(std::fabs(Value) < 1e15))
        return QString::number(Value, 'g', 6);
    QString Text = QString::number(Value, 'f', Decimals);
    // Judged by the digits written, not by Value: -0.004 with 2 decimals becomes "-0.00" and is
    // shown as "0.00", while -0.006 stays "-0.01".
    const bool Zero = std::none_of(Text.begin(), Text.end(), [](QChar C) {
        return C >= QLatin1Char('1') && C <= QLatin1Char('9');
    });
    if (Zero && Text.startsWith(QLatin1Char('-')))
        Text.remove(0, 1);
    return Text;
}

QRect TReadout::Bounds() const {
    if (!Shown)
        return {};
    QRect r = Box | QRect(LineX - 1, Plot.top(), 3, Plot.height());
    // One pixel more than the radius on each side, 9 by 9 around the centre, leaves room for the
    // 1.5 wide antialiased outline DrawReadout gives the dots.
    for (const QPoint& p : Dots)
        r |= QRect(p - QPoint(DotRadius + 1, DotRadius + 1),
                   QSize(2 * DotRadius + 3, 2 * DotRadius + 3));
    return r;
}

namespace {

// Hits come in series order, and ReadoutAt relies on it: the first one decides where the line
// stands.
std::vector<THit> HitsAt(const TxyGraph& Graph, const TAxisScale& XScale, double X) {
    std::vector<THit> hits;
    for (int i = 0; i < Graph.NumberOfSeries(); ++i) {
        const TSeries& s = Graph.SeriesAt(i);
        THit h{&s};
        if (s.ShowSeries() && NearestPoint(s, XScale, X, h.Point))
            hits.push_back(h);
    }
    return hits;
}

QPoint DotOf(const THit& h, const TGraphLayout& Layout) {
    const TSeries& s = *h.Series;
    return QPoint(int(SnapPixel(Layout.X.ToPixel(h.Point.x))),
                  int(RowOf(YScaleOf(s, Layout), h.Point.y, s.ZeroValue())));
}

// The rows of a graph's hits. Alone, one curve reads best by its axis title and several by their
// names; beside other graphs' rows, several by both.
void AddRows(TReadout& r, const TxyGraph& Graph, const TGraphLayout& Layout,
             const std::vector<THit>& hits, const TReadoutFormat& Format, bool Linked) {
    for (const THit& h : hits) {
        const TSeries& s = *h.Series;
        const QString title = YAxisOf(s, Graph).Title();
        QString name = s.SeriesName();
        if (hits.size() == 1 && !title.isEmpty())
            name = title;
        else if (Linked && !title.isEmpty())
            name = QStringLiteral("%1 (%2)").arg(title, name);
        // Values are read relative to the series' zero: a point at 12.5 with a zero of 2.5 reads
        // 10. The digits are chosen for that difference.
        double y = h.Point.y - s.ZeroValue();
        QColor color = ChartColor(uint32_t(s.LineColor()));
        const TReadoutDigits yDigits = ReadoutDigits(YScaleOf(s, Layout), YShownOf(s, Layout).Step,
                                                     LabelStyleOf(YAxisOf(s, Graph)), y);
        r.Rows.push_back({name, Text(Format.Y, y, yDigits), color});
    }
}

} // namespace

TReadout ReadoutAt(const TxyGraph& Graph, const TGraphLayout& Layout, QPoint At,
                   const TReadoutFormat& Format, const QFont& Font,
                   const std::vector<TReadoutSource>& Linked) {
    TReadout r;
    if (!Layout.Valid || !Graph.Plotting() || !Layout.Plot.contains(At))
        return r;
    const double x = Layout.X.FromPixel(At.x());
    const std::vector<THit> hits = HitsAt(Graph, Layout.X, x);
    r.Shown = true;
    r.Plot = Layout.Plot;
    // The readout snaps to the nearest point of the first hit. Other series show their own nearest
    // points, whose x may differ, so their dots can lie beside the line.
    r.X = hits.empty() ? x : hits.front().Point.x;
    r.LineX = At.x();
    double snapped = SnapPixel(Layout.X.ToPixel(r.X));
    // The snapped point may lie outside a zoomed plot; the line then stays in the mouse's column.
    if (snapped >= Layout.Plot.left() && snapped <= Layout.Plot.right())
        r.LineX = int(snapped);
    QString xName = Format.XName.isEmpty() ? Graph.XAxis.Title() : Format.XName;
    const TReadoutDigits xDigits =
        ReadoutDigits(Layout.X, Layout.Shown.X.Step, XLabelStyleOf(Graph.XAxis, Layout), r.X);
    r.Rows.push_back({xName, Text(Format.X, r.X, xDigits), QColor(Qt::black)});
    if (Linked.empty()) {
        AddRows(r, Graph, Layout, hits, Format, false);
    } else {
        // The graph's own rows appear at its place in Linked, with the Layout and Format passed in
        // rather than those of the source. Other graphs are searched at the snapped r.X, not at
        // the mouse, so all rows refer to the same x.
        for (const TReadoutSource& source : Linked) {
            if (source.Graph == &Graph)
                AddRows(r, Graph, Layout, hits, Format, true);
            else if (source.Graph && source.Layout.Valid && source.Graph->Plotting())
                AddRows(r, *source.Graph, source.Layout,
                        HitsAt(*source.Graph, source.Layout.X, r.X), source.Format, true);
        }
    }
    for (const THit& h : hits) {
        const QPoint dot = DotOf(h, Layout);
        // A dot outside the plot is dropped together with its colour, since DrawReadout pairs the
        // two lists by index. Its row stays.
        if (Layout.Plot.contains(dot)) {
            r.Dots.push_back(dot);
            r.DotColors.push_back(ChartColor(uint32_t(h.Series->LineColor())));
        }
    }
    QFontMetrics fm(Font);
    int names = 0, values = 0;
    for (const TReadoutRow& row : r.Rows) {
        names = std::max(names, fm.horizontalAdvance(row.Name));
        values = std::max(values, fm.horizontalAdvance(row.Value));
    }
    // Names 50 wide and values 30 wide give 50 + 12 + 30 + 8 = 100. DrawReadout must get the same
    // font, or the texts will not fit the box.
    QSize size(names + ColumnGap + values + 2 * Padding,
               int(r.Rows.size()) * fm.height() + 2 * Padding);
    r.Box = PlaceBox(size, At, r.LineX, Layout.Plot);
    return r;
}

TReadout CursorAt(const TxyGraph& Graph, const TGraphLayout& Layout, double X) {
    TReadout r;
    if (!Layout.Valid || !Graph.Plotting() || !std::isfinite(X))
        return r;
    const double column = SnapPixel(Layout.X.ToPixel(X));
    // Negated so that a NaN column is refused as well. Unlike in ReadoutAt, an x outside the plot
    // shows nothing, as there is no mouse column to fall back on.
    if (!(column >= Layout.Plot.left() && column <= Layout.Plot.right()))
        return r;
    r.Shown = true;
    r.Plot = Layout.Plot;
    r.X = X;
    r.LineX = int(column);
    for (const THit& h : HitsAt(Graph, Layout.X, X)) {
        const QPoint dot = DotOf(h, Layout);
        if (Layout.Plot.contains(dot)) {
            r.Dots.push_back(dot);
            r.DotColors.push_back(ChartColor(uint32_t(h.Series->LineColor())));
        }
    }
    return r;
}

void DrawReadout(QPainter& P, const TReadout& R, const QFont& Font) {
    if (!R.Shown)
        return;
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    // A pen of width 0 is cosmetic: one pixel wide whatever the painter's scale.
    P.setPen(QPen(QColor(0, 0, 0, 150), 0, Qt::DashLine));
    P.drawLine(R.LineX, R.Plot.top(), R.LineX, R.Plot.bottom());
    P.setRenderHint(QPainter::Antialiasing, true);
    for (size_t i = 0; i < R.Dots.size(); ++i) {
        P.setPen(QPen(R.DotColors[i], 1.5));
        P.setBrush(Qt::white);
        P.drawEllipse(R.Dots[i], DotRadius, DotRadius);
    }
    P.setRenderHint(QPainter::Antialiasing, false);
    if (R.Rows.empty()) { // a cursor line that follows another view's
        P.restore();
        return;
    }
    P.setPen(QColor(128, 128, 128));
    P.setBrush(QColor(255, 255, 225, 235));
    // An outline drawn with a one pixel pen reaches one pixel beyond the rectangle's width and
    // height; the shrunken rectangle keeps it within Box, and so within Bounds.
    P.drawRect(R.Box.adjusted(0, 0, -1, -1));
    QFontMetrics fm(Font);
    P.setFont(Font);
    QRect line(R.Box.left() + Padding, R.Box.top() + Padding, R.Box.width() - 2 * Padding,
               fm.height());
    for (const TReadoutRow& row : R.Rows) {
        P.setPen(row.Color);
        P.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, row.Name);
        P.drawText(line, Qt::AlignRight | Qt::AlignVCenter, row.Value);
        line.translate(0, fm.height());
    }
    P.restore();
}
