/*
 * Shows a graph from a cached image and turns mouse, wheel and key input into zooms and readouts.
 * A change marks the image and the layout as out of date; the next paint renders the image again,
 * and Layout() can renew the layout alone for input that comes before that paint. The drag band,
 * the readout and the zoom tag are drawn over the image on the widget and are not part of it.
 * Zooms made by hand end in UserZoom or ZoomOut, which also tell the link between views.
 * FollowZoom and FollowCursor take what other views did and do not report back, so linked views
 * cannot set each other off in a circle.
 */
#include "chart/view/view.h"

#include "chart/view/viewlink.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

TxyGraphView::TxyGraphView(TxyGraph& Graph, QWidget* Parent) : QWidget(Parent), FGraph(Graph) {
    // Qt then does not clear the background before a paint, so paintEvent has to cover the
    // requested area from the picture itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 40);
    // Without tracking, moves arrive only while a button is held, and the readout follows the
    // mouse without one.
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setCursor(Qt::CrossCursor);
    FGraph.SetControlWidth(width());
    // Redraws coalesce: a burst of changes costs one paint.
    FGraph.OnRedraw = [this] { Invalidate(); };
}

// The link holds this view by pointer and OnRedraw has captured it, so both are undone here. This
// uses the graph, which is why it has to outlive the view.
TxyGraphView::~TxyGraphView() {
    if (FLink)
        FLink->Remove(*this);
    FGraph.OnRedraw = nullptr;
}

// Nothing is laid out or drawn here. The two flags leave the work to the next Layout() or
// EnsurePicture(), so this is cheap enough to run on every change of a setting.
void TxyGraphView::Invalidate() {
    DropStaleZoom();
    FStale = true;
    FLaidOut = false;
    update();
}

// A zoom set on contents that were cleared or replaced since shows a range that means nothing
// now: the view follows the data again.
void TxyGraphView::DropStaleZoom() {
    // SetZoom stored the graph's ReplaceCount along with the zoom. A zoom set at count 4 is
    // dropped by the first call that finds 5.
    if (!FZoom.Active() || FZoomContents == FGraph.ReplaceCount())
        return;
    FZoom = TViewZoom();
    FStale = true;
    FLaidOut = false;
    update();
}

// The reference is to FLayout, which a later layout or paint overwrites. A caller that needs the
// layout to stand still while the zoom changes has to copy it, as a pan does.
const TGraphLayout& TxyGraphView::Layout() {
    DropStaleZoom(); // the graph may have changed without a redraw while not plotting
    if (!FLaidOut) {
        FLayout = LayoutGraph(FGraph, size(), ZoomOrNull(), FOptions);
        FLaidOut = true;
    }
    return FLayout;
}

void TxyGraphView::EnsurePicture() {
    DropStaleZoom();
    const qreal Ratio = devicePixelRatioF();
    // Widget sizes are in device-independent pixels: a view of 400 x 300 at a ratio of 1.5 needs
    // an image of 600 x 450.
    const QSize Pixels = size() * Ratio;
    if (!FStale && FPicture.size() == Pixels)
        return;
    // An image without pixels cannot be painted on. FStale stays as it is, so the picture is drawn
    // once the view has a size.
    if (size().isEmpty())
        return;
    // The picture of the last paint is painted over whole: a new one only for a new size.
    if (FPicture.size() != Pixels || FPicture.devicePixelRatio() != Ratio) {
        FPicture = QImage(Pixels, QImage::Format_RGB32);
        FPicture.setDevicePixelRatio(Ratio);
    }
    QPainter Painter(&FPicture);
    // The layout returned is the one just drawn, so positions under the mouse match the picture
    // and Layout() need not work it out again.
    FLayout = PaintGraph(FGraph, Painter, size(), ZoomOrNull(), FOptions, false, &FFrame);
    FLaidOut = true;
    FStale = false;
    ++FRenderCount;
    // The values under a resting mouse follow the new picture.
    if (FReadout.Shown && FCursorFollowed)
        FReadout = CursorAt(FGraph, FLayout, FCursorX);
    else if (FReadout.Shown)
        FReadout = ReadoutAt(FGraph, FLayout, FMouse, ReadoutFormat, font(), LinkedSources());
}

