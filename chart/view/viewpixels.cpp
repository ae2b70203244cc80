#include "chart/view/viewpixels.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// The image of 32-bit pixels the painter draws on without a transform, in an opaque colour drawn
// over, with the part of it a drawing may light (the image, or its one clip rectangle).
struct TStraight {
    QImage* Image = nullptr;
    QRect Bounds;
    QRgb Value = 0;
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
    return {image, bounds, Color.rgba()}; // opaque: the same in both formats
}

QRgb* Row(QImage& Image, int Y) {
    return reinterpret_cast<QRgb*>(Image.bits() + qsizetype(Y) * Image.bytesPerLine());
}

// Qt's dash patterns in pixels of a cosmetic 1-pixel pen: on, off, on, off...; empty for solid.
bool PatternOf(Qt::PenStyle Style, std::vector<int>& Pattern) {
    switch (Style) {
    case Qt::SolidLine:
        Pattern = {};
        return true;
    case Qt::DashLine:
        Pattern = {4, 2};
        return true;
    case Qt::DotLine:
        Pattern = {1, 2};
        return true;
    case Qt::DashDotLine:
        Pattern = {4, 2, 1, 2};
        return true;
    case Qt::DashDotDotLine:
        Pattern = {4, 2, 1, 2, 1, 2};
        return true;
    default:
        return false;
    }
}

// Whether the pixel Step steps from the first end is lit.
bool Lit(const std::vector<int>& Pattern, int Period, int Step) {
    if (Pattern.empty())
        return true;
    int at = Step % Period;
    for (std::size_t k = 0; k < Pattern.size(); ++k) {
        if (at < Pattern[k])
            return k % 2 == 0;
        at -= Pattern[k];
    }
    return false;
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
            std::fill_n(Row(*t.Image, y) + c.left(), c.width(), t.Value);
    }
    return true;
}

bool DrawLineStraight(QPainter& Painter, const QLineF& Line) {
    const QPen& pen = Painter.pen();
    std::vector<int> pattern;
    if (!pen.isCosmetic() || (pen.widthF() != 0 && pen.widthF() != 1) || pen.dashOffset() != 0 ||
        pen.capStyle() != Qt::SquareCap || pen.brush().style() != Qt::SolidPattern ||
        !PatternOf(pen.style(), pattern))
        return false;
    const bool across = Line.y1() == Line.y2(), down = Line.x1() == Line.x2();
    if (!(across || down) || !WholePixel(Line.x1()) || !WholePixel(Line.y1()) ||
        !WholePixel(Line.x2()) || !WholePixel(Line.y2()))
        return false;
    const TStraight t = StraightTarget(Painter, pen.color());
    if (!t.Image)
        return false;
    int period = 0;
    for (int n : pattern)
        period += n;
    std::vector<char> lit(std::size_t(std::max(period, 1)));
    for (std::size_t k = 0; k < lit.size(); ++k)
        lit[k] = Lit(pattern, period, int(k));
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
    std::size_t phase = std::size_t(first) % lit.size();
    for (int i = first; i <= last; ++i) {
        const int at = from + dir * i;
        if (lit[phase])
            (across ? Row(*t.Image, fixed)[at] : Row(*t.Image, at)[fixed]) = t.Value;
        if (++phase == lit.size())
            phase = 0;
    }
    return true;
}
