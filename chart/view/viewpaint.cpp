/*
 * Lays a graph out for a device size and paints it. LayoutGraph settles the shown ranges, the plot
 * rectangle and the pixel scales, and a TGraphPainter built on that layout draws the frame first,
 * then cross, marks, curves and legend, so that later parts lie over earlier ones. The frame is
 * drawn through Q, which is either the caller's painter or one on the image kept in a TFrameCache;
 * everything else goes straight to P. Painting the legend and finding the entry under a point
 * share LayoutLegend, so both work with the same boxes.
 */
#include "chart/view/viewpaint.h"

#include "chart/view/viewaxis.h"
#include "chart/view/viewseries.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The point store of a series as the series painter reads it.
class TStoreAccess : public TSeriesAccess {
public:
    // Only a reference is held, so the store must outlive this object; Series creates one just for
    // the length of a DrawSeries call.
    explicit TStoreAccess(const TDataSeries& Store) : S(Store) {}
    int64_t Count() const override { return int64_t(S.Size()); }
    double X(int64_t I) const override { return S[size_t(I)].x; }
    double Y(int64_t I) const override { return S[size_t(I)].y; }
    int64_t LowerBound(double Value, int64_t From) const override {
        return int64_t(S.LowerBound(Value, size_t(From)));
    }
    std::pair<double, double> MinMax(int64_t From, int64_t To) const override {
        const TColumnSummary Summary = S.SummarizeIndices(size_t(From), size_t(To));
        return {Summary.MinY, Summary.MaxY};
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

QFont FontOf(const TFont& Font) {
    return ChartFont(Font);
}

QColor ColorOf(TColor Color) {
    return ChartColor(uint32_t(Color));
}

// A cosmetic pen stays one device pixel wide whatever transform the painter has.
QPen CosmeticPen(QColor Color, Qt::PenStyle Style = Qt::SolidLine) {
    QPen Pen(Color, 1, Style);
    Pen.setCosmetic(true);
    return Pen;
}

// Counts a shown series even when it has no points yet. LayoutGraph asks this because such a curve
// needs a valid second scale even while the second axis itself is hidden.
bool UsesSecondAxis(const TxyGraph& G) {
    for (int I = 0; I < G.NumberOfSeries(); ++I)
        if (G.SeriesAt(I).Axis() == TSeriesAxis::YAxis_Second && G.SeriesAt(I).ShowSeries())
            return true;
    return false;
}

// Compared exactly, without tolerance. A NaN differs even from itself, so a range holding one has
// its frame drawn anew at each paint.
bool SameAxis(const TShownAxis& A, const TShownAxis& B) {
    return A.Min == B.Min && A.Max == B.Max && A.Step == B.Step;
}

bool SameScale(const TAxisScale& A, const TAxisScale& B) {
    return A.Min == B.Min && A.Max == B.Max && A.Log == B.Log && A.P0 == B.P0 && A.P1 == B.P1;
}

// Whether two layouts draw the same frame (with the same settings).
bool SameFrame(const TGraphLayout& A, const TGraphLayout& B) {
    // Layout.Valid is left out because the frame does not read it: the titles ask each scale
    // instead. The three time fields are in because they change labels or title while the ranges
    // stay the same. A new field that the frame's drawing reads must be added here, or an outdated
    // picture is copied.
    return A.Plot == B.Plot && SameAxis(A.Shown.X, B.Shown.X) && SameAxis(A.Shown.Y, B.Shown.Y) &&
           SameAxis(A.Shown.Y2, B.Shown.Y2) && SameScale(A.X, B.X) && SameScale(A.Y, B.Y) &&
           SameScale(A.Y2, B.Y2) && A.XHms == B.XHms && A.XClock == B.XClock &&
           A.XOrigin == B.XOrigin;
}

// Everything one paint needs, worked out once.
class TGraphPainter {
public:
    TGraphPainter(TxyGraph& Graph, QPainter& Painter, QSize Size, const TGraphLayout& Layout,
                  bool EveryCurveInKey, TFrameCache* Frame);
    void Paint();

private:
    void Frame();
    void DrawFrame(QPainter& Painter);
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
    // A reference, unlike the copies below: the layout must outlive the painter, as the local in
    // PaintGraph does.
    const TGraphLayout& Layout;
    QRect Plot;
    TShownRanges Shown;
    TAxisScale XS, YS, Y2S;
    bool XHms = false;
    bool ShowSecond = false;
    bool Valid = true;
    bool EveryCurveInKey = false;
    QRectF Cut;            // the plot, on painters that ignore the clip to it; else empty
    TFrameCache* Kept;     // the frame kept from an earlier paint, or none
    QPainter* Q = nullptr; // where the frame goes: P or the frame kept
};

TGraphPainter::TGraphPainter(TxyGraph& Graph, QPainter& Painter, QSize DeviceSize,
                             const TGraphLayout& PaintLayout, bool EveryCurve, TFrameCache* Frame)
    : G(Graph), P(Painter), Size(DeviceSize), Layout(PaintLayout), Plot(PaintLayout.Plot),
      Shown(PaintLayout.Shown), XS(PaintLayout.X), YS(PaintLayout.Y), Y2S(PaintLayout.Y2),
      XHms(PaintLayout.XHms), ShowSecond(G.YAxis_Second.ShowAxis()), Valid(PaintLayout.Valid),
      EveryCurveInKey(EveryCurve), Kept(Frame) {
    // Runs from the first to the last pixel of the plot, the same ends ScaleOf uses: a plot of 100
    // columns starting at 10 gives 10 to 109. QRectF counts its edge as inside, so a value at
    // either end of an axis is not cut away.
    if (IgnoresClipping(Painter) && !G.Appearance.PlotOffGraph())
        Cut = QRectF(QPointF(Plot.topLeft()), QPointF(Plot.bottomRight()));
}

// Outside the plot on a painter that would not clip it away.
bool TGraphPainter::CutAway(QPointF At) const {
    return !Cut.isEmpty() && !Cut.contains(At);
}

// Pixel rows grow downwards, so a vertical scale starts at the bottom of the plot and Min lands
// there.
TAxisScale ScaleOf(const TShownAxis& Shown, const TAxis& Axis, const QRect& Plot, bool Vertical) {
    TAxisScale Scale;
    Scale.Min = Shown.Min;
    Scale.Max = Shown.Max;
    Scale.Log = Axis.LogScale();
    Scale.P0 = Vertical ? Plot.bottom() : Plot.left();
    Scale.P1 = Vertical ? Plot.top() : Plot.right();
    return Scale;
}

// Room on the right for the second y axis: ticks, labels and title.
int SecondAxisWidth(const TxyGraph& G) {
    // Measured on a sample label and not on the real ones, so the plot keeps its width while the
    // values change. The title is turned upright, hence its height and not its length counts here.
    const QFontMetrics Labels(FontOf(G.Appearance.LabelFont()));
    const QFontMetrics Title(FontOf(G.Appearance.TitleFont()));
    const int Widest = Labels.horizontalAdvance(QStringLiteral("-0000.00"));
    return G.Dimensions.TickLength() + G.Dimensions.YAxisLabelOffset() + Widest +
           G.Dimensions.YAxisTitleOffset() / 2 + Title.height() + 2;
}

void TGraphPainter::Background() {
    const QRect All(QPoint(0, 0), Size);
    const QColor Margin = ColorOf(G.Appearance.MarginColor());
    const QColor Back = ColorOf(G.Appearance.BackgroundColor());
    // The whole device is filled before anything else, which also covers whatever a new or reused
    // kept image held.
    Q->fillRect(All, Margin);
    // The colours are opaque: the plot filled again with the same colour changes nothing.
    if (Back != Margin || !All.contains(Plot))
        Q->fillRect(Plot, Back);
}

// Vertical tells the direction of the axis, not of the lines: a vertical axis gets horizontal grid
// lines.
void TGraphPainter::GridOf(const TAxis& Axis, const TAxisScale& Scale, double Step, bool Vertical,
                           const TLabelStyle& Labels) {
    if (!Axis.Gridlines() || !Scale.Valid())
        return;
    // Scale, step and label style are the ones the axis itself hands to AxisTicks, so the grid
    // lines meet the tick marks. Change them in both places.
    for (const TTick& Tick : AxisTicks(Scale, Step, Labels)) {
        const double At = SnapPixel(Scale.ToPixel(Tick.Value));
        if (Vertical)
            Q->drawLine(QLineF(QPointF(Plot.left(), At), QPointF(Plot.right(), At)));
        else
            Q->drawLine(QLineF(QPointF(At, Plot.top()), QPointF(At, Plot.bottom())));
    }
}

void TGraphPainter::Grid() {
    // Set once for all three axes, since GridOf sets no pen of its own.
    Q->setPen(
        CosmeticPen(ColorOf(G.Appearance.GridColor()), ChartPenStyle(G.Appearance.GridStyle())));
    GridOf(G.XAxis, XS, Shown.X.Step, false, XLabels());
    GridOf(G.YAxis, YS, Shown.Y.Step, true, LabelStyleOf(G.YAxis));
    if (ShowSecond)
        GridOf(G.YAxis_Second, Y2S, Shown.Y2.Step, true, LabelStyleOf(G.YAxis_Second));
}

// The row of the x axis line, from its offset setting against the y axis.
int TGraphPainter::XAxisRow() const {
    const TAxis& Axis = G.XAxis;
    switch (Axis.OffsetType()) {
    case ao_Maximum:
        return Plot.top();
    case ao_percentage:
        // Counts up from the bottom over height - 1 steps, so 0 is the last row and 100 the first.
        // With rows 20 to 219, 25 percent is 0.25 * 199 = 49.75, rounded to 50, which gives row
        // 169.
        return Plot.bottom() - int(std::lround(std::clamp(Axis.Offset(), 0.0, 100.0) / 100.0 *
                                               (Plot.height() - 1)));
    // Here the offset is a value on the y axis, so it needs a valid y scale. It is clamped while
    // still a double, because converting a double beyond the range of int is undefined.
    case ao_absolute:
        if (YS.Valid())
            return int(std::clamp(SnapPixel(YS.ToPixel(Axis.Offset())), double(Plot.top()),
                                  double(Plot.bottom())));
        return Plot.bottom();
    default:
        return Plot.bottom();
    }
}

// The column of a y axis line, from its offset setting against the x axis.
int TGraphPainter::YAxisColumn(const TAxis& Axis) const {
    // The second axis goes by its own offset setting too, so it stands at the right only where
    // that setting puts it.
    switch (Axis.OffsetType()) {
    case ao_Maximum:
        return Plot.right();
    case ao_percentage:
        // Counts from the left: with 101 columns starting at 50, 25 percent gives column 75.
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

// An axis whose scale is not valid shows the error caption in the place of its title.
QString TGraphPainter::TitleOrError(const TAxis& Axis, bool AxisValid) const {
    return AxisValid ? Axis.Title() : G.Appearance.ErrorCaption();
}

void TGraphPainter::XAxis() {
    const TAxis& Axis = G.XAxis;
    const TDimensions& D = G.Dimensions;
    const int Row = XAxisRow();
    // Reversed puts ticks and labels on the other side of the line.
    const int Dir = Axis.Reversed() ? -1 : 1;
    // Hidden ticks take no room either: the labels move up to the line by the tick length.
    const int TickLength = G.Appearance.ShowTicks() ? D.TickLength() : 0;
    Q->setPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
    Q->drawLine(QLine(Plot.left(), Row, Plot.right(), Row));
    const QFont Font = FontOf(G.Appearance.LabelFont());
    const QFontMetrics Metrics(Font);
    // The edge of the labels nearest the axis line, so their bottom when Dir is -1. With the line
    // at row 200, ticks of 5 and an offset of 3 it is 208, or 192 reversed, where labels 12 pixels
    // high start at row 180.
    const int LabelTop = Row + Dir * (TickLength + D.XAxisLabelOffset());
    const int LabelsEdge = LabelTop + Dir * (G.Appearance.ShowGraphLabels() ? Metrics.height() : 0);
    // Lets the first label pass the overlap test below; adding 3 to INT_MIN does not overflow.
    int LastRight = INT_MIN;
    Q->setFont(Font);
    for (const TTick& Tick : AxisTicks(XS, Shown.X.Step, XLabels())) {
        const int X = int(SnapPixel(XS.ToPixel(Tick.Value)));
        // Set again for each tick, because drawing a label leaves the label colour in the pen.
        Q->setPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
        if (TickLength > 0)
            Q->drawLine(QLine(X, Row, X, Row + Dir * TickLength));
        if (!G.Appearance.ShowGraphLabels() || Tick.Label.isEmpty())
            continue;
        const int Width = Metrics.horizontalAdvance(Tick.Label);
        QRect Box(X - Width / 2, Dir > 0 ? LabelTop : LabelTop - Metrics.height(), Width,
                  Metrics.height());
        // Labels at the ends of the axis stay on the device.
        if (Box.right() >= Size.width())
            Box.moveRight(Size.width() - 1);
        // Tested after the right edge, so a label wider than the device keeps its beginning in
        // view.
        if (Box.left() < 0)
            Box.moveLeft(0);
        // Leaves at least three free columns: after a label ending at 100, one starting at 103 is
        // dropped and one at 104 drawn. Its tick is already there and stays. Only the last label
        // drawn is compared, so the ticks must run from left to right.
        if (Box.left() <= LastRight + 3)
            continue; // labels must not run into each other
        LastRight = Box.right();
        Q->setPen(ColorOf(G.Appearance.LabelFont().Color));
        Q->drawText(Box, Qt::AlignCenter, Tick.Label);
    }
    // With the labels above the line the title still goes below it, at the distance that ticks and
    // label offset set.
    XTitle(Dir > 0 ? LabelsEdge : Row + D.TickLength() + D.XAxisLabelOffset());
}

TLabelStyle TGraphPainter::XLabels() const {
    return XLabelStyleOf(G.XAxis, Layout);
}

void TGraphPainter::XTitle(int LabelsBottom) {
    // In the XClock and XHms modes a fixed title replaces the axis's own, XClock going first. With
    // an invalid scale neither applies, and TitleOrError supplies the error caption.
    const QString Title = Layout.XClock && XS.Valid() ? QString::fromLatin1(XClockTitle)
                          : XHms && XS.Valid()        ? QString::fromLatin1(XHmsTitle)
                                                      : TitleOrError(G.XAxis, XS.Valid());
    if (Title.isEmpty())
        return;
    const QFont Font = FontOf(G.Appearance.TitleFont());
    const QFontMetrics Metrics(Font);
    // Moves the title up where the margin is too small: on a device 300 pixels high, a 15-pixel
    // font starts at row 285 at the latest, even if that brings it over the labels.
    const int Top =
        std::min(LabelsBottom + G.Dimensions.XAxisTitleOffset(), Size.height() - Metrics.height());
    Q->setFont(Font);
    Q->setPen(ColorOf(G.Appearance.TitleFont().Color));
    Q->drawText(QRect(Plot.left(), Top, Plot.width(), Metrics.height()), Qt::AlignCenter, Title);
}

void TGraphPainter::YAxis(const TAxis& Axis, const TAxisScale& Scale, double Step, bool Right) {
    const TDimensions& D = G.Dimensions;
    const int Column = YAxisColumn(Axis);
    // Labels go left of the axis and Reversed flips them; the second axis keeps them outside.
    const int Dir = Right || Axis.Reversed() ? 1 : -1;
    const int TickLength = G.Appearance.ShowTicks() ? D.TickLength() : 0;
    Q->setPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
    Q->drawLine(QLine(Column, Plot.top(), Column, Plot.bottom()));
    const QFont Font = FontOf(G.Appearance.LabelFont());
    const QFontMetrics Metrics(Font);
    Q->setFont(Font);
    const int LabelEdge = Column + Dir * (TickLength + D.YAxisLabelOffset());
    int Widest = 0;
    // The last label drawn, null before the first. A label needs one free row between itself and
    // this box: if the box covers rows 100 to 111, one ending at row 98 is drawn and one ending at
    // 99 is dropped.
    QRect LastBox;
    for (const TTick& Tick : AxisTicks(Scale, Step, LabelStyleOf(Axis))) {
        const int Y = int(SnapPixel(Scale.ToPixel(Tick.Value)));
        Q->setPen(CosmeticPen(ColorOf(G.Appearance.AxesColor())));
        if (TickLength > 0)
            Q->drawLine(QLine(Column, Y, Column + Dir * TickLength, Y));
        if (!G.Appearance.ShowGraphLabels() || Tick.Label.isEmpty())
            continue;
        const int Width = Metrics.horizontalAdvance(Tick.Label);
        // Taken before the overlap test, so a dropped label still counts and the title does not
        // shift when labels drop out.
        Widest = std::max(Widest, Width);
        const QRect Box(Dir > 0 ? LabelEdge : LabelEdge - Width, Y - Metrics.height() / 2, Width,
                        Metrics.height());
        // In a low graph the ticks come closer than a line of text: labels must not run into
        // each other, as on the time axis.
        if (!LastBox.isNull() && Box.adjusted(0, -1, 0, 1).intersects(LastBox))
            continue;
        LastBox = Box;
        Q->setPen(ColorOf(G.Appearance.LabelFont().Color));
        Q->drawText(Box, Qt::AlignVCenter | (Dir > 0 ? Qt::AlignLeft : Qt::AlignRight), Tick.Label);
    }
    // The side follows Dir and not Right, so the title of a reversed first axis goes to the right
    // with its labels.
    YTitle(Axis, Scale, LabelEdge + Dir * Widest, Dir > 0);
}

// The title turned upright beside the labels: bottom to top on the left, top to bottom on the
// right, kept inside the device.
void TGraphPainter::YTitle(const TAxis& Axis, const TAxisScale& Scale, int LabelsEdge, bool Right) {
    const QString Title = TitleOrError(Axis, Scale.Valid());
    if (Title.isEmpty())
        return;
    const QFont Font = FontOf(G.Appearance.TitleFont());
    const QFontMetrics Metrics(Font);
    const int Gap = G.Dimensions.YAxisTitleOffset();
    const int Height = Metrics.height();
    // The turned text is Height columns wide, so this keeps all of it on the device, over the
    // labels if room is short.
    const int X = Right ? std::min(LabelsEdge + Gap, Size.width() - Height)
                        : std::max(LabelsEdge - Gap - Height, 0);
    // Keeps the move and turn below from reaching whatever is drawn next.
    Q->save();
    Q->setFont(Font);
    Q->setPen(ColorOf(G.Appearance.TitleFont().Color));
    const int Centre = Plot.center().y();
    // After a turn by 90 degrees the text's downward direction points left, after -90 it points
    // right. Starting from X + Height in the first case and X in the second, the title covers the
    // columns from X to X + Height either way.
    Q->translate(QPointF(Right ? X + Height : X, Centre));
    Q->rotate(Right ? 90 : -90);
    // The origin is now halfway down the plot, so a box from minus half the plot's height centres
    // the title along it.
    Q->drawText(QRect(-Plot.height() / 2, 0, Plot.height(), Height), Qt::AlignCenter, Title);
    Q->restore();
}

void TGraphPainter::GraphTitle() {
    const QString& Title = G.Appearance.GraphTitle();
    if (Title.isEmpty())
        return;
    const QFont Font = FontOf(G.Appearance.CaptionFont());
    const QFontMetrics Metrics(Font);
    const int Bottom = Plot.top() - G.Dimensions.GraphTitleOffset();
    // Staying on the device comes before the offset: with the plot at row 10, an offset of 2 and a
    // 15-pixel font, the title would start at -7 and is drawn from 0, reaching into the plot.
    const int Top = std::max(0, Bottom - Metrics.height());
    Q->setFont(Font);
    Q->setPen(ColorOf(G.Appearance.CaptionFont().Color));
    Q->drawText(QRect(Plot.left(), Top, Plot.width(), Metrics.height()), Qt::AlignCenter, Title);
}

void TGraphPainter::Axes() {
    // A hidden x axis still gets its title, which may be the error caption, placed as if ticks but
    // no labels were there. A hidden y axis loses its title as well, since only YAxis calls
    // YTitle.
    if (G.XAxis.ShowAxis())
        XAxis();
    else
        XTitle(Plot.bottom() + G.Dimensions.TickLength() + G.Dimensions.XAxisLabelOffset());
    if (G.YAxis.ShowAxis())
        YAxis(G.YAxis, YS, Shown.Y.Step, false);
    if (ShowSecond)
        YAxis(G.YAxis_Second, Y2S, Shown.Y2.Step, true);
}

// Q is set only during this call, so the methods that draw through it must be reached from here.
// Background comes first because it fills over everything.
void TGraphPainter::DrawFrame(QPainter& Painter) {
    Q = &Painter;
    Background();
    Grid();
    Axes();
    GraphTitle();
    Q = nullptr;
}

// The frame kept is copied when this paint would draw it again: the same graph and settings, the
// same layout, an image of the same kind; else it is drawn there and kept.
void TGraphPainter::Frame() {
    QPaintDevice* Device = P.device();
    // The kept picture is copied whole to the origin, which equals drawing it only on an image
    // with no transform and no clip. Any other painter has the frame drawn directly.
    if (!Kept || !Device || Device->devType() != QInternal::Image || !P.transform().isIdentity() ||
        P.hasClipping()) {
        DrawFrame(P);
        return;
    }
    // The cast rests on the device type tested above.
    const QImage& Target = *static_cast<QImage*>(Device);
    QImage& Image = Kept->Image;
    // SettingsRevision stands for all settings the frame shows: a setting that changes without
    // changing the revision would leave the old picture in use.
    if (Image.isNull() || Image.size() != Target.size() || Image.format() != Target.format() ||
        Image.devicePixelRatio() != Target.devicePixelRatio() || Kept->Graph != &G ||
        Kept->Revision != G.SettingsRevision() || !SameFrame(Kept->Layout, Layout)) {
        if (Image.size() != Target.size() || Image.format() != Target.format())
            Image = QImage(Target.size(), Target.format());
        Image.setDevicePixelRatio(Target.devicePixelRatio());
        // The render hints are copied so that text comes out as it would on P. This painter ends
        // with the block, before the image is drawn below.
        QPainter Painter(&Image);
        Painter.setRenderHints(P.renderHints());
        DrawFrame(Painter);
        Kept->Graph = &G;
        Kept->Revision = G.SettingsRevision();
        Kept->Layout = Layout;
    }
    // Replaces whatever lies beneath it, so the frame has to come before all other drawing of a
    // paint.
    P.drawImage(QPointF(0, 0), Image);
}

void TGraphPainter::Cross() {
    // A logarithmic axis has no place for zero, so there is no cross if either axis is one.
    if (!G.Appearance.CrossAtZero() || !Valid || XS.Log || YS.Log)
        return;
    const bool Inside = XS.Min <= 0 && 0 <= XS.Max && YS.Min <= 0 && 0 <= YS.Max;
    if (!Inside && !G.Appearance.PlotOffGraph())
        return;
    const int X = int(SnapPixel(XS.ToPixel(0.0)));
    const int Y = int(SnapPixel(YS.ToPixel(0.0)));
    // No clip is set at this point, so the arms of a cross near the edge of the plot may reach
    // beyond it.
    const int Arm = G.Appearance.Crosslength();
    P.setPen(CosmeticPen(ColorOf(G.Appearance.CrossColor())));
    P.drawLine(X - Arm, Y, X + Arm, Y);
    P.drawLine(X, Y - Arm, X, Y + Arm);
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
    const QColor Color = ColorOf(M.Color);
    P.setPen(CosmeticPen(Color));
    P.setBrush(Qt::NoBrush);
    // Both are worked out for every kind, but MarkDrawable checks only the coordinates a kind
    // uses: the Y1 of a vertical line may be NaN here, so its case must not read it.
    const double X1 = SnapPixel(XS.ToPixel(M.X1)), Y1 = SnapPixel(YS.ToPixel(M.Y1));
    QPointF CaptionAt;
    switch (M.Kind) {
    case mkVerticalLine:
        // The centre row is inside the plot, which leaves X1 alone to decide.
        if (CutAway(QPointF(X1, Plot.center().y())))
            return;
        P.drawLine(QPointF(X1, Plot.top()), QPointF(X1, Plot.bottom()));
        CaptionAt = QPointF(X1 + 3, Plot.top() + 2);
        break;
    case mkHorizontalLine:
        if (CutAway(QPointF(Plot.center().x(), Y1)))
            return;
        P.drawLine(QPointF(Plot.left(), Y1), QPointF(Plot.right(), Y1));
        CaptionAt = QPointF(Plot.left() + 3, Y1 - 2 - QFontMetrics(P.font()).height());
        break;
    case mkBox: {
        if (CutAway(QPointF(X1, Y1)))
            return;
        // For a box X2 is no axis value but half the side in pixels: 4 gives a square 8 wide, and
        // NaN becomes 0 and then the least half side, 1.
        const double Half = std::clamp(std::isfinite(M.X2) ? std::fabs(M.X2) : 0.0, 1.0, 1000.0);
        P.drawRect(QRectF(X1 - Half, Y1 - Half, 2 * Half, 2 * Half));
        CaptionAt = QPointF(X1 + Half + 3, Y1 - QFontMetrics(P.font()).height() / 2.0);
        break;
    }
    default: {
        const double X2 = SnapPixel(XS.ToPixel(M.X2)), Y2 = SnapPixel(YS.ToPixel(M.Y2));
        QPointF From(X1, Y1), To(X2, Y2);
        // The sum is finite only if all four pixels are, so one test covers them. Where the clip
        // is ignored, CutSegment decides whether any of the line is drawn.
        if (std::isfinite(X1 + Y1 + X2 + Y2) && (Cut.isEmpty() || CutSegment(From, To, Cut)))
            P.drawLine(From, To);
        if (CutAway(QPointF(X2, Y2)))
            return; // the caption goes with the end of the line
        CaptionAt = QPointF(X2 + 3, Y2 - QFontMetrics(P.font()).height() / 2.0);
        break;
    }
    }
    if (M.Caption.isEmpty() || !std::isfinite(CaptionAt.x()) || !std::isfinite(CaptionAt.y()))
        return;
    P.setPen(Color);
    const QFontMetrics Metrics(P.font());
    // A caption wider than the plot is not moved left, so that its beginning stays beside the
    // mark.
    QRectF Box(CaptionAt, QSizeF(Metrics.horizontalAdvance(M.Caption) + 2, Metrics.height()));
    // Keep the caption inside the plot where the mark sits near its edge.
    if (Box.right() > Plot.right() && Box.width() < Plot.width())
        Box.moveRight(Plot.right());
    if (Box.top() < Plot.top())
        Box.moveTop(Plot.top());
    P.drawText(Box, Qt::AlignLeft | Qt::AlignVCenter, M.Caption);
}

// Called twice by Paint: first for the marks that lie under the curves, then for those over them.
void TGraphPainter::Marks(bool WhenDrawn) {
    if (!G.Appearance.ShowMarks())
        return;
    P.save();
    if (!G.Appearance.PlotOffGraph())
        P.setClipRect(Plot);
    // Must come before the loop, because Mark measures its captions with the painter's current
    // font.
    P.setFont(FontOf(G.Appearance.LabelFont()));
    for (const tMark& M : G.Marks())
        if (M.WhenDrawn == WhenDrawn)
            Mark(M);
    P.restore();
}

// Used by both the curves and the legend, so an entry's line and symbol look like the curve they
// stand for.
TSeriesLook TGraphPainter::LookOf(const TSeries& S) const {
    TSeriesLook Look;
    Look.ShowLine = S.ShowLine();
    Look.ShowPoints = S.ShowPoints();
    Look.FillPoints = S.FillPoints();
    Look.LineColor = ColorOf(S.LineColor());
    Look.PointColor = ColorOf(S.PointColor());
    Look.FillBackground = ColorOf(G.Appearance.BackgroundColor());
    Look.PointShape = S.PointShape();
    Look.PointSize = S.PointSize();
    Look.LineStyle = ChartPenStyle(S.LineStyle());
    Look.ZeroValue = S.ZeroValue();
    return Look;
}

void TGraphPainter::Series(const TSeries& S) {
    if (!S.ShowSeries() || S.PointCount() == 0)
        return;
    const TSeriesLook Look = LookOf(S);
    const QRect Area = G.Appearance.PlotOffGraph() ? QRect(QPoint(0, 0), Size) : Plot;
    // Points centred a little outside the plot still show part of their symbol inside, so the area
    // handed on is wider by half a symbol and 2 pixels: 6 for a point size of 9. The clip set in
    // AllSeries trims the rest.
    const int Reach = std::clamp(int(Look.PointSize), 1, 64) / 2 + 2;
    const TAxisScale& Scale = S.Axis() == TSeriesAxis::YAxis ? YS : Y2S;
    DrawSeries(P, TStoreAccess(S.Data()), XS, Scale, Look,
               Area.adjusted(-Reach, -Reach, Reach, Reach), Cut);
}

void TGraphPainter::AllSeries() {
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    if (!G.Appearance.PlotOffGraph())
        P.setClipRect(Plot);
    // In order of index, so a later series lies over an earlier one.
    for (int I = 0; I < G.NumberOfSeries(); ++I)
        Series(G.SeriesAt(I));
    P.restore();
}

void TGraphPainter::Paint() {
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    // The hints come before Frame, which copies them to the painter of the kept image.
    P.setRenderHint(QPainter::TextAntialiasing, true);
    Frame();
    // An invalid layout shows the frame alone, with the error caption in it. A valid one that is
    // not plotting adds only the cross: no marks, curves or legend.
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
    TLabelStyle Style;
    Style.Decimals = Axis.LabelDecimals();
    Style.AutoDecimals = Axis.AutoLabelDecimals();
    Style.ShowAsTime = Axis.ShowAsTime();
    Style.DateTimeFormat = Axis.DateTimeFormat();
    Style.LogCycleDivisions = Axis.LogCycleDivisions();
    return Style;
}

TLabelStyle XLabelStyleOf(const TAxis& Axis, bool Hms) {
    TLabelStyle Style = LabelStyleOf(Axis);
    Style.Hms = Hms;
    return Style;
}

// LayoutGraph sets at most one of XClock and XHms, so its layouts never ask for both label forms
// at once.
TLabelStyle XLabelStyleOf(const TAxis& Axis, const TGraphLayout& Layout) {
    TLabelStyle Style = XLabelStyleOf(Axis, Layout.XHms);
    Style.TimeOfDay = Layout.XClock;
    Style.OriginMs = Layout.XOrigin;
    return Style;
}

QRect PlotArea(const TxyGraph& Graph, QSize Size) {
    const TDimensions& D = Graph.Dimensions;
    // Left and top margins take at most half the device, and the far edges stay at least one pixel
    // further on, so the rectangle is never less than 2 by 2. At width 100 with margins of 70 and
    // 60, the columns are 50 and 51.
    const int Left = std::min<int>(D.LeftMargin(), Size.width() / 2);
    const int Top = std::min<int>(D.TopMargin(), Size.height() / 2);
    const int Right = std::max(Left + 1, Size.width() - 1 - D.RightMargin());
    const int Bottom = std::max(Top + 1, Size.height() - 1 - D.BottomMargin());
    return QRect(QPoint(Left, Top), QPoint(Right, Bottom));
}

TGraphLayout LayoutGraph(TxyGraph& Graph, QSize Size, const TViewZoom* Zoom,
                         const TViewOptions& Options) {
    TGraphLayout Layout;
    Layout.Shown = ShownRanges(Graph, Zoom);
    // TimeOfDay wins when both options are set, and a logarithmic axis takes neither.
    if (Options.TimeOfDay && !Graph.XAxis.LogScale()) {
        Layout.XClock = true;
        Layout.XOrigin = Options.TimeOrigin;
        // Replaces the step from ShownRanges with one suited to time; a result of zero or less
        // keeps the earlier step.
        const double Step =
            TimeStep(Layout.Shown.X.Max - Layout.Shown.X.Min, Graph.Appearance.MinSteps());
        if (Step > 0)
            Layout.Shown.X.Step = Step;
    } else if (Options.TimeAxisHms && !Graph.XAxis.LogScale()) {
        Layout.XHms = true;
        const double Step =
            TimeStep(Layout.Shown.X.Max - Layout.Shown.X.Min, Graph.Appearance.MinSteps());
        if (Step > 0)
            Layout.Shown.X.Step = Step;
    }
    Layout.Plot = PlotArea(Graph, Size);
    // The second axis can only narrow the plot, never widen it past the right margin.
    const bool ShowSecond = Graph.YAxis_Second.ShowAxis();
    if (ShowSecond)
        Layout.Plot.setRight(
            std::min(Layout.Plot.right(), Size.width() - 1 - SecondAxisWidth(Graph)));
    // The scales read the plot's edges, so they are built only once its right edge is final.
    Layout.X = ScaleOf(Layout.Shown.X, Graph.XAxis, Layout.Plot, false);
    Layout.Y = ScaleOf(Layout.Shown.Y, Graph.YAxis, Layout.Plot, true);
    Layout.Y2 = ScaleOf(Layout.Shown.Y2, Graph.YAxis_Second, Layout.Plot, true);
    // An invalid second scale matters only when something is drawn against it: its axis, or a
    // shown series that uses it.
    Layout.Valid = Layout.X.Valid() && Layout.Y.Valid() &&
                   (Layout.Y2.Valid() || !(ShowSecond || UsesSecondAxis(Graph)));
    return Layout;
}

// Returns the layout it painted with, so a caller can relate pixels to values in that picture. An
// empty size draws nothing and gives a default layout.
TGraphLayout PaintGraph(TxyGraph& Graph, QPainter& Painter, QSize Size, const TViewZoom* Zoom,
                        const TViewOptions& Options, bool EveryCurveInKey, TFrameCache* Frame) {
    if (Size.isEmpty())
        return {};
    const TGraphLayout Layout = LayoutGraph(Graph, Size, Zoom, Options);
    TGraphPainter(Graph, Painter, Size, Layout, EveryCurveInKey, Frame).Paint();
    return Layout;
}

// Counts by the test Series uses to skip a curve, which is also the one the key applies when it
// lists every curve.
int CurveCount(const TxyGraph& Graph) {
    int N = 0;
    for (int I = 0; I < Graph.NumberOfSeries(); ++I)
        N += Graph.SeriesAt(I).ShowSeries() && Graph.SeriesAt(I).PointCount() > 0;
    return N;
}

QImage RenderGraph(TxyGraph& Graph, QSize Size, const TViewZoom* Zoom,
                   const TViewOptions& Options) {
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    PaintGraph(Graph, Painter, Size, Zoom, Options);
    return Image;
}

namespace {

struct TLegendEntry {
    // Points into the graph, so a layout is good only while the graph's series stay in place; both
    // users build one afresh for each call.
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
    // A curve with neither line nor symbols also ends here; Legend then leaves the space before
    // its name blank.
    return S.ShowPoints() ? leNameSymbol : leNameLine;
}

// Where the legend's entries go: side by side (wrapping at the legend's width) or one below the
// other; each entry's box relative to the legend's.
struct TLegendLayout {
    QRect Box;
    std::vector<TLegendEntry> Entries;
};

TLegendLayout LayoutLegend(const TxyGraph& G, bool EveryCurveInKey) {
    TLegendLayout Layout;
    const TLegend& L = G.Legend;
    // Without entries Legend paints nothing and LegendSeriesAt finds nothing.
    if (!L.visible() && !EveryCurveInKey)
        return Layout;
    const QFontMetrics Metrics(FontOf(L.font()));
    const int Symbol = std::clamp(L.SymbolSpace(), 0, 200);
    const int XMargin = std::clamp(L.XMargin(), 0, 100), YMargin = std::clamp(L.YMargin(), 0, 100);
    const int Width = std::clamp(L.width(), 20, 10000);
    const int RowHeight = Metrics.height() + 2;
    std::vector<TLegendEntry>& Entries = Layout.Entries;
    int X = XMargin, Y = YMargin;
    for (int I = 0; I < G.NumberOfSeries(); ++I) {
        const TSeries& S = G.SeriesAt(I);
        int Kind = S.ShowInLegend();
        QString Name = S.SeriesName();
        // Listing every curve takes just those that are drawn, whatever their legend setting.
        // Otherwise the setting alone decides, so a hidden series keeps its entry.
        if (EveryCurveInKey) {
            if (!S.ShowSeries() || S.PointCount() == 0)
                continue;
            Kind = KindOfCurve(S);
            if (Name.isEmpty())
                Name = QStringLiteral("Series %1").arg(S.SeriesNumber());
        }
        if (Kind == leNone)
            continue;
        // Relies on the kinds with a line or symbol being numbered above leName, as Legend does
        // too. A symbol space of 20 and a name 35 wide make 20 + 4 + 35 = 59.
        const int EntryWidth = (Kind > leName ? Symbol + 4 : 0) + Metrics.horizontalAdvance(Name);
        const bool Wrap = L.Layout() == lsDown || X + EntryWidth > Width - XMargin;
        // The first entry never wraps, even if it is too wide, or the legend would begin with an
        // empty row.
        if (!Entries.empty() && Wrap) {
            X = XMargin;
            Y += RowHeight;
        }
        Entries.push_back({&S, Kind, Name, QRect(X, Y, EntryWidth, RowHeight)});
        X += EntryWidth + XMargin;
    }
    // The set height is a minimum: three rows of 16 with margins of 4 need 36 + 16 + 4 = 56, so a
    // height of 40 grows to 56.
    const int Height = std::max(std::clamp(L.height(), 0, 10000), Y + RowHeight + YMargin);
    Layout.Box = QRect(L.left(), L.top(), Width, Height);
    return Layout;
}

} // namespace

std::int32_t LegendSeriesAt(const TxyGraph& Graph, QPoint At) {
    // Matches what Legend paints with EveryCurveInKey off. The entry boxes are relative to the
    // legend, hence the shift before the test.
    const TLegendLayout Layout = LayoutLegend(Graph, false);
    for (const TLegendEntry& Entry : Layout.Entries)
        if (Entry.Box.translated(Layout.Box.topLeft()).contains(At))
            return Entry.Series->SeriesNumber();
    return 0;
}

void TGraphPainter::Legend() {
    const TLegend& L = G.Legend;
    const TLegendLayout Placed = LayoutLegend(G, EveryCurveInKey);
    const std::vector<TLegendEntry>& Entries = Placed.Entries;
    if (Entries.empty())
        return;
    const QFont Font = FontOf(L.font());
    // Must be the same clamp as in LayoutLegend, or names and symbols no longer fit the boxes
    // measured there.
    const int Symbol = std::clamp(L.SymbolSpace(), 0, 200);
    const QRect& Box = Placed.Box;
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.fillRect(Box, ColorOf(L.color()));
    if (L.borderStyle() == bsSingle) {
        P.setPen(CosmeticPen(Qt::black));
        P.setBrush(Qt::NoBrush);
        // A one-pixel outline runs one pixel beyond the rectangle at right and bottom, so it is
        // made smaller to keep the border within the filled box.
        P.drawRect(Box.adjusted(0, 0, -1, -1));
    }
    P.setFont(Font);
    for (const TLegendEntry& Entry : Entries) {
        const TSeries& S = *Entry.Series;
        const QRect R = Entry.Box.translated(Box.topLeft());
        const int Kind = Entry.Kind;
        const TSeriesLook Look = LookOf(S);
        const int Mid = R.center().y();
        if ((Kind == leNameLine || Kind == leNameLineSymbol) && Look.ShowLine &&
            Look.LineStyle != Qt::NoPen) {
            P.setPen(CosmeticPen(Look.LineColor, Look.LineStyle));
            P.drawLine(R.left(), Mid, R.left() + Symbol - 1, Mid);
        }
        if ((Kind == leNameSymbol || Kind == leNameLineSymbol) && Look.ShowPoints) {
            PrepareSymbols(P, Look);
            const int Cx = R.left() + Symbol / 2;
            // A step symbol gets two separate positions: with a space of 40 starting at column
            // 100, DrawSymbol is given 110 and 130, where other shapes get 120 for both.
            const int Shift = Look.PointShape == shStep ? Symbol / 4 : 0;
            DrawSymbol(P, Look, QPoint(Cx - Shift, Mid), Cx + Shift);
        }
        const int TextLeft = Kind > leName ? R.left() + Symbol + 4 : R.left();
        // A hidden curve keeps its entry, greyed, so that a click brings it back.
        P.setPen(S.ShowSeries() ? ColorOf(L.font().Color) : QColor(Qt::gray));
        // QRect::right() is the last column inside, hence the + 1: an entry 59 wide at column 100
        // ends at 158, its name starts at 124, and 35 columns remain, just the width measured for
        // it.
        P.drawText(QRect(TextLeft, R.top(), R.right() - TextLeft + 1, R.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, Entry.Name);
    }
    P.restore();
}