// QImage shares its pixels until one side writes, so the copy costs little and the next render
// does not alter an image the caller still holds.
QImage TxyGraphView::Picture() {
    EnsurePicture();
    return FPicture;
}

// With any extra the graph is drawn into an image of its own, and the screen's picture is not
// painted over.
QImage TxyGraphView::Picture(const TPictureExtras& Extras) {
    if (Extras.Title.isEmpty() && !Extras.EveryCurveInKey && Extras.Size.isEmpty())
        return Picture();
    // A size asked for is that many pixels; the view's own is drawn as the screen shows it.
    const qreal Ratio = Extras.Size.isEmpty() ? devicePixelRatioF() : 1.0;
    // A view of 400 x 300 with a title band 24 high at a ratio of 2 gives 800 x 648 pixels.
    const QSize Pixels = PictureSize(Extras) * Ratio;
    QImage Image(Pixels, QImage::Format_RGB32);
    // QImage reports a failed allocation only by being null, so this has to be tested before
    // painting. Callers that ask for a size must expect the exception.
    if (Image.isNull())
        throw std::runtime_error(QStringLiteral("Not enough memory for a picture of %1 \u00D7 %2 "
                                                "pixels")
                                     .arg(Pixels.width())
                                     .arg(Pixels.height())
                                     .toStdString());
    Image.setDevicePixelRatio(Ratio);
    // A new QImage of a given size has undefined pixels until it is filled.
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    PaintShown(Painter, Extras);
    return Image;
}

// The title in the widget's font, bold: the chart's own fonts are sized for the screen's labels.
QFont TxyGraphView::TitleFont() const {
    QFont Title = font();
    Title.setBold(true);
    return Title;
}

namespace {

constexpr int TitleMargin = 6; // left and right of the title's lines
// Added once, whatever the number of lines: half of it lies above the text and the rest below.
constexpr int TitlePadding = 8;

// Words from the start of Words that fit Width, at least one.
int WordsThatFit(const QStringList& Words, int From, const QFontMetrics& Metrics, int Width) {
    // To is one past the last word taken. The first word is taken unmeasured, so the caller has to
    // check that it fits; PictureTitleLines does so.
    int To = From + 1;
    while (To < Words.size() && Metrics.horizontalAdvance(
                                    Words.mid(From, To + 1 - From).join(QLatin1Char(' '))) <= Width)
        ++To;
    return To;
}

// The words from From on, as many as fit with "\u2026" after them; a first word too wide for
// that is cut where it must be.
QString ShortenedAtAWord(const QStringList& Words, int From, const QFontMetrics& Metrics,
                         int Width) {
    const QString Ellipsis = QStringLiteral("\u2026");
    QString Fits;
    // Tries one word, then two and so on, each with the ellipsis. The last text that fitted is
    // kept; if not even one word did, the cut falls inside a word.
    for (int To = From + 1; To <= Words.size(); ++To) {
        const QString Try = Words.mid(From, To - From).join(QLatin1Char(' ')) + Ellipsis;
        if (Metrics.horizontalAdvance(Try) > Width)
            break;
        Fits = Try;
    }
    if (!Fits.isEmpty())
        return Fits;
    return Metrics.elidedText(Words.mid(From).join(QLatin1Char(' ')), Qt::ElideRight, Width);
}

} // namespace

QStringList PictureTitleLines(const QString& Title, const QFontMetrics& Metrics, int Width) {
    // Line breaks and runs of spaces become single spaces, so the split below yields no empty
    // words and Words[0] exists.
    const QString Text = Title.simplified();
    if (Text.isEmpty())
        return {};
    if (Width <= 0 || Metrics.horizontalAdvance(Text) <= Width)
        return {Text};
    const QStringList Words = Text.split(QLatin1Char(' '));
    if (Metrics.horizontalAdvance(Words[0]) > Width)
        return {Metrics.elidedText(Text, Qt::ElideRight, Width)}; // one word wider than all
    const int First = WordsThatFit(Words, 0, Metrics, Width);
    // Never empty: the whole text was too wide for one line, so at least one word is left over.
    const QString Rest = Words.mid(First).join(QLatin1Char(' '));
    return {Words.mid(0, First).join(QLatin1Char(' ')),
            Metrics.horizontalAdvance(Rest) <= Width
                ? Rest
                : ShortenedAtAWord(Words, First, Metrics, Width)};
}

