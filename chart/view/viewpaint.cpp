#include "chart/view/viewpaint.h"

#include "chart/view/viewaxis.h"
#include "chart/view/viewframe.h"
#include "chart/view/viewseries.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// The point store of a series as the series painter reads it.
class TStoreAccess : public TSeriesAccess {
public:
    explicit TStoreAccess(const TDataSeries& Store) : S(Store) {}
    int64_t Count() const override { return int64_t(S.Size()); }
    double X(int64_t I) const override { return S[size_t(I)].x; }
    double Y(int64_t I) const override { return S[size_t(I)].y; }
    int64_t LowerBound(double Value, int64_t From) const override {
        return int64_t(S.LowerBoundNear(Value, size_t(From)));
    }
    std::pair<double, double> MinMax(int64_t From, int64_t To) const override {
        TColumnSummary s = S.SummarizeIndices(size_t(From), size_t(To));
        return {s.MinY, s.MaxY};
    }
    bool GapBefore(int64_t Index) const override { return S.GapBefore(size_t(Index)); }
    int64_t NextGap(int64_t From, int64_t To) const override {
        return int64_t(S.NextGap(size_t(From), size_t(To)));
    }
    bool AllGaps(int64_t From, int64_t To) const override {
        return S.AllGaps(size_t(From), size_t(To));
    }

private:
    const TDataSeries& S;
};

QFont FontOf(const TFont& F) {
    return ChartFont(F);
}

QColor ColorOf(TColor C) {
    return ChartColor(uint32_t(C));
}

QPen CosmeticPen(QColor Color, Qt::PenStyle Style = Qt::SolidLine) {
    QPen pen(Color, 1, Style);
    pen.setCosmetic(true);
    return pen;
}

bool UsesSecondAxis(const TxyGraph& G) {
    for (int i = 0; i < G.NumberOfSeries(); ++i)
        if (G.SeriesAt(i).Axis() == TSeriesAxis::YAxis_Second && G.SeriesAt(i).ShowSeries())
            return true;
    return false;
}

// Everything one paint needs, worked out once.
class TGraphPainter {
public:
    TGraphPainter(TxyGraph& Graph, QPainter& Painter, QSize Size, const TGraphLayout& Layout,
                  bool EveryCurveInKey);
    void Paint();

private:
    void Background();
    void Grid();
    void GridOf(const TAxis& Axis, const TAxisScale& Scale, double Step, bool Vertical,
                const TLabelStyle& Labels);
    void Axes();
    int XAxisRow() const;
    int YAxisColumn(const TAxis& Axis) const;
    void XAxis();
    void YAxis(const TAxis& Axis, const TAxisScale& Scale, double Step, bool Right);
    void XTitle(int LabelsBottom);
    void YTitle(const TAxis& Axis, const TAxisScale& Scale, int LabelsEdge, bool Right);
    void GraphTitle();
    void Cross();
    void Marks(bool WhenDrawn);
    void Mark(const tMark& M);
    void AllSeries();
    void Series(const TSeries& S);
    void Legend();
    TSeriesLook LookOf(const TSeries& S) const;
    TLabelStyle XLabels() const;
    QString TitleOrError(const TAxis& Axis, bool Valid) const;
    bool CutAway(QPointF At) const;

    TxyGraph& G;
    QPainter& P;
    QSize Size;
    QRect Plot;
    TShownRanges Shown;
    TAxisScale XS, YS, Y2S;
    bool XHms = false;
    bool ShowSecond = false;
    bool Valid = true;
    bool EveryCurveInKey = false;
    QRectF Cut;    // the plot, on painters that ignore the clip to it; else empty
    TFrameCalls F; // background, grid, axes, labels and titles
};

TGraphPainter::TGraphPainter(TxyGraph& Graph, QPainter& Painter, QSize DeviceSize,
                             const TGraphLayout& Layout, bool EveryCurve)
    : G(Graph), P(Painter), Size(DeviceSize), Plot(Layout.Plot), Shown(Layout.Shown), XS(Layout.X),
      YS(Layout.Y), Y2S(Layout.Y2), XHms(Layout.XHms), ShowSecond(G.YAxis_Second.ShowAxis()),
      Valid(Layout.Valid), EveryCurveInKey(EveryCurve) {
    if (IgnoresClipping(Painter) && !G.Appearance.PlotOffGraph())
        Cut = QRectF(QPointF(Plot.topLeft()), QPointF(Plot.bottomRight()));
}

