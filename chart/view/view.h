// The widget that shows a graph: repaints whenever the graph asks for a redraw. The chart is
// drawn once into a picture that is kept until the graph, the size or the zoom changes; the
// mouse's marks (the readout, the zoom band) are drawn over that picture.
//
// Mouse and keys: a drag with the left button zooms to its rectangle; the wheel zooms the x axis
// about the cursor, with Shift the y axes; a drag with the middle button, or with the left button
// and Ctrl, pans; a double click or Escape zooms out. The zoom is the view's own state: the
// graph's fitted axes and everything a graph file stores stay as they are. Contents cleared or
// replaced (a restart, a file opened) zoom out; series added to them keep the zoom.
#pragma once

#include "chart/view/viewpaint.h"
#include "chart/view/viewreadout.h"
#include "chart/view/viewzoom.h"

#include <QPixmap>
#include <QWidget>

class TxyGraph;

class TxyGraphView : public QWidget {
    Q_OBJECT
public:
    // Takes over the graph's OnRedraw; the graph must outlive the view.
    explicit TxyGraphView(TxyGraph& Graph, QWidget* Parent = nullptr);
    ~TxyGraphView() override;

    TxyGraph& Graph() const { return Graph_; }
    // Paints counted since creation (for tests that wait for a repaint).
    long PaintCount() const { return PaintCount_; }
    // Pictures of the chart drawn since creation; moving the mouse draws none.
    long RenderCount() const { return RenderCount_; }

    bool Zoomed() const { return Zoom_.Active(); }
    const TViewZoom& Zoom() const { return Zoom_; }
    // Back to the fitted view that follows the data.
    void ZoomOut();
    // The ranges the view shows now, and where it shows them.
    TShownRanges Shown();
    const TGraphLayout& Layout();

    // The chart as shown (zoomed or not), without the marks of the mouse.
    QImage Picture();
    // Paints the chart as shown onto any device of the view's size (a vector picture).
    void PaintShown(QPainter& Painter);

    // How the readout names and writes its values.
    TReadoutFormat ReadoutFormat;
    const TReadout& Readout() const { return Readout_; }

    // A drag under this many pixels both ways does not zoom.
    static constexpr int MinBand = 4;
    // The wheel zooms by this factor per notch.
    static constexpr double WheelFactor = 1.25;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    enum class TDrag { None, Band, Pan };

    const TViewZoom* ZoomOrNull() const { return Zoom_.Active() ? &Zoom_ : nullptr; }
    void Invalidate();
    void DropStaleZoom();
    void EnsurePicture();
    void SetZoom(const TViewZoom& Zoom);
    void ZoomToBand(const QRect& Band);
    void ZoomByWheel(QPointF At, double Factor, bool YAxes);
    void PanTo(QPoint At);
    void EndDrag();
    QRect BandRect() const;
    void MoveReadout(QPoint At);
    void HideReadout();
    void DrawZoomTag(QPainter& Painter);

    TxyGraph& Graph_;
    TViewZoom Zoom_;
    long ZoomContents_ = 0; // the graph's ReplaceCount when the zoom was set
    QPixmap Picture_;
    bool Stale_ = true;
    bool LaidOut_ = false; // Layout_ belongs to the present graph, size and zoom
    TGraphLayout Layout_;
    TReadout Readout_;
    QPoint Mouse_;
    TDrag Drag_ = TDrag::None;
    QPoint DragFrom_;
    TGraphLayout DragLayout_; // the scales when a pan began
    long PaintCount_ = 0;
    long RenderCount_ = 0;
};