// Width is that of the whole picture. PaintShown takes the same margins off it, so both break the
// title into the same lines. Two lines of a font 16 high need 2 * 16 + 8 = 40.
int TxyGraphView::TitleHeight(const TPictureExtras& Extras, int Width) const {
    const QFontMetrics Metrics(TitleFont());
    const auto Lines = PictureTitleLines(Extras.Title, Metrics, Width - 2 * TitleMargin).size();
    return Lines == 0 ? 0 : int(Lines) * Metrics.height() + TitlePadding;
}

// A size asked for includes the title band, so the graph gets what is left: 500 x 400 with a band
// of 24 leaves it 376. The view's own size grows by the band instead, and the graph keeps its
// height.
QSize TxyGraphView::PictureSize(const TPictureExtras& Extras) const {
    if (!Extras.Size.isEmpty())
        return Extras.Size;
    return size() + QSize(0, TitleHeight(Extras, width()));
}

void TxyGraphView::PaintShown(QPainter& Painter, const TPictureExtras& Extras) {
    DropStaleZoom();
    const QSize Whole = PictureSize(Extras);
    // In a very low picture the band takes the whole height at most, so the height left for the
    // graph does not go below 0.
    const int Band = std::min(TitleHeight(Extras, Whole.width()), Whole.height());
    if (Band > 0) {
        const QRect Line(0, 0, Whole.width(), Band);
        Painter.save();
        Painter.fillRect(Line, ChartColor(uint32_t(FGraph.Appearance.MarginColor())));
        Painter.setFont(TitleFont());
        Painter.setPen(ChartColor(uint32_t(FGraph.Appearance.TitleFont().Color)));
        const QFontMetrics Metrics(TitleFont());
        const QRect Text = Line.adjusted(TitleMargin, TitlePadding / 2, -TitleMargin, 0);
        const QStringList Lines = PictureTitleLines(Extras.Title, Metrics, Text.width());
        for (int I = 0; I < Lines.size(); ++I)
            Painter.drawText(QRect(Text.left(), Text.top() + I * Metrics.height(), Text.width(),
                                   Metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, Lines[I]);
        Painter.restore();
    }
    Painter.save();
    Painter.translate(0, Band);
    // The returned layout is left unused: it belongs to this picture's size, while FLayout has to
    // go on matching the screen for the mouse.
    PaintGraph(FGraph, Painter, QSize(Whole.width(), Whole.height() - Band), ZoomOrNull(), FOptions,
               Extras.EveryCurveInKey);
    Painter.restore();
}

void TxyGraphView::SetTimeAxisHms(bool Value) {
    if (FOptions.TimeAxisHms == Value)
        return;
    FOptions.TimeAxisHms = Value;
    Invalidate();
}

void TxyGraphView::SetTimeOfDay(bool On, qint64 OriginMs) {
    // The origin counts only while the time of day is on. Set to 0, two calls that switch it off
    // compare equal whatever origin they bring, and the second draws nothing.
    if (!On)
        OriginMs = 0;
    if (FOptions.TimeOfDay == On && FOptions.TimeOrigin == OriginMs)
        return;
    FOptions.TimeOfDay = On;
    FOptions.TimeOrigin = OriginMs;
    Invalidate();
}

// Goes through Layout(), so the ranges are right even before a pending change has been painted.
TShownRanges TxyGraphView::Shown() {
    return Layout().Shown;
}

void TxyGraphView::SetZoom(const TViewZoom& Zoom) {
    FZoom = Zoom;
    // Has to come before Invalidate(), which runs DropStaleZoom: with the count of earlier
    // contents still stored, the new zoom would be dropped at once.
    FZoomContents = FGraph.ReplaceCount();
    Invalidate();
}

void TxyGraphView::ZoomOut() {
    if (FZoom.Active())
        SetZoom(TViewZoom());
    // Told even when this view was not zoomed, since another view of the link may be.
    if (FLink)
        FLink->ZoomChanged(*this, true);
}

// The zoom is stored first, because the link is handed only the view and not the new ranges.
void TxyGraphView::UserZoom(const TViewZoom& Zoom) {
    SetZoom(Zoom);
    if (FLink)
        FLink->ZoomChanged(*this, false);
}

// Takes over the x range only: this view keeps its own y zoom, as its data may have another scale.
// Zooming out, however, clears both directions.
void TxyGraphView::FollowZoom(const TViewZoom& Source, bool ZoomedOut) {
    if (ZoomedOut) {
        if (FZoom.Active())
            SetZoom(TViewZoom());
        return;
    }
    TViewZoom Zoom = FZoom;
    Zoom.XZoomed = Source.XZoomed;
    Zoom.X = Source.X;
    if (Zoom.XZoomed == FZoom.XZoomed && Zoom.X.Min == FZoom.X.Min && Zoom.X.Max == FZoom.X.Max)
        return; // no picture drawn again for a zoom of the others' y axes
    SetZoom(Zoom);
}

void TxyGraphView::FollowCursor(bool Shown, double X) {
    if (FReadout.Shown && !FCursorFollowed)
        return; // the mouse is here
    // Starts with the old readout's place, before FReadout is replaced, so that the repaint erases
    // it as well as drawing the new one.
    QRegion Dirty(FReadout.Bounds());
    // Kept so that EnsurePicture can work the followed cursor out again after the graph changes.
    FCursorX = X;
    FReadout = Shown ? CursorAt(FGraph, Layout(), X) : TReadout();
    FCursorFollowed = FReadout.Shown;
    Dirty += FReadout.Bounds();
    if (!Dirty.isEmpty())
        update(Dirty);
}

std::vector<TReadoutSource> TxyGraphView::LinkedSources() {
    std::vector<TReadoutSource> Sources;
    if (!FLink || !FLink->On() || FLink->Views().size() < 2)
        return Sources;
    // For this view FLayout is used as it stands, so the caller has to bring it up to date first.
    // The other views may have changes not yet painted, which their Layout() takes in.
    for (TxyGraphView* View : FLink->Views())
        Sources.push_back(
            {&View->Graph(), View == this ? FLayout : View->Layout(), View->ReadoutFormat});
    return Sources;
}

// A context menu takes the mouse: a drag under way is given up and the readout goes.
bool TxyGraphView::event(QEvent* Event) {
    if (Event->type() == QEvent::ContextMenu) {
        EndDrag();
        HideReadout();
    }
    return QWidget::event(Event);
}

void TxyGraphView::paintEvent(QPaintEvent* Event) {
    EnsurePicture();
    QPainter Painter(this);
    // Target rectangles are in widget coordinates, source rectangles in image pixels: at a ratio
    // of 2 the 30 x 40 area at (10, 20) comes from 60 x 80 pixels at (20, 40).
    const qreal Ratio = FPicture.devicePixelRatio();
    // Only the parts asked for: a mouse move repaints the readout's old and new place.
    for (const QRect& R : Event->region())
        Painter.drawImage(R, FPicture,
                          QRectF(QPointF(R.topLeft()) * Ratio, QSizeF(R.size()) * Ratio));
    if (FDrag == TDrag::Band) {
        Painter.setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
        Painter.setBrush(QColor(0, 0, 160, 30));
        // An outline one pixel wide reaches a pixel past the rectangle's right and bottom, hence
        // the smaller rectangle here and in DrawZoomTag.
        Painter.drawRect(BandRect().adjusted(0, 0, -1, -1));
    }
    DrawReadout(Painter, FReadout, font());
    DrawZoomTag(Painter);
    ++FPaintCount;
}

// "zoomed" in the plot's top right corner, so that a view kept still by the zoom is not taken
// for a link that stopped.
void TxyGraphView::DrawZoomTag(QPainter& Painter) {
    if (!FZoom.Active())
        return;
    const QString Text = QStringLiteral("zoomed");
    QFontMetrics Metrics(font());
    QRect Box(0, 0, Metrics.horizontalAdvance(Text) + 8, Metrics.height() + 2);
    // FLayout can be read directly because paintEvent has run EnsurePicture before this.
    Box.moveTopRight(FLayout.Plot.topRight() + QPoint(-3, 3));
    Painter.save();
    Painter.setPen(QColor(160, 120, 0));
    Painter.setBrush(QColor(255, 244, 200));
    Painter.drawRect(Box.adjusted(0, 0, -1, -1));
    Painter.setFont(font());
    Painter.drawText(Box, Qt::AlignCenter, Text);
    Painter.restore();
}

// No update() is needed, since Qt sends a paint after a resize.
void TxyGraphView::resizeEvent(QResizeEvent* Event) {
    FGraph.SetControlWidth(width());
    FStale = true;
    FLaidOut = false;
    QWidget::resizeEvent(Event);
}

// The drag may run in any direction and leave the plot; only the part inside counts. With no
// overlap the rectangle is empty, and ZoomToBand finds it too small.
QRect TxyGraphView::BandRect() const {
    return QRect(FDragFrom, FMouse).normalized().intersected(FLayout.Plot);
}

void TxyGraphView::mousePressEvent(QMouseEvent* Event) {
    const QPoint At = Event->position().toPoint();
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    // Another button pressed during a drag is swallowed, so the drag keeps its kind and its
    // starting point.
    if (FDrag != TDrag::None) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::MiddleButton || (Event->button() == Qt::LeftButton && Ctrl)) {
        HideReadout();
        FDrag = TDrag::Pan;
        // A copy, because each step of the pan sets a zoom and so replaces FLayout, while the
        // distance is measured from the start.
        FDragLayout = Layout();
        setCursor(Qt::ClosedHandCursor);
    } else if (Event->button() == Qt::LeftButton) {
        const std::int32_t Series =
            OnLegendClick && FGraph.Plotting() ? LegendSeriesAt(FGraph, At) : 0;
        // A handler that returns false declines the click, and the press starts a band as it would
        // elsewhere.
        if (Series != 0 && OnLegendClick(Series)) {
            Event->accept();
            return;
        }
        HideReadout();
        FDrag = TDrag::Band;
        // Called for its effect on FLayout: BandRect clips to its plot area, which must be
        // current.
        Layout();
    } else {
        QWidget::mousePressEvent(Event);
        return;
    }
    FDragFrom = FMouse = At;
    Event->accept();
}