// Outside the plot on a painter that would not clip it away.
bool TGraphPainter::CutAway(QPointF At) const {
    return !Cut.isEmpty() && !Cut.contains(At);
}

TAxisScale ScaleOf(const TShownAxis& Shown, const TAxis& Axis, const QRect& Plot, bool Vertical) {
    TAxisScale s;
    s.Min = Shown.Min;
    s.Max = Shown.Max;
    s.Log = Axis.LogScale();
    s.P0 = Vertical ? Plot.bottom() : Plot.left();
    s.P1 = Vertical ? Plot.top() : Plot.right();
    return s;
}

// Room on the right for the second y axis: ticks, labels and title.
int SecondAxisWidth(const TxyGraph& G) {
    QFontMetrics labels(FontOf(G.Appearance.LabelFont()));
    QFontMetrics title(FontOf(G.Appearance.TitleFont()));
    int widest = labels.horizontalAdvance(QStringLiteral("-0000.00"));
    return G.Dimensions.TickLength() + G.Dimensions.YAxisLabelOffset() + widest +
           G.Dimensions.YAxisTitleOffset() / 2 + title.height() + 2;
}

void TGraphPainter::Background() {
    const QRect all(QPoint(0, 0), Size);
    const QColor margin = ColorOf(G.Appearance.MarginColor());
    const QColor back = ColorOf(G.Appearance.BackgroundColor());
    F.FillRect(all, margin);
    // The colours are opaque: the plot filled again with the same colour changes nothing.
    if (back != margin || !all.contains(Plot))
        F.FillRect(Plot, back);
}

void TGraphPainter::GridOf(const TAxis& Axis, const TAxisScale& Scale, double Step, bool Vertical,
                           const TLabelStyle& Labels) {
    if (!Axis.Gridlines() || !Scale.Valid())
        return;
    for (const TTick& t : AxisTicks(Scale, Step, Labels)) {
        double p = SnapPixel(Scale.ToPixel(t.Value));
        if (Vertical)
            F.DrawLine(QLineF(QPointF(Plot.left(), p), QPointF(Plot.right(), p)));
        else
            F.DrawLine(QLineF(QPointF(p, Plot.top()), QPointF(p, Plot.bottom())));
    }
}

void TGraphPainter::Grid() {
    F.SetPen(
        CosmeticPen(ColorOf(G.Appearance.GridColor()), ChartPenStyle(G.Appearance.GridStyle())));
    GridOf(G.XAxis, XS, Shown.X.Step, false, XLabels());
    GridOf(G.YAxis, YS, Shown.Y.Step, true, LabelStyleOf(G.YAxis));
    if (ShowSecond)
        GridOf(G.YAxis_Second, Y2S, Shown.Y2.Step, true, LabelStyleOf(G.YAxis_Second));
}

// The row of the x axis line, from its offset setting against the y axis.
int TGraphPainter::XAxisRow() const {
    const TAxis& a = G.XAxis;
    switch (a.OffsetType()) {
    case ao_Maximum:
        return Plot.top();
    case ao_percentage:
        return Plot.bottom() -
               int(std::lround(std::clamp(a.Offset(), 0.0, 100.0) / 100.0 * (Plot.height() - 1)));
    case ao_absolute:
        if (YS.Valid())
            return int(std::clamp(SnapPixel(YS.ToPixel(a.Offset())), double(Plot.top()),
                                  double(Plot.bottom())));
        return Plot.bottom();
    default:
        return Plot.bottom();
    }
}

// The column of a y axis line, from its offset setting against the x axis.
int TGraphPainter::YAxisColumn(const TAxis& Axis) const {
    switch (Axis.OffsetType()) {
    case ao_Maximum:
        return Plot.right();
    case ao_percentage:
        return Plot.left() +
               int(std::lround(std::clamp(Axis.Offset(), 0.0, 100.0) / 100.0 * (Plot.width() - 1)));
    case ao_absolute:
        if (XS.Valid())
            return int(std::clamp(SnapPixel(XS.ToPixel(Axis.Offset())), double(Plot.left()),
                                  double(Plot.right())));
        return Plot.left();
    default:
        return Plot.left();
    }
}

