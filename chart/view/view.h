// The widget that shows a graph: repaints whenever the graph asks for a redraw. The chart is
// drawn once into a picture that is kept until the graph, the size or the zoom changes; the
// mouse's marks (the readout, the zoom band) are drawn over that picture.
//
// Mouse and keys: a drag with the left button zooms to its rectangle; the wheel zooms the x axis
// about the cursor, with Shift the y axes; a drag with the middle button, or with the left button
// and Ctrl, pans; a double click or Escape zooms out. The zoom is the view's own state: the
// graph's fitted axes and everything a graph file stores stay as they are. Contents cleared or
// replaced (a restart of a live curve alone, Reset, a file opened) zoom out; series added to them,
// emptied or taken out one by one keep the zoom.
#pragma once

#include "chart/view/viewpaint.h"
#include "chart/view/viewreadout.h"
#include "chart/view/viewzoom.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QFontMetrics;
class TAxis;
class TTimeLink;
class TxyGraph;

// What a picture of the view (Copy Picture, Save Picture) adds to the chart as shown.
struct TPictureExtras {
    // A line of text above the chart, wrapped onto a second one where it is wider than the
    // picture (PictureTitleLines). None when empty.
    QString Title;
    // Every curve named in the legend, whatever the graph's own setting (see PaintGraph).
    bool EveryCurveInKey = false;
    // The whole picture in pixels, the title's lines in it, the chart drawn anew at the rest
    // (not the view's picture scaled). Empty: the chart at the view's size, the title above it.
    QSize Size;
};

// The lines a title takes in a picture Width pixels wide: one where it fits, else wrapped at
// spaces onto a second line, and what still does not fit shortened at a word with "\u2026".
QStringList PictureTitleLines(const QString& Title, const QFontMetrics& Metrics, int Width);

// A picture of a chart is at most this many pixels on either side.
inline constexpr int MaxPictureSide = 8000;

class TxyGraphView : public QWidget {
    Q_OBJECT
public:
    // Takes over the graph's OnRedraw; the graph must outlive the view.
    explicit TxyGraphView(TxyGraph& Graph, QWidget* Parent = nullptr);
    ~TxyGraphView() override;

    TxyGraph& Graph() const { return FGraph; }
    // Paints counted since creation (for tests that wait for a repaint).
    long PaintCount() const { return FPaintCount; }
    // Pictures of the chart drawn since creation; moving the mouse draws none.
    long RenderCount() const { return FRenderCount; }

    bool Zoomed() const { return FZoom.Active(); }
    const TViewZoom& Zoom() const { return FZoom; }
    // Back to the fitted view that follows the data; the views linked in time (TTimeLink) too.
    void ZoomOut();
    // The views it shares its time axis with (chart/view/viewlink.h); null when none.
    TTimeLink* TimeLink() const { return FLink; }
    // The readout is the cursor line of another view linked in time, not the mouse's here.
    bool ReadoutFollowed() const { return FReadout.Shown && FCursorFollowed; }
    // The ranges the view shows now, and where it shows them.
    TShownRanges Shown();
    const TGraphLayout& Layout();

    // The chart as shown (zoomed or not), without the marks of the mouse.
    QImage Picture();
    // The same with a title line above it and the key as asked, at PictureSize(Extras); throws
    // std::runtime_error when there is no memory for it.
    QImage Picture(const TPictureExtras& Extras);
    // Extras.Size, or else the view's size taller by the title's lines.
    QSize PictureSize(const TPictureExtras& Extras) const;
    // Paints the chart as shown onto any device of PictureSize(Extras) (a vector picture).
    void PaintShown(QPainter& Painter, const TPictureExtras& Extras = {});

    // The x axis labelled h:mm:ss (TViewOptions): the view's own, never stored in the graph.
    bool TimeAxisHms() const { return FOptions.TimeAxisHms; }
    void SetTimeAxisHms(bool Value);
    // The x axis labelled in the local time of day, OriginMs (ms since the epoch) at its 0
    // (TViewOptions), before h:mm:ss.
    bool TimeOfDay() const { return FOptions.TimeOfDay; }
    qint64 TimeOrigin() const { return FOptions.TimeOrigin; }
    void SetTimeOfDay(bool On, qint64 OriginMs = 0);

    // A left click on the legend entry of a series: true when it was taken (then it starts no
    // zoom band).
    std::function<bool(std::int32_t Series)> OnLegendClick;

    // How the readout names and writes its values.
    TReadoutFormat ReadoutFormat;
    const TReadout& Readout() const { return FReadout; }

    // A drag under this many pixels both ways does not zoom.
    static constexpr int MinBand = 4;
    // The wheel zooms by this factor per notch.
    static constexpr double WheelFactor = 1.25;
    // The wheel zooms out to this many times the span of the data at most (of the fitted axis
    // without data), so that the curves never shrink to nothing; in, no closer than the tick
    // labels tell apart.
    static constexpr double MaxZoomOut = 1e6;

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
    friend class TTimeLink;
    enum class TDrag { None, Band, Pan };

    const TViewZoom* ZoomOrNull() const { return FZoom.Active() ? &FZoom : nullptr; }
    void Invalidate();
    void DropStaleZoom();
    void EnsurePicture();
    void SetZoom(const TViewZoom& Zoom);
    // A zoom the user chose here: the views linked in time follow its time axis.
    void UserZoom(const TViewZoom& Zoom);
    // Another linked view's time axis: zoomed as it is (the y axes left as they are here), or
    // zoomed out whole with it.
    void FollowZoom(const TViewZoom& Source, bool ZoomedOut);
    // Another linked view's cursor line at the time X, or none.
    void FollowCursor(bool Shown, double X);
    // The readouts of the linked views, as they show their graphs now.
    std::vector<TReadoutSource> LinkedSources();
    void ZoomToBand(const QRect& Band);
    void ZoomByWheel(QPointF At, double Factor, bool YAxes);
    TZoomLimits XLimits();
    TZoomLimits YLimits(const TAxis& Axis, TSeriesAxis Which);
    void PanTo(QPoint At);
    void EndDrag();
    QRect BandRect() const;
    void MoveReadout(QPoint At);
    void HideReadout();
    void DrawZoomTag(QPainter& Painter);
    QFont TitleFont() const;
    int TitleHeight(const TPictureExtras& Extras, int Width) const;

    TxyGraph& FGraph;
    TViewOptions FOptions;
    TViewZoom FZoom;
    long FZoomContents = 0; // the graph's ReplaceCount when the zoom was set
    QImage FPicture;        // the graph as last painted, repainted in place
    TFrameCache FFrame;     // its frame, drawn again only when it changes
    bool FStale = true;
    bool FLaidOut = false; // FLayout belongs to the present graph, size and zoom
    TGraphLayout FLayout;
    TReadout FReadout;
    TTimeLink* FLink = nullptr;
    bool FCursorFollowed = false; // FReadout is a linked view's cursor line at FCursorX
    double FCursorX = 0.0;
    QPoint FMouse;
    TDrag FDrag = TDrag::None;
    QPoint FDragFrom;
    TGraphLayout FDragLayout; // the scales when a pan began
    long FPaintCount = 0;
    long FRenderCount = 0;
};