void TxyGraphView::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint At = Event->position().toPoint();
    switch (FDrag) {
    case TDrag::Band: {
        // Taken before FMouse moves, since the old band has to be erased too. The extra pixel on
        // each side covers the outline.
        QRect Before = BandRect();
        FMouse = At;
        update(QRegion(Before.adjusted(-1, -1, 1, 1)) + BandRect().adjusted(-1, -1, 1, 1));
        break;
    }
    case TDrag::Pan:
        FMouse = At;
        PanTo(At);
        break;
    case TDrag::None:
        MoveReadout(At);
        break;
    }
}

void TxyGraphView::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint At = Event->position().toPoint();
    if (FDrag == TDrag::Band && Event->button() == Qt::LeftButton) {
        FMouse = At;
        QRect Band = BandRect();
        EndDrag();
        ZoomToBand(Band);
    } else if (FDrag == TDrag::Pan &&
               (Event->button() == Qt::MiddleButton || Event->button() == Qt::LeftButton)) {
        EndDrag();
    } else {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    MoveReadout(At);
    Event->accept();
}

// Qt delivers this in place of the second press, so that press starts no band. The release that
// follows finds no drag and goes to QWidget.
void TxyGraphView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(Event);
        return;
    }
    EndDrag();
    ZoomOut();
    Event->accept();
}