QString TGraphPainter::TitleOrError(const TAxis& Axis, bool AxisValid) const {
    return AxisValid ? Axis.Title() : G.Appearance.ErrorCaption();
}

void TGraphPainter::XAxis() {
    const TAxis& a = G.XAxis;
    const TDimensions& d = G.Dimensions;
    int row = XAxisRow();
    // Reversed puts ticks and labels on the other side of the line.
    int dir = a.Reversed() ? -1 : 1;
    int tick = G.Appearance.ShowTicks() ? d.TickLength() : 0;
    F.SetPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
    F.DrawLine(QLine(Plot.left(), row, Plot.right(), row));
    QFont font = FontOf(G.Appearance.LabelFont());
    QFontMetrics fm(font);
    int labelTop = row + dir * (tick + d.XAxisLabelOffset());
    int labelsEdge = labelTop + dir * (G.Appearance.ShowGraphLabels() ? fm.height() : 0);
    int lastRight = INT_MIN;
    F.SetFont(font);
    for (const TTick& t : AxisTicks(XS, Shown.X.Step, XLabels())) {
        int x = int(SnapPixel(XS.ToPixel(t.Value)));
        F.SetPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
        if (tick > 0)
            F.DrawLine(QLine(x, row, x, row + dir * tick));
        if (!G.Appearance.ShowGraphLabels() || t.Label.isEmpty())
            continue;
        int w = TextAdvance(font, t.Label);
        QRect box(x - w / 2, dir > 0 ? labelTop : labelTop - fm.height(), w, fm.height());
        // Labels at the ends of the axis stay on the device.
        if (box.right() >= Size.width())
            box.moveRight(Size.width() - 1);
        if (box.left() < 0)
            box.moveLeft(0);
        if (box.left() <= lastRight + 3)
            continue; // labels must not run into each other
        lastRight = box.right();
        F.SetPen(ColorOf(G.Appearance.LabelFont().Color));
        F.DrawText(box, Qt::AlignCenter, t.Label);
    }
    XTitle(dir > 0 ? labelsEdge : row + d.TickLength() + d.XAxisLabelOffset());
}

TLabelStyle TGraphPainter::XLabels() const {
    return XLabelStyleOf(G.XAxis, XHms);
}

void TGraphPainter::XTitle(int LabelsBottom) {
    QString title =
        XHms && XS.Valid() ? QString::fromLatin1(XHmsTitle) : TitleOrError(G.XAxis, XS.Valid());
    if (title.isEmpty())
        return;
    QFont font = FontOf(G.Appearance.TitleFont());
    QFontMetrics fm(font);
    int top = std::min(LabelsBottom + G.Dimensions.XAxisTitleOffset(), Size.height() - fm.height());
    F.SetFont(font);
    F.SetPen(ColorOf(G.Appearance.TitleFont().Color));
    F.DrawText(QRect(Plot.left(), top, Plot.width(), fm.height()), Qt::AlignCenter, title);
}

void TGraphPainter::YAxis(const TAxis& Axis, const TAxisScale& Scale, double Step, bool Right) {
    const TDimensions& d = G.Dimensions;
    int column = YAxisColumn(Axis);
    // Labels go left of the axis and Reversed flips them; the second axis keeps them outside.
    int dir = Right || Axis.Reversed() ? 1 : -1;
    int tick = G.Appearance.ShowTicks() ? d.TickLength() : 0;
    F.SetPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
    F.DrawLine(QLine(column, Plot.top(), column, Plot.bottom()));
    QFont font = FontOf(G.Appearance.LabelFont());
    QFontMetrics fm(font);
    F.SetFont(font);
    int labelEdge = column + dir * (tick + d.YAxisLabelOffset());
    int widest = 0;
    for (const TTick& t : AxisTicks(Scale, Step, LabelStyleOf(Axis))) {
        int y = int(SnapPixel(Scale.ToPixel(t.Value)));
        F.SetPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
        if (tick > 0)
            F.DrawLine(QLine(column, y, column + dir * tick, y));
        if (!G.Appearance.ShowGraphLabels() || t.Label.isEmpty())
            continue;
        int w = TextAdvance(font, t.Label);
        widest = std::max(widest, w);
        QRect box(dir > 0 ? labelEdge : labelEdge - w, y - fm.height() / 2, w, fm.height());
        F.SetPen(ColorOf(G.Appearance.LabelFont().Color));
        F.DrawText(box, Qt::AlignVCenter | (dir > 0 ? Qt::AlignLeft : Qt::AlignRight), t.Label);
    }
    YTitle(Axis, Scale, labelEdge + dir * widest, dir > 0);
}

