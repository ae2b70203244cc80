#include "chart/view/view.h"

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

TxyGraphView::TxyGraphView(TxyGraph& Graph, QWidget* Parent) : QWidget(Parent), FGraph(Graph) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 40);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setCursor(Qt::CrossCursor);
    FGraph.SetControlWidth(width());
    // Redraws coalesce: a burst of changes costs one paint.
    FGraph.OnRedraw = [this] { Invalidate(); };
}

TxyGraphView::~TxyGraphView() {
    FGraph.OnRedraw = nullptr;
}

void TxyGraphView::Invalidate() {
    DropStaleZoom();
    FStale = true;
    FLaidOut = false;
    update();
}

// A zoom set on contents that were cleared or replaced since shows a range that means nothing
// now: the view follows the data again.
void TxyGraphView::DropStaleZoom() {
    if (!FZoom.Active() || FZoomContents == FGraph.ReplaceCount())
        return;
    FZoom = TViewZoom();
    FStale = true;
    FLaidOut = false;
    update();
}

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
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (!FStale && FPicture.size() == pixels)
        return;
    if (size().isEmpty())
        return;
    // The picture of the last paint is painted over whole: a new one only for a new size.
    if (FPicture.size() != pixels || FPicture.devicePixelRatio() != ratio) {
        FPicture = QImage(pixels, QImage::Format_RGB32);
        FPicture.setDevicePixelRatio(ratio);
    }
    QPainter painter(&FPicture);
    FLayout = PaintGraph(FGraph, painter, size(), ZoomOrNull(), FOptions, false, &FFrame);
    FLaidOut = true;
    FStale = false;
    ++FRenderCount;
    // The values under a resting mouse follow the new picture.
    if (FReadout.Shown)
        FReadout = ReadoutAt(FGraph, FLayout, FMouse, ReadoutFormat, font());
}

QImage TxyGraphView::Picture() {
    EnsurePicture();
    return FPicture;
}

QImage TxyGraphView::Picture(const TPictureExtras& Extras) {
    if (Extras.Title.isEmpty() && !Extras.EveryCurveInKey)
        return Picture();
    const qreal ratio = devicePixelRatioF();
    QImage image(PictureSize(Extras) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintShown(painter, Extras);
    return image;
}

// The title in the widget's font, bold: the chart's own fonts are sized for the screen's labels.
QFont TxyGraphView::TitleFont() const {
    QFont title = font();
    title.setBold(true);
    return title;
}

int TxyGraphView::TitleHeight(const TPictureExtras& Extras) const {
    return Extras.Title.isEmpty() ? 0 : QFontMetrics(TitleFont()).height() + 8;
}

QSize TxyGraphView::PictureSize(const TPictureExtras& Extras) const {
    return size() + QSize(0, TitleHeight(Extras));
}

void TxyGraphView::PaintShown(QPainter& Painter, const TPictureExtras& Extras) {
    DropStaleZoom();
    const int band = TitleHeight(Extras);
    if (band > 0) {
        const QRect line(0, 0, width(), band);
        Painter.save();
        Painter.fillRect(line, ChartColor(uint32_t(FGraph.Appearance.MarginColor())));
        Painter.setFont(TitleFont());
        Painter.setPen(ChartColor(uint32_t(FGraph.Appearance.TitleFont().Color)));
        const QRect text = line.adjusted(6, 0, -6, 0);
        Painter.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(TitleFont()).elidedText(Extras.Title, Qt::ElideRight, text.width()));
        Painter.restore();
    }
    Painter.save();
    Painter.translate(0, band);
    PaintGraph(FGraph, Painter, size(), ZoomOrNull(), FOptions, Extras.EveryCurveInKey);
    Painter.restore();
}

void TxyGraphView::SetTimeAxisHms(bool Value) {
    if (FOptions.TimeAxisHms == Value)
        return;
    FOptions.TimeAxisHms = Value;
    Invalidate();
}

TShownRanges TxyGraphView::Shown() {
    return Layout().Shown;
}

void TxyGraphView::SetZoom(const TViewZoom& Zoom) {
    FZoom = Zoom;
    FZoomContents = FGraph.ReplaceCount();
    Invalidate();
}