// Ends the drag without applying or undoing a zoom: a band is dropped, while a pan keeps the range
// it has reached, as PanTo sets it with each move.
void TxyGraphView::EndDrag() {
    if (FDrag == TDrag::Band)
        update(BandRect().adjusted(-1, -1, 1, 1));
    FDrag = TDrag::None;
    setCursor(Qt::CrossCursor);
}

void TxyGraphView::wheelEvent(QWheelEvent* Event) {
    const QPoint D = Event->angleDelta();
    // Some platforms report a wheel turned with a modifier key held as horizontal movement.
    const int Delta = D.y() != 0 ? D.y() : D.x();
    if (Delta == 0 || FDrag != TDrag::None) {
        Event->ignore();
        return;
    }
    const bool YAxes = Event->modifiers() & Qt::ShiftModifier;
    // One notch of a common wheel is 120. Two notches apply WheelFactor squared, half a notch its
    // square root and a notch back its inverse, so equal turns forth and back cancel out.
    ZoomByWheel(Event->position(), std::pow(WheelFactor, Delta / 120.0), YAxes);
    Event->accept();
}

void TxyGraphView::leaveEvent(QEvent* Event) {
    HideReadout();
    QWidget::leaveEvent(Event);
}

void TxyGraphView::keyPressEvent(QKeyEvent* Event) {
    // With nothing to give up, Escape is passed on, so that a surrounding dialog can still use it.
    // During a drag in a zoomed view the first press ends the drag and the next one zooms out.
    if (Event->key() != Qt::Key_Escape || (FDrag == TDrag::None && !Zoomed())) {
        QWidget::keyPressEvent(Event);
        return;
    }
    if (FDrag != TDrag::None)
        EndDrag(); // a band or pan given up
    else
        ZoomOut();
    Event->accept();
}