// The title turned upright beside the labels: bottom to top on the left, top to bottom on the
// right, kept inside the device.
void TGraphPainter::YTitle(const TAxis& Axis, const TAxisScale& Scale, int LabelsEdge, bool Right) {
    QString title = TitleOrError(Axis, Scale.Valid());
    if (title.isEmpty())
        return;
    QFont font = FontOf(G.Appearance.TitleFont());
    QFontMetrics fm(font);
    int gap = G.Dimensions.YAxisTitleOffset();
    int h = fm.height();
    int x =
        Right ? std::min(LabelsEdge + gap, Size.width() - h) : std::max(LabelsEdge - gap - h, 0);
    F.Save();
    F.SetFont(font);
    F.SetPen(ColorOf(G.Appearance.TitleFont().Color));
    int centre = Plot.center().y();
    F.Translate(QPointF(Right ? x + h : x, centre));
    F.Rotate(Right ? 90 : -90);
    F.DrawText(QRect(-Plot.height() / 2, 0, Plot.height(), h), Qt::AlignCenter, title);
    F.Restore();
}

void TGraphPainter::GraphTitle() {
    const QString& title = G.Appearance.GraphTitle();
    if (title.isEmpty())
        return;
    QFont font = FontOf(G.Appearance.CaptionFont());
    QFontMetrics fm(font);
    int bottom = Plot.top() - G.Dimensions.GraphTitleOffset();
    int top = std::max(0, bottom - fm.height());
    F.SetFont(font);
    F.SetPen(ColorOf(G.Appearance.CaptionFont().Color));
    F.DrawText(QRect(Plot.left(), top, Plot.width(), fm.height()), Qt::AlignCenter, title);
}

void TGraphPainter::Axes() {
    if (G.XAxis.ShowAxis())
        XAxis();
    else
        XTitle(Plot.bottom() + G.Dimensions.TickLength() + G.Dimensions.XAxisLabelOffset());
    if (G.YAxis.ShowAxis())
        YAxis(G.YAxis, YS, Shown.Y.Step, false);
    if (ShowSecond)
        YAxis(G.YAxis_Second, Y2S, Shown.Y2.Step, true);
}

void TGraphPainter::Cross() {
    if (!G.Appearance.CrossAtZero() || !Valid || XS.Log || YS.Log)
        return;
    bool inside = XS.Min <= 0 && 0 <= XS.Max && YS.Min <= 0 && 0 <= YS.Max;
    if (!inside && !G.Appearance.PlotOffGraph())
        return;
    int x = int(SnapPixel(XS.ToPixel(0.0)));
    int y = int(SnapPixel(YS.ToPixel(0.0)));
    int arm = G.Appearance.Crosslength();
    P.setPen(CosmeticPen(ColorOf(G.Appearance.CrossColor())));
    P.drawLine(x - arm, y, x + arm, y);
    P.drawLine(x, y - arm, x, y + arm);
}

// Whether the coordinates a mark of this kind uses are numbers.
bool MarkDrawable(const tMark& M) {
    switch (M.Kind) {
    case mkVerticalLine:
        return std::isfinite(M.X1);
    case mkHorizontalLine:
        return std::isfinite(M.Y1);
    case mkBox:
        return std::isfinite(M.X1) && std::isfinite(M.Y1);
    default:
        return std::isfinite(M.X1) && std::isfinite(M.Y1) && std::isfinite(M.X2) &&
               std::isfinite(M.Y2);
    }
}

