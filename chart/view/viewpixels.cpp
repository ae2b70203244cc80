#include "chart/view/viewpixels.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The image of 32-bit pixels the painter draws on without a transform, in an opaque colour drawn
// over, with the part of it a drawing may light (the image, or its one clip rectangle).
struct TStraight {
    QImage* Image = nullptr;
    QRect Bounds;
    QRgb Value = 0;
    uchar* Bits = nullptr; // taken once: each call of QImage::bits() checks for a detach
    qsizetype Stride = 0;

    QRgb* Row(int Y) const { return reinterpret_cast<QRgb*>(Bits + qsizetype(Y) * Stride); }
};

TStraight StraightTarget(QPainter& Painter, QColor Color) {
    const QPaintEngine* engine = Painter.paintEngine();
    QPaintDevice* device = Painter.device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device ||
        device->devType() != QInternal::Image || !Painter.deviceTransform().isIdentity() ||
        Painter.testRenderHint(QPainter::Antialiasing) ||
        Painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        Painter.opacity() != 1.0 || Color.alpha() != 255)
        return {};
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached())
        return {}; // a shared image's pixels would be copied away from the painter's
    QRect bounds = image->rect();
    if (Painter.hasClipping()) {
        const QRegion clip = Painter.clipRegion();
        if (clip.rectCount() > 1)
            return {};
        bounds &= clip.boundingRect();
    }
    // opaque: the same in both formats
    return {image, bounds, Color.rgba(), image->bits(), image->bytesPerLine()};
}

// The pixels of Qt's dash pattern that a cosmetic 1-pixel pen lights ('#'), one period from the
// first end; nullptr for a style drawn otherwise.
const char* LitPattern(Qt::PenStyle Style) {
    switch (Style) {
    case Qt::SolidLine:
        return "#";
    case Qt::DashLine:
        return "####  ";
    case Qt::DotLine:
        return "#  ";
    case Qt::DashDotLine:
        return "####  #  ";
    case Qt::DashDotDotLine:
        return "####  #  #  ";
    default:
        return nullptr;
    }
}

bool WholePixel(double V) {
    return std::fabs(V) < 1e6 && V == std::floor(V);
}

} // namespace

bool FillRectsStraight(QPainter& Painter, const std::vector<QRect>& Rects) {
    const TStraight t = StraightTarget(Painter, Painter.pen().color());
    if (!t.Image)
        return false;
    for (const QRect& r : Rects) {
        const QRect c = r & t.Bounds;
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::fill_n(t.Row(y) + c.left(), c.width(), t.Value);
    }
    return true;
}

bool DrawLineStraight(QPainter& Painter, const QLineF& Line) {
    const QPen& pen = Painter.pen();
    const char* lit = LitPattern(pen.style());
    if (!lit || !pen.isCosmetic() || (pen.widthF() != 0 && pen.widthF() != 1) ||
        pen.dashOffset() != 0 || pen.capStyle() != Qt::SquareCap ||
        pen.brush().style() != Qt::SolidPattern)
        return false;
    const bool across = Line.y1() == Line.y2(), down = Line.x1() == Line.x2();
    if (!(across || down) || !WholePixel(Line.x1()) || !WholePixel(Line.y1()) ||
        !WholePixel(Line.x2()) || !WholePixel(Line.y2()))
        return false;
    const TStraight t = StraightTarget(Painter, pen.color());
    if (!t.Image)
        return false;
    const int from = int(across ? Line.x1() : Line.y1()), to = int(across ? Line.x2() : Line.y2());
    const int fixed = int(across ? Line.y1() : Line.x1()), dir = to >= from ? 1 : -1;
    const int steps = std::abs(to - from);
    const QRect& b = t.Bounds;
    if (across ? fixed < b.top() || fixed > b.bottom() : fixed < b.left() || fixed > b.right())
        return true;
    // The steps whose pixels lie inside the bounds, the pattern counted from the first end.
    const int lo = across ? b.left() : b.top(), hi = across ? b.right() : b.bottom();
    const int first = std::max(0, dir > 0 ? lo - from : from - hi);
    const int last = std::min(steps, dir > 0 ? hi - from : from - lo);
    if (first > last)
        return true;
    const int start = from + dir * first;
    QRgb* pixel = across ? t.Row(fixed) + start : t.Row(start) + fixed;
    const qsizetype step = dir * (across ? 1 : t.Stride / qsizetype(sizeof(QRgb)));
    const std::size_t period = std::strlen(lit);
    std::size_t phase = std::size_t(first) % period;
    for (int i = first; i <= last; ++i, pixel += step) {
        if (lit[phase] == '#')
            *pixel = t.Value;
        if (++phase == period)
            phase = 0;
    }
    return true;
}
