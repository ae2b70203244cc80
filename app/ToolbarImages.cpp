/*
 * Paints the toolbar pictures and the program icon in code when they are asked for. Each picture
 * is a function that draws on a 16-unit grid, and Draw gives it a transparent pixmap, antialiasing
 * and the scale, so one drawing serves any pixel size. DrawToolbarImages runs its drawings in the
 * order of TToolbarImage, while DrawProgramIcon runs a single picture at several sizes. Nothing is
 * cached: each call paints anew, and since it paints on QPixmap the QGuiApplication must exist
 * first.
 */
#include "app/ToolbarImages.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

const QColor Ink(43, 58, 74);

using TDrawing = std::function<void(QPainter&)>;

QPixmap Draw(int Size, const TDrawing& Drawing) {
    QPixmap pixmap(Size, Size);
    // A new QPixmap holds undefined pixels, so without this the parts no drawing covers would show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Divided by 16.0 to keep the fraction: a size of 48 gives 3 pixels per unit, and 24 would
    // give 1.5 where integer division gives 1.
    p.scale(Size / 16.0, Size / 16.0);
    Drawing(p);
    return pixmap;
}

void Battery(QPainter& p) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 4.5, 11, 7), 1, 1);
    p.setBrush(Ink);
    p.drawRect(QRectF(12.5, 6.5, 2, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 0));
    p.drawRect(QRectF(3, 6, 6, 4));
}

void Reset(QPainter& p) {
    p.setPen(QPen(QColor(0, 90, 200), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 100 over 290 to 390 degrees, which is 30, and leaves a gap of 70 degrees at the upper
    // right; the arrow head covers the end at 100.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
    QPainterPath head;
    head.moveTo(6.5, 0.5);
    head.lineTo(10.5, 3);
    head.lineTo(6.5, 5.8);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 90, 200));
    p.drawPath(head);
}

void Save(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(40, 90, 170));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(QColor(220, 225, 235));
    p.drawRect(QRectF(4, 9.5, 8, 5));
    p.setBrush(Ink);
    p.drawRect(QRectF(9, 2.5, 1.5, 3));
}

void Open(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath back;
    back.moveTo(1.5, 13.5);
    back.lineTo(1.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(7, 5);
    back.lineTo(12.5, 5);
    back.lineTo(12.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    // The front is painted after the back and so hides its lower part.
    p.setBrush(QColor(250, 220, 120));
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(4, 7.5);
    front.lineTo(15, 7.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    p.drawPath(front);
}

void Chart(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.drawLine(QPointF(2, 1.5), QPointF(2, 14));
    p.drawLine(QPointF(2, 14), QPointF(15, 14));
    p.setPen(QPen(QColor(0, 128, 0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF curve[] = {{3, 12}, {6, 9}, {9, 10}, {11.5, 5}, {14.5, 3}};
    p.drawPolyline(curve, 5);
}

void Settings(QPainter& p) {
    // With the origin in the centre, rotate() turns the teeth about it; eight turns of 45 degrees
    // make a full circle. The changed transform need not be restored, as Draw makes a new painter
    // for each picture.
    p.translate(8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(100, 110, 125));
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.5, -7.5, 3, 4));
        p.rotate(45);
    }
    // Painted over the teeth: they reach inwards to 3.5 units and the disc out to 5, so no gap
    // shows between them.
    p.drawEllipse(QPointF(0, 0), 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 2, 2);
}

void Stop(QPainter& p) {
    p.setPen(QPen(QColor(140, 0, 0), 1));
    p.setBrush(QColor(215, 30, 30));
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(5.5, 5.5, 5, 5));
}

void Start(QPainter& p) {
    p.setPen(QPen(QColor(0, 100, 0), 1));
    p.setBrush(QColor(30, 170, 30));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPainterPath play;
    play.moveTo(6, 4.5);
    play.lineTo(11.5, 8);
    play.lineTo(6, 11.5);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(play);
}

void Info(QPainter& p) {
    p.setPen(QPen(QColor(0, 70, 160), 1));
    p.setBrush(QColor(60, 120, 220));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.8), 1.2, 1.2);
    p.drawRect(QRectF(7, 7, 2, 5.5));
}

void ProgramPicture(QPainter& p) {
    // This multiplies the scale set by Draw: at 64 pixels 4 * 0.25 gives one pixel per unit, at 16
    // pixels a quarter, where the pen of 3 is 0.75 pixels wide.
    p.scale(0.25, 0.25); // drawn on a 64-unit grid
    p.setPen(QPen(Ink, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 10, 52, 44), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawRoundedRect(QRectF(56, 24, 5, 16), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 128, 0), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF voltage[] = {{9, 47}, {17, 41}, {25, 37}, {33, 27}, {41, 21}, {51, 18}};
    p.drawPolyline(voltage, 6);
    p.setPen(QPen(QColor(0, 0, 255), 2.5, Qt::DashLine, Qt::RoundCap));
    const QPointF current[] = {{9, 22}, {19, 26}, {29, 29}, {39, 38}, {51, 45}};
    p.drawPolyline(current, 5);
}

} // namespace

QList<QPixmap> DrawToolbarImages() {
    // The position is the image index, so Stop must stay at 6 (imgClose) and Start at 7
    // (imgStart). An image added to the enum needs its drawing here and a larger
    // ToolbarImageCount; a slot left empty would throw when Draw calls it.
    const TDrawing drawings[ToolbarImageCount] = {Battery,  Reset, Save,  Open, Chart,
                                                  Settings, Stop,  Start, Info};
    QList<QPixmap> images;
    for (const TDrawing& drawing : drawings)
        images.append(Draw(ToolbarImageSize, drawing));
    return images;
}

QIcon DrawProgramIcon() {
    QIcon icon;
    // Each size is drawn on its own, so the icon need not scale one bitmap to reach these sizes.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(Draw(size, ProgramPicture));
    return icon;
}