void TGraphPainter::Mark(const tMark& M) {
    if (!MarkDrawable(M))
        return;
    QColor color = ColorOf(M.Color);
    P.setPen(CosmeticPen(color));
    P.setBrush(Qt::NoBrush);
    double x1 = SnapPixel(XS.ToPixel(M.X1)), y1 = SnapPixel(YS.ToPixel(M.Y1));
    QPointF captionAt;
    switch (M.Kind) {
    case mkVerticalLine:
        if (CutAway(QPointF(x1, Plot.center().y())))
            return;
        P.drawLine(QPointF(x1, Plot.top()), QPointF(x1, Plot.bottom()));
        captionAt = QPointF(x1 + 3, Plot.top() + 2);
        break;
    case mkHorizontalLine:
        if (CutAway(QPointF(Plot.center().x(), y1)))
            return;
        P.drawLine(QPointF(Plot.left(), y1), QPointF(Plot.right(), y1));
        captionAt = QPointF(Plot.left() + 3, y1 - 2 - QFontMetrics(P.font()).height());
        break;
    case mkBox: {
        if (CutAway(QPointF(x1, y1)))
            return;
        double half = std::clamp(std::isfinite(M.X2) ? std::fabs(M.X2) : 0.0, 1.0, 1000.0);
        P.drawRect(QRectF(x1 - half, y1 - half, 2 * half, 2 * half));
        captionAt = QPointF(x1 + half + 3, y1 - QFontMetrics(P.font()).height() / 2.0);
        break;
    }
    default: {
        double x2 = SnapPixel(XS.ToPixel(M.X2)), y2 = SnapPixel(YS.ToPixel(M.Y2));
        QPointF a(x1, y1), b(x2, y2);
        if (std::isfinite(x1 + y1 + x2 + y2) && (Cut.isEmpty() || CutSegment(a, b, Cut)))
            P.drawLine(a, b);
        if (CutAway(QPointF(x2, y2)))
            return; // the caption goes with the end of the line
        captionAt = QPointF(x2 + 3, y2 - QFontMetrics(P.font()).height() / 2.0);
        break;
    }
    }
    if (M.Caption.isEmpty() || !std::isfinite(captionAt.x()) || !std::isfinite(captionAt.y()))
        return;
    P.setPen(color);
    QFontMetrics fm(P.font());
    QRectF box(captionAt, QSizeF(fm.horizontalAdvance(M.Caption) + 2, fm.height()));
    // Keep the caption inside the plot where the mark sits near its edge.
    if (box.right() > Plot.right() && box.width() < Plot.width())
        box.moveRight(Plot.right());
    if (box.top() < Plot.top())
        box.moveTop(Plot.top());
    P.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, M.Caption);
}

void TGraphPainter::Marks(bool WhenDrawn) {
    if (!G.Appearance.ShowMarks())
        return;
    P.save();
    if (!G.Appearance.PlotOffGraph())
        P.setClipRect(Plot);
    P.setFont(FontOf(G.Appearance.LabelFont()));
    for (const tMark& m : G.Marks())
        if (m.WhenDrawn == WhenDrawn)
            Mark(m);
    P.restore();
}

TSeriesLook TGraphPainter::LookOf(const TSeries& S) const {
    TSeriesLook look;
    look.ShowLine = S.ShowLine();
    look.ShowPoints = S.ShowPoints();
    look.FillPoints = S.FillPoints();
    look.LineColor = ColorOf(S.LineColor());
    look.PointColor = ColorOf(S.PointColor());
    look.FillBackground = ColorOf(G.Appearance.BackgroundColor());
    look.PointShape = S.PointShape();
    look.PointSize = S.PointSize();
    look.LineStyle = ChartPenStyle(S.LineStyle());
    look.ZeroValue = S.ZeroValue();
    return look;
}

void TGraphPainter::Series(const TSeries& S) {
    if (!S.ShowSeries() || S.PointCount() == 0)
        return;
    TSeriesLook look = LookOf(S);
    QRect area = G.Appearance.PlotOffGraph() ? QRect(QPoint(0, 0), Size) : Plot;
    int reach = std::clamp(int(look.PointSize), 1, 64) / 2 + 2;
    const TAxisScale& ys = S.Axis() == TSeriesAxis::YAxis ? YS : Y2S;
    DrawSeries(P, TStoreAccess(S.Data()), XS, ys, look, area.adjusted(-reach, -reach, reach, reach),
               Cut);
}

void TGraphPainter::AllSeries() {
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    if (!G.Appearance.PlotOffGraph())
        P.setClipRect(Plot);
    for (int i = 0; i < G.NumberOfSeries(); ++i)
        Series(G.SeriesAt(i));
    P.restore();
}