void TxyGraphView::ZoomOut() {
    if (!FZoom.Active())
        return;
    SetZoom(TViewZoom());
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
    QPainter painter(this);
    const qreal ratio = FPicture.devicePixelRatio();
    // Only the parts asked for: a mouse move repaints the readout's old and new place.
    for (const QRect& r : Event->region())
        painter.drawImage(r, FPicture,
                          QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    if (FDrag == TDrag::Band) {
        painter.setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
        painter.setBrush(QColor(0, 0, 160, 30));
        painter.drawRect(BandRect().adjusted(0, 0, -1, -1));
    }
    DrawReadout(painter, FReadout, font());
    DrawZoomTag(painter);
    ++FPaintCount;
}

// "zoomed" in the plot's top right corner, so that a view kept still by the zoom is not taken
// for a link that stopped.
void TxyGraphView::DrawZoomTag(QPainter& Painter) {
    if (!FZoom.Active())
        return;
    const QString text = QStringLiteral("zoomed");
    QFontMetrics fm(font());
    QRect box(0, 0, fm.horizontalAdvance(text) + 8, fm.height() + 2);
    box.moveTopRight(FLayout.Plot.topRight() + QPoint(-3, 3));
    Painter.save();
    Painter.setPen(QColor(160, 120, 0));
    Painter.setBrush(QColor(255, 244, 200));
    Painter.drawRect(box.adjusted(0, 0, -1, -1));
    Painter.setFont(font());
    Painter.drawText(box, Qt::AlignCenter, text);
    Painter.restore();
}

void TxyGraphView::resizeEvent(QResizeEvent* Event) {
    FGraph.SetControlWidth(width());
    FStale = true;
    FLaidOut = false;
    QWidget::resizeEvent(Event);
}

QRect TxyGraphView::BandRect() const {
    return QRect(FDragFrom, FMouse).normalized().intersected(FLayout.Plot);
}

void TxyGraphView::mousePressEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    if (FDrag != TDrag::None) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::MiddleButton || (Event->button() == Qt::LeftButton && ctrl)) {
        HideReadout();
        FDrag = TDrag::Pan;
        FDragLayout = Layout();
        setCursor(Qt::ClosedHandCursor);
    } else if (Event->button() == Qt::LeftButton) {
        const std::int32_t Series =
            OnLegendClick && FGraph.Plotting() ? LegendSeriesAt(FGraph, at) : 0;
        if (Series != 0 && OnLegendClick(Series)) {
            Event->accept();
            return;
        }
        HideReadout();
        FDrag = TDrag::Band;
        Layout();
    } else {
        QWidget::mousePressEvent(Event);
        return;
    }
    FDragFrom = FMouse = at;
    Event->accept();
}

void TxyGraphView::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    switch (FDrag) {
    case TDrag::Band: {
        QRect before = BandRect();
        FMouse = at;
        update(QRegion(before.adjusted(-1, -1, 1, 1)) + BandRect().adjusted(-1, -1, 1, 1));
        break;
    }
    case TDrag::Pan:
        FMouse = at;
        PanTo(at);
        break;
    case TDrag::None:
        MoveReadout(at);
        break;
    }
}

void TxyGraphView::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    if (FDrag == TDrag::Band && Event->button() == Qt::LeftButton) {
        FMouse = at;
        QRect band = BandRect();
        EndDrag();
        ZoomToBand(band);
    } else if (FDrag == TDrag::Pan &&
               (Event->button() == Qt::MiddleButton || Event->button() == Qt::LeftButton)) {
        EndDrag();
    } else {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    MoveReadout(at);
    Event->accept();
}

void TxyGraphView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(Event);
        return;
    }
    EndDrag();
    ZoomOut();
    Event->accept();
}

void TxyGraphView::EndDrag() {
    if (FDrag == TDrag::Band)
        update(BandRect().adjusted(-1, -1, 1, 1));
    FDrag = TDrag::None;
    setCursor(Qt::CrossCursor);
}

void TxyGraphView::wheelEvent(QWheelEvent* Event) {
    const QPoint d = Event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0 || FDrag != TDrag::None) {
        Event->ignore();
        return;
    }
    const bool yAxes = Event->modifiers() & Qt::ShiftModifier;
    ZoomByWheel(Event->position(), std::pow(WheelFactor, delta / 120.0), yAxes);
    Event->accept();
}

void TxyGraphView::leaveEvent(QEvent* Event) {
    HideReadout();
    QWidget::leaveEvent(Event);
}

