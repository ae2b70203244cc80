#include "chart/view/view.h"

#include "chart/xygraph.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TxyGraphView::TxyGraphView(TxyGraph& Graph, QWidget* Parent) : QWidget(Parent), Graph_(Graph) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 40);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setCursor(Qt::CrossCursor);
    Graph_.SetControlWidth(width());
    // Redraws coalesce: a burst of changes costs one paint.
    Graph_.OnRedraw = [this] { Invalidate(); };
}

TxyGraphView::~TxyGraphView() {
    Graph_.OnRedraw = nullptr;
}

void TxyGraphView::Invalidate() {
    DropStaleZoom();
    Stale_ = true;
    LaidOut_ = false;
    update();
}

// A zoom set on contents that were cleared or replaced since shows a range that means nothing
// now: the view follows the data again.
void TxyGraphView::DropStaleZoom() {
    if (!Zoom_.Active() || ZoomContents_ == Graph_.ReplaceCount())
        return;
    Zoom_ = TViewZoom();
    Stale_ = true;
    LaidOut_ = false;
    update();
}

const TGraphLayout& TxyGraphView::Layout() {
    DropStaleZoom(); // the graph may have changed without a redraw while not plotting
    if (!LaidOut_) {
        Layout_ = LayoutGraph(Graph_, size(), ZoomOrNull());
        LaidOut_ = true;
    }
    return Layout_;
}

void TxyGraphView::EnsurePicture() {
    DropStaleZoom();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (!Stale_ && Picture_.size() == pixels)
        return;
    if (size().isEmpty())
        return;
    Picture_ = QPixmap(pixels);
    Picture_.setDevicePixelRatio(ratio);
    QPainter painter(&Picture_);
    Layout_ = PaintGraph(Graph_, painter, size(), ZoomOrNull());
    LaidOut_ = true;
    Stale_ = false;
    ++RenderCount_;
    // The values under a resting mouse follow the new picture.
    if (Readout_.Shown)
        Readout_ = ReadoutAt(Graph_, Layout_, Mouse_, ReadoutFormat, font());
}

QImage TxyGraphView::Picture() {
    EnsurePicture();
    return Picture_.toImage();
}

void TxyGraphView::PaintShown(QPainter& Painter) {
    DropStaleZoom();
    PaintGraph(Graph_, Painter, size(), ZoomOrNull());
}

TShownRanges TxyGraphView::Shown() {
    return Layout().Shown;
}

void TxyGraphView::SetZoom(const TViewZoom& Zoom) {
    Zoom_ = Zoom;
    ZoomContents_ = Graph_.ReplaceCount();
    Invalidate();
}

void TxyGraphView::ZoomOut() {
    if (!Zoom_.Active())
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
    const qreal ratio = Picture_.devicePixelRatio();
    // Only the parts asked for: a mouse move repaints the readout's old and new place.
    for (const QRect& r : Event->region())
        painter.drawPixmap(r, Picture_,
                           QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    if (Drag_ == TDrag::Band) {
        painter.setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
        painter.setBrush(QColor(0, 0, 160, 30));
        painter.drawRect(BandRect().adjusted(0, 0, -1, -1));
    }
    DrawReadout(painter, Readout_, font());
    DrawZoomTag(painter);
    ++PaintCount_;
}

// "zoomed" in the plot's top right corner, so that a view kept still by the zoom is not taken
// for a link that stopped.
void TxyGraphView::DrawZoomTag(QPainter& Painter) {
    if (!Zoom_.Active())
        return;
    const QString text = QStringLiteral("zoomed");
    QFontMetrics fm(font());
    QRect box(0, 0, fm.horizontalAdvance(text) + 8, fm.height() + 2);
    box.moveTopRight(Layout_.Plot.topRight() + QPoint(-3, 3));
    Painter.save();
    Painter.setPen(QColor(160, 120, 0));
    Painter.setBrush(QColor(255, 244, 200));
    Painter.drawRect(box.adjusted(0, 0, -1, -1));
    Painter.setFont(font());
    Painter.drawText(box, Qt::AlignCenter, text);
    Painter.restore();
}

void TxyGraphView::resizeEvent(QResizeEvent* Event) {
    Graph_.SetControlWidth(width());
    Stale_ = true;
    LaidOut_ = false;
    QWidget::resizeEvent(Event);
}

QRect TxyGraphView::BandRect() const {
    return QRect(DragFrom_, Mouse_).normalized().intersected(Layout_.Plot);
}

void TxyGraphView::mousePressEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    if (Drag_ != TDrag::None) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::MiddleButton || (Event->button() == Qt::LeftButton && ctrl)) {
        HideReadout();
        Drag_ = TDrag::Pan;
        DragLayout_ = Layout();
        setCursor(Qt::ClosedHandCursor);
    } else if (Event->button() == Qt::LeftButton) {
        HideReadout();
        Drag_ = TDrag::Band;
        Layout();
    } else {
        QWidget::mousePressEvent(Event);
        return;
    }
    DragFrom_ = Mouse_ = at;
    Event->accept();
}