void TxyGraphView::ZoomToBand(const QRect& Band) {
    const TGraphLayout& L = Layout();
    if (!L.Valid)
        return;
    // Starts from the present zoom, so a direction the band does not change keeps its range. A
    // wide, flat band zooms x alone.
    TViewZoom Zoom = FZoom;
    bool Changed = false;
    if (Band.width() > MinBand) {
        TRange X = RangeBetween(L.X, Band.left(), Band.right());
        if (Showable(X, L.X.Log) && !BeyondLabels({L.X.Min, L.X.Max}, X, L.X.Log, XLimits())) {
            Zoom.XZoomed = true;
            Zoom.X = X;
            Changed = true;
        }
    }
    if (Band.height() > MinBand) {
        // Pixel rows count downwards, so the band's bottom takes the place that its left edge has
        // for x.
        TRange Y = RangeBetween(L.Y, Band.bottom(), Band.top());
        TRange Y2 = RangeBetween(L.Y2, Band.bottom(), Band.top());
        if (Showable(Y, L.Y.Log) && !BeyondLabels({L.Y.Min, L.Y.Max}, Y, L.Y.Log,
                                                  YLimits(FGraph.YAxis, TSeriesAxis::YAxis))) {
            Zoom.YZoomed = true;
            Zoom.Y = Y;
            const bool Y2Fine =
                Showable(Y2, L.Y2.Log) &&
                !BeyondLabels({L.Y2.Min, L.Y2.Max}, Y2, L.Y2.Log,
                              YLimits(FGraph.YAxis_Second, TSeriesAxis::YAxis_Second));
            // YZoomed holds for both y axes, so Y2 needs a range as well. If the band's range does
            // not suit the second axis, it stays at what it shows now and does not block the
            // first.
            Zoom.Y2 = Y2Fine ? Y2 : TRange{L.Y2.Min, L.Y2.Max};
            Changed = true;
        }
    }
    if (Changed)
        UserZoom(Zoom);
}

namespace {

// The base of the widest zoom: the data's span, or the fitted axis' without data.
double ZoomOutBase(double DataSpan, const TAxis& Axis) {
    // A span of 0 or NaN fails this test and the axis decides. If its span is no use either, 1.0
    // keeps the limit above zero.
    if (DataSpan > 0.0)
        return DataSpan;
    const double Fitted = AxisSpan({Axis.Min(), Axis.Max()}, Axis.LogScale());
    return Fitted > 0.0 && std::isfinite(Fitted) ? Fitted : 1.0;
}

} // namespace

TZoomLimits TxyGraphView::XLimits() {
    const TAxis& A = FGraph.XAxis;
    // Times of day and h:m:s labels are left out on a logarithmic axis, whatever the options say.
    TLabelStyle Labels = XLabelStyleOf(A, FOptions.TimeAxisHms && !A.LogScale());
    Labels.TimeOfDay = FOptions.TimeOfDay && !A.LogScale();
    Labels.OriginMs = FOptions.TimeOrigin;
    return {MaxZoomOut * ZoomOutBase(DataXSpan(FGraph, A.LogScale()), A),
            FGraph.Appearance.MinSteps(), Labels};
}