void TGraphPainter::Paint() {
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setRenderHint(QPainter::TextAntialiasing, true);
    Background();
    Grid();
    Axes();
    GraphTitle();
    DrawFrame(P, &G, F, Size);
    // A series spans at most the device and the reach of the largest symbols on both sides.
    PrepareSeriesBuffers(Size.width() + 2 * (64 / 2 + 2));
    if (G.Plotting() && Valid) {
        Cross();
        Marks(false);
        AllSeries();
        Marks(true);
        Legend();
    } else if (Valid) {
        Cross();
    }
    P.restore();
}

} // namespace

TLabelStyle LabelStyleOf(const TAxis& Axis) {
    TLabelStyle style;
    style.Decimals = Axis.LabelDecimals();
    style.AutoDecimals = Axis.AutoLabelDecimals();
    style.ShowAsTime = Axis.ShowAsTime();
    style.DateTimeFormat = Axis.DateTimeFormat();
    style.LogCycleDivisions = Axis.LogCycleDivisions();
    return style;
}

TLabelStyle XLabelStyleOf(const TAxis& Axis, bool Hms) {
    TLabelStyle style = LabelStyleOf(Axis);
    style.Hms = Hms;
    return style;
}

QRect PlotArea(const TxyGraph& Graph, QSize Size) {
    const TDimensions& d = Graph.Dimensions;
    int left = std::min<int>(d.LeftMargin(), Size.width() / 2);
    int top = std::min<int>(d.TopMargin(), Size.height() / 2);
    int right = std::max(left + 1, Size.width() - 1 - d.RightMargin());
    int bottom = std::max(top + 1, Size.height() - 1 - d.BottomMargin());
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TGraphLayout LayoutGraph(TxyGraph& Graph, QSize Size, const TViewZoom* Zoom,
                         const TViewOptions& Options) {
    TGraphLayout l;
    l.Shown = ShownRanges(Graph, Zoom);
    if (Options.TimeAxisHms && !Graph.XAxis.LogScale()) {
        l.XHms = true;
        const double step = TimeStep(l.Shown.X.Max - l.Shown.X.Min, Graph.Appearance.MinSteps());
        if (step > 0)
            l.Shown.X.Step = step;
    }
    l.Plot = PlotArea(Graph, Size);
    bool showSecond = Graph.YAxis_Second.ShowAxis();
    if (showSecond)
        l.Plot.setRight(std::min(l.Plot.right(), Size.width() - 1 - SecondAxisWidth(Graph)));
    l.X = ScaleOf(l.Shown.X, Graph.XAxis, l.Plot, false);
    l.Y = ScaleOf(l.Shown.Y, Graph.YAxis, l.Plot, true);
    l.Y2 = ScaleOf(l.Shown.Y2, Graph.YAxis_Second, l.Plot, true);
    l.Valid =
        l.X.Valid() && l.Y.Valid() && (l.Y2.Valid() || !(showSecond || UsesSecondAxis(Graph)));
    return l;
}

TGraphLayout PaintGraph(TxyGraph& Graph, QPainter& Painter, QSize Size, const TViewZoom* Zoom,
                        const TViewOptions& Options, bool EveryCurveInKey) {
    if (Size.isEmpty())
        return {};
    TGraphLayout layout = LayoutGraph(Graph, Size, Zoom, Options);
    TGraphPainter(Graph, Painter, Size, layout, EveryCurveInKey).Paint();
    return layout;
}

int CurveCount(const TxyGraph& Graph) {
    int n = 0;
    for (int i = 0; i < Graph.NumberOfSeries(); ++i)
        n += Graph.SeriesAt(i).ShowSeries() && Graph.SeriesAt(i).PointCount() > 0;
    return n;
}

QImage RenderGraph(TxyGraph& Graph, QSize Size, const TViewZoom* Zoom,
                   const TViewOptions& Options) {
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintGraph(Graph, painter, Size, Zoom, Options);
    return image;
}

namespace {

struct TLegendEntry {
    const TSeries* Series;
    int Kind; // leName...
    QString Name;
    QRect Box;
};

// What the key shows of a curve the series itself leaves out: its line and symbols as drawn.
int KindOfCurve(const TSeries& S) {
    if (S.ShowInLegend() != leNone)
        return S.ShowInLegend();
    if (S.ShowLine() && S.ShowPoints())
        return leNameLineSymbol;
    return S.ShowPoints() ? leNameSymbol : leNameLine;
}

} // namespace

namespace {

// Where the legend's entries go: side by side (wrapping at the legend's width) or one below the
// other; each entry's box relative to the legend's.
struct TLegendLayout {
    QRect Box;
    std::vector<TLegendEntry> Entries;
};

TLegendLayout LayoutLegend(const TxyGraph& G, bool EveryCurveInKey) {
    TLegendLayout Layout;
    const TLegend& l = G.Legend;
    if (!l.visible() && !EveryCurveInKey)
        return Layout;
    QFont font = FontOf(l.font());
    QFontMetrics fm(font);
    int sym = std::clamp(l.SymbolSpace(), 0, 200);
    int xm = std::clamp(l.XMargin(), 0, 100), ym = std::clamp(l.YMargin(), 0, 100);
    int width = std::clamp(l.width(), 20, 10000);
    int rowH = fm.height() + 2;
    std::vector<TLegendEntry>& entries = Layout.Entries;
    int x = xm, y = ym;
    for (int i = 0; i < G.NumberOfSeries(); ++i) {
        const TSeries& s = G.SeriesAt(i);
        int kind = s.ShowInLegend();
        QString name = s.SeriesName();
        if (EveryCurveInKey) {
            if (!s.ShowSeries() || s.PointCount() == 0)
                continue;
            kind = KindOfCurve(s);
            if (name.isEmpty())
                name = QStringLiteral("Series %1").arg(s.SeriesNumber());
        }
        if (kind == leNone)
            continue;
        int w = (kind > leName ? sym + 4 : 0) + fm.horizontalAdvance(name);
        bool wrap = l.Layout() == lsDown || x + w > width - xm;
        if (!entries.empty() && wrap) {
            x = xm;
            y += rowH;
        }
        entries.push_back({&s, kind, name, QRect(x, y, w, rowH)});
        x += w + xm;
    }
    int height = std::max(std::clamp(l.height(), 0, 10000), y + rowH + ym);
    Layout.Box = QRect(l.left(), l.top(), width, height);
    return Layout;
}

} // namespace

std::int32_t LegendSeriesAt(const TxyGraph& Graph, QPoint At) {
    const TLegendLayout Layout = LayoutLegend(Graph, false);
    for (const TLegendEntry& e : Layout.Entries)
        if (e.Box.translated(Layout.Box.topLeft()).contains(At))
            return e.Series->SeriesNumber();
    return 0;
}

void TGraphPainter::Legend() {
    const TLegend& l = G.Legend;
    const TLegendLayout Layout = LayoutLegend(G, EveryCurveInKey);
    const std::vector<TLegendEntry>& entries = Layout.Entries;
    if (entries.empty())
        return;
    QFont font = FontOf(l.font());
    int sym = std::clamp(l.SymbolSpace(), 0, 200);
    const QRect& box = Layout.Box;
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.fillRect(box, ColorOf(l.color()));
    if (l.borderStyle() == bsSingle) {
        P.setPen(CosmeticPen(Qt::black));
        P.setBrush(Qt::NoBrush);
        P.drawRect(box.adjusted(0, 0, -1, -1));
    }
    P.setFont(font);
    for (const TLegendEntry& e : entries) {
        const TSeries& s = *e.Series;
        QRect r = e.Box.translated(box.topLeft());
        int kind = e.Kind;
        TSeriesLook look = LookOf(s);
        int mid = r.center().y();
        if ((kind == leNameLine || kind == leNameLineSymbol) && look.ShowLine &&
            look.LineStyle != Qt::NoPen) {
            P.setPen(CosmeticPen(look.LineColor, look.LineStyle));
            P.drawLine(r.left(), mid, r.left() + sym - 1, mid);
        }
        if ((kind == leNameSymbol || kind == leNameLineSymbol) && look.ShowPoints) {
            PrepareSymbols(P, look);
            int cx = r.left() + sym / 2;
            int shift = look.PointShape == shStep ? sym / 4 : 0;
            DrawSymbol(P, look, QPoint(cx - shift, mid), cx + shift);
        }
        int textLeft = kind > leName ? r.left() + sym + 4 : r.left();
        // A hidden curve keeps its entry, greyed, so that a click brings it back.
        P.setPen(s.ShowSeries() ? ColorOf(l.font().Color) : QColor(Qt::gray));
        P.drawText(QRect(textLeft, r.top(), r.right() - textLeft + 1, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, e.Name);
    }
    P.restore();
}