void TxyGraphView::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    switch (Drag_) {
    case TDrag::Band: {
        QRect before = BandRect();
        Mouse_ = at;
        update(QRegion(before.adjusted(-1, -1, 1, 1)) + BandRect().adjusted(-1, -1, 1, 1));
        break;
    }
    case TDrag::Pan:
        Mouse_ = at;
        PanTo(at);
        break;
    case TDrag::None:
        MoveReadout(at);
        break;
    }
}

void TxyGraphView::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    if (Drag_ == TDrag::Band && Event->button() == Qt::LeftButton) {
        Mouse_ = at;
        QRect band = BandRect();
        EndDrag();
        ZoomToBand(band);
    } else if (Drag_ == TDrag::Pan &&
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
    if (Drag_ == TDrag::Band)
        update(BandRect().adjusted(-1, -1, 1, 1));
    Drag_ = TDrag::None;
    setCursor(Qt::CrossCursor);
}

void TxyGraphView::wheelEvent(QWheelEvent* Event) {
    const QPoint d = Event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0 || Drag_ != TDrag::None) {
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
    if (Event->key() != Qt::Key_Escape || (Drag_ == TDrag::None && !Zoomed())) {
        QWidget::keyPressEvent(Event);
        return;
    }
    if (Drag_ != TDrag::None)
        EndDrag(); // a band or pan given up
    else
        ZoomOut();
    Event->accept();
}

void TxyGraphView::ZoomToBand(const QRect& Band) {
    const TGraphLayout& l = Layout();
    if (!l.Valid)
        return;
    TViewZoom zoom = Zoom_;
    bool changed = false;
    if (Band.width() > MinBand) {
        TRange x = RangeBetween(l.X, Band.left(), Band.right());
        if (Showable(x, l.X.Log)) {
            zoom.XZoomed = true;
            zoom.X = x;
            changed = true;
        }
    }
    if (Band.height() > MinBand) {
        TRange y = RangeBetween(l.Y, Band.bottom(), Band.top());
        TRange y2 = RangeBetween(l.Y2, Band.bottom(), Band.top());
        if (Showable(y, l.Y.Log)) {
            zoom.YZoomed = true;
            zoom.Y = y;
            zoom.Y2 = Showable(y2, l.Y2.Log) ? y2 : TRange{l.Y2.Min, l.Y2.Max};
            changed = true;
        }
    }
    if (changed)
        SetZoom(zoom);
}

void TxyGraphView::ZoomByWheel(QPointF At, double Factor, bool YAxes) {
    const TGraphLayout& l = Layout();
    if (!l.Valid)
        return;
    const QRect& plot = l.Plot;
    const double x = std::clamp(At.x(), double(plot.left()), double(plot.right()));
    const double y = std::clamp(At.y(), double(plot.top()), double(plot.bottom()));
    TViewZoom zoom = Zoom_;
    if (!YAxes) {
        TRange r = ZoomedAbout(l.X, x, Factor);
        if (!Showable(r, l.X.Log))
            return;
        zoom.XZoomed = true;
        zoom.X = r;
    } else {
        TRange r = ZoomedAbout(l.Y, y, Factor);
        TRange r2 = ZoomedAbout(l.Y2, y, Factor);
        if (!Showable(r, l.Y.Log))
            return;
        zoom.YZoomed = true;
        zoom.Y = r;
        zoom.Y2 = Showable(r2, l.Y2.Log) ? r2 : TRange{l.Y2.Min, l.Y2.Max};
    }
    SetZoom(zoom);
}

// The time axis follows the mouse; the y axes too once they are zoomed by hand, else they keep
// fitting the data in view.
void TxyGraphView::PanTo(QPoint At) {
    const TGraphLayout& l = DragLayout_;
    if (!l.Valid)
        return;
    const QPoint d = At - DragFrom_;
    TViewZoom zoom = Zoom_;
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
    Mouse_ = At;
    QRegion dirty(Readout_.Bounds());
    Readout_ = ReadoutAt(Graph_, Layout(), At, ReadoutFormat, font());
    dirty += Readout_.Bounds();
    if (!dirty.isEmpty())
        update(dirty);
}

void TxyGraphView::HideReadout() {
    if (!Readout_.Shown)
        return;
    update(Readout_.Bounds());
    Readout_ = TReadout();
}