void TxyGraphView::keyPressEvent(QKeyEvent* Event) {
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
    const TGraphLayout& l = Layout();
    if (!l.Valid)
        return;
    TViewZoom zoom = FZoom;
    bool changed = false;
    if (Band.width() > MinBand) {
        TRange x = RangeBetween(l.X, Band.left(), Band.right());
        if (Showable(x, l.X.Log) && !BeyondLabels({l.X.Min, l.X.Max}, x, l.X.Log, XLimits())) {
            zoom.XZoomed = true;
            zoom.X = x;
            changed = true;
        }
    }
    if (Band.height() > MinBand) {
        TRange y = RangeBetween(l.Y, Band.bottom(), Band.top());
        TRange y2 = RangeBetween(l.Y2, Band.bottom(), Band.top());
        if (Showable(y, l.Y.Log) && !BeyondLabels({l.Y.Min, l.Y.Max}, y, l.Y.Log,
                                                  YLimits(FGraph.YAxis, TSeriesAxis::YAxis))) {
            zoom.YZoomed = true;
            zoom.Y = y;
            const bool y2Fine =
                Showable(y2, l.Y2.Log) &&
                !BeyondLabels({l.Y2.Min, l.Y2.Max}, y2, l.Y2.Log,
                              YLimits(FGraph.YAxis_Second, TSeriesAxis::YAxis_Second));
            zoom.Y2 = y2Fine ? y2 : TRange{l.Y2.Min, l.Y2.Max};
            changed = true;
        }
    }
    if (changed)
        SetZoom(zoom);
}

namespace {

// The base of the widest zoom: the data's span, or the fitted axis' without data.
double ZoomOutBase(double DataSpan, const TAxis& Axis) {
    if (DataSpan > 0.0)
        return DataSpan;
    const double Fitted = AxisSpan({Axis.Min(), Axis.Max()}, Axis.LogScale());
    return Fitted > 0.0 && std::isfinite(Fitted) ? Fitted : 1.0;
}

} // namespace

TZoomLimits TxyGraphView::XLimits() {
    const TAxis& a = FGraph.XAxis;
    return {MaxZoomOut * ZoomOutBase(DataXSpan(FGraph, a.LogScale()), a),
            FGraph.Appearance.MinSteps(), XLabelStyleOf(a, FOptions.TimeAxisHms && !a.LogScale())};
}

TZoomLimits TxyGraphView::YLimits(const TAxis& Axis, TSeriesAxis Which) {
    return {MaxZoomOut * ZoomOutBase(DataYSpan(FGraph, Which, Axis.LogScale()), Axis),
            FGraph.Appearance.MinSteps(), LabelStyleOf(Axis)};
}

void TxyGraphView::ZoomByWheel(QPointF At, double Factor, bool YAxes) {
    const TGraphLayout& l = Layout();
    if (!l.Valid)
        return;
    const QRect& plot = l.Plot;
    const double x = std::clamp(At.x(), double(plot.left()), double(plot.right()));
    const double y = std::clamp(At.y(), double(plot.top()), double(plot.bottom()));
    TViewZoom zoom = FZoom;
    if (!YAxes) {
        if (!WheelZoomed(l.X, x, Factor, XLimits(), zoom.X))
            return;
        zoom.XZoomed = true;
    } else {
        if (!WheelZoomed(l.Y, y, Factor, YLimits(FGraph.YAxis, TSeriesAxis::YAxis), zoom.Y))
            return;
        // The second axis goes along as far as its own limits let it.
        zoom.Y2 = {l.Y2.Min, l.Y2.Max};
        WheelZoomed(l.Y2, y, Factor, YLimits(FGraph.YAxis_Second, TSeriesAxis::YAxis_Second),
                    zoom.Y2);
        zoom.YZoomed = true;
    }
    SetZoom(zoom);
}

// The time axis follows the mouse; the y axes too once they are zoomed by hand, else they keep
// fitting the data in view.
void TxyGraphView::PanTo(QPoint At) {
    const TGraphLayout& l = FDragLayout;
    if (!l.Valid)
        return;
    const QPoint d = At - FDragFrom;
    TViewZoom zoom = FZoom;
    TRange x = Panned(l.X, d.x());
    if (Showable(x, l.X.Log)) {
        zoom.XZoomed = true;
        zoom.X = x;
    }
    if (zoom.YZoomed) {
        TRange y = Panned(l.Y, d.y()), y2 = Panned(l.Y2, d.y());
        if (Showable(y, l.Y.Log))
            zoom.Y = y;
        if (Showable(y2, l.Y2.Log))
            zoom.Y2 = y2;
    }
    SetZoom(zoom);
}

void TxyGraphView::MoveReadout(QPoint At) {
    FMouse = At;
    QRegion dirty(FReadout.Bounds());
    FReadout = ReadoutAt(FGraph, Layout(), At, ReadoutFormat, font());
    dirty += FReadout.Bounds();
    if (!dirty.isEmpty())
        update(dirty);
}

void TxyGraphView::HideReadout() {
    if (!FReadout.Shown)
        return;
    update(FReadout.Bounds());
    FReadout = TReadout();
}