TZoomLimits TxyGraphView::YLimits(const TAxis& Axis, TSeriesAxis Which) {
    return {MaxZoomOut * ZoomOutBase(DataYSpan(FGraph, Which, Axis.LogScale()), Axis),
            FGraph.Appearance.MinSteps(), LabelStyleOf(Axis)};
}

void TxyGraphView::ZoomByWheel(QPointF At, double Factor, bool YAxes) {
    const TGraphLayout& L = Layout();
    if (!L.Valid)
        return;
    const QRect& Plot = L.Plot;
    // Over a margin the zoom centres on the nearest edge of the plot: with a plot from 50 to 450,
    // a wheel turn at 20 counts as one at 50.
    const double X = std::clamp(At.x(), double(Plot.left()), double(Plot.right()));
    const double Y = std::clamp(At.y(), double(Plot.top()), double(Plot.bottom()));
    TViewZoom Zoom = FZoom;
    if (!YAxes) {
        if (!WheelZoomed(L.X, X, Factor, XLimits(), Zoom.X))
            return;
        Zoom.XZoomed = true;
    } else {
        if (!WheelZoomed(L.Y, Y, Factor, YLimits(FGraph.YAxis, TSeriesAxis::YAxis), Zoom.Y))
            return;
        // The second axis goes along as far as its own limits let it.
        Zoom.Y2 = {L.Y2.Min, L.Y2.Max};
        // The result is not looked at, so the second axis cannot stop the zoom of the first.
        WheelZoomed(L.Y2, Y, Factor, YLimits(FGraph.YAxis_Second, TSeriesAxis::YAxis_Second),
                    Zoom.Y2);
        Zoom.YZoomed = true;
    }
    UserZoom(Zoom);
}

// The time axis follows the mouse; the y axes too once they are zoomed by hand, else they keep
// fitting the data in view.
void TxyGraphView::PanTo(QPoint At) {
    const TGraphLayout& L = FDragLayout;
    if (!L.Valid)
        return;
    // The whole way from the start of the drag, applied to the layout of that moment. Moves from
    // 100 to 110 and on to 130 shift by 10 and then 30, so rounding does not add up over the
    // steps.
    const QPoint D = At - FDragFrom;
    TViewZoom Zoom = FZoom;
    TRange X = Panned(L.X, D.x());
    if (Showable(X, L.X.Log)) {
        Zoom.XZoomed = true;
        Zoom.X = X;
    }
    if (Zoom.YZoomed) {
        TRange Y = Panned(L.Y, D.y()), Y2 = Panned(L.Y2, D.y());
        if (Showable(Y, L.Y.Log))
            Zoom.Y = Y;
        if (Showable(Y2, L.Y2.Log))
            Zoom.Y2 = Y2;
    }
    UserZoom(Zoom);
}

void TxyGraphView::MoveReadout(QPoint At) {
    // Stored even without a drag, since EnsurePicture works the readout out again at this point
    // when the graph changes under a resting mouse.
    FMouse = At;
    QRegion Dirty(FReadout.Bounds());
    const TGraphLayout& L = Layout();
    FReadout = ReadoutAt(FGraph, L, At, ReadoutFormat, font(), LinkedSources());
    FCursorFollowed = false;
    Dirty += FReadout.Bounds();
    if (!Dirty.isEmpty())
        update(Dirty);
    // Told also when nothing is shown here, so that the other views can take their cursor away.
    if (FLink)
        FLink->CursorMoved(*this, FReadout.Shown, FReadout.X);
}

void TxyGraphView::HideReadout() {
    // A followed cursor stays: it belongs to the view the mouse is in, and that view reports when
    // it goes.
    if (!FReadout.Shown || FCursorFollowed)
        return;
    update(FReadout.Bounds());
    FReadout = TReadout();
    if (FLink)
        FLink->CursorMoved(*this, false, 0.0);
}
