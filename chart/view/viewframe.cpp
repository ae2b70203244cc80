#include "chart/view/viewframe.h"

#include "chart/view/viewpixels.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

void TFrameCalls::FillRect(const QRect& Rect, const QColor& Color) {
    TCall c(TOp::FillRect);
    c.Rect = Rect;
    c.Color = Color;
    FCalls.push_back(c);
}

void TFrameCalls::SetPen(const QPen& Pen) {
    // Pens repeat: one entry for a run of the same pen.
    if (FPens.empty() || !(FPens.back() == Pen))
        FPens.push_back(Pen);
    TCall c(TOp::SetPen);
    c.Index = int(FPens.size()) - 1;
    FCalls.push_back(c);
}

void TFrameCalls::SetPen(const QColor& Color) {
    TCall c(TOp::SetPenColor);
    c.Color = Color;
    FCalls.push_back(c);
}

void TFrameCalls::DrawLine(const QLine& Line) {
    TCall c(TOp::DrawLine);
    c.Rect = QRect(Line.p1(), Line.p2()); // the ends as they are, not a rectangle
    FCalls.push_back(c);
}

void TFrameCalls::DrawLine(const QLineF& Line) {
    TCall c(TOp::DrawLineF);
    c.V[0] = Line.x1();
    c.V[1] = Line.y1();
    c.V[2] = Line.x2();
    c.V[3] = Line.y2();
    FCalls.push_back(c);
}

void TFrameCalls::SetFont(const QFont& Font) {
    if (FFonts.empty() || !(FFonts.back() == Font))
        FFonts.push_back(Font);
    TCall c(TOp::SetFont);
    c.Index = int(FFonts.size()) - 1;
    FCalls.push_back(c);
}

void TFrameCalls::DrawText(const QRect& Rect, int Flags, const QString& Text) {
    FTexts.push_back(Text);
    TCall c(TOp::DrawText);
    c.Rect = Rect;
    c.Flags = Flags;
    c.Index = int(FTexts.size()) - 1;
    FCalls.push_back(c);
}

void TFrameCalls::Save() {
    FCalls.push_back(TCall(TOp::Save));
}

void TFrameCalls::Restore() {
    FCalls.push_back(TCall(TOp::Restore));
}

void TFrameCalls::Translate(const QPointF& Offset) {
    TCall c(TOp::Translate);
    c.V[0] = Offset.x();
    c.V[1] = Offset.y();
    FCalls.push_back(c);
}

void TFrameCalls::Rotate(qreal Degrees) {
    TCall c(TOp::Rotate);
    c.V[0] = Degrees;
    FCalls.push_back(c);
}

namespace {

bool OnAppThread();

// The glyphs labels are made of, drawn once per font on a raster image of the painter's format
// (at each quarter pixel across and down, as the glyph cache keeps them: a label's baseline may
// fall between pixels) when the font first draws a frame: a
// later frame with new labels (the first after a load) finds them rasterized, as a redraw does.
void PrepareLabelGlyphs(QPainter& Painter, const QFont& Font) {
    const QPaintEngine* engine = Painter.paintEngine();
    QPaintDevice* device = Painter.device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device ||
        device->devType() != QInternal::Image || !OnAppThread())
        return;
    static std::vector<std::pair<QFont, QImage::Format>>* prepared = nullptr;
    if (!prepared) {
        prepared = new std::vector<std::pair<QFont, QImage::Format>>;
        qAddPostRoutine([] {
            delete prepared;
            prepared = nullptr;
        });
    }
    const QImage::Format format = static_cast<QImage*>(device)->format();
    const std::pair<QFont, QImage::Format> key(Font, format);
    if (std::find(prepared->begin(), prepared->end(), key) != prepared->end())
        return;
    constexpr size_t MaxFonts = 8;
    if (prepared->size() == MaxFonts)
        prepared->erase(prepared->begin());
    prepared->push_back(key);
    const QString glyphs = QStringLiteral("0123456789.,-+:eE");
    const QFontMetrics metrics(Font);
    QImage scratch(metrics.horizontalAdvance(glyphs) + 2, 4 * metrics.height() + 2, format);
    QPainter p(&scratch);
    p.setRenderHints(Painter.renderHints());
    p.setFont(Font);
    p.setPen(Painter.pen());
    for (int ky = 0; ky < 4; ++ky)
        for (int kx = 0; kx < 4; ++kx)
            p.drawText(QPointF(kx / 4.0, metrics.ascent() + ky * (metrics.height() + 0.25)),
                       glyphs);
}

// A line written straight where Qt would light the same pixels, else drawn by Qt.
template <class TLine> void LineOn(QPainter& Painter, const TLine& Line) {
    if (!DrawLineStraight(Painter, Line))
        Painter.drawLine(Line);
}

} // namespace

void TFrameCalls::Make(QPainter& Painter, const TCall& Call, bool Draw) const {
    switch (Call.Op) {
    case TOp::FillRect:
        if (Draw)
            Painter.fillRect(Call.Rect, Call.Color);
        break;
    case TOp::SetPen:
        Painter.setPen(FPens[size_t(Call.Index)]);
        break;
    case TOp::SetPenColor:
        Painter.setPen(Call.Color);
        break;
    case TOp::DrawLine:
        if (Draw)
            LineOn(Painter, QLine(Call.Rect.topLeft(), Call.Rect.bottomRight()));
        break;
    case TOp::DrawLineF:
        if (Draw)
            LineOn(Painter, QLineF(Call.V[0], Call.V[1], Call.V[2], Call.V[3]));
        break;
    case TOp::SetFont:
        Painter.setFont(FFonts[size_t(Call.Index)]);
        if (Draw)
            PrepareLabelGlyphs(Painter, FFonts[size_t(Call.Index)]);
        break;
    case TOp::DrawText:
        if (Draw)
            Painter.drawText(Call.Rect, Call.Flags, FTexts[size_t(Call.Index)]);
        break;
    case TOp::Save:
        Painter.save();
        break;
    case TOp::Restore:
        Painter.restore();
        break;
    case TOp::Translate:
        Painter.translate(QPointF(Call.V[0], Call.V[1]));
        break;
    case TOp::Rotate:
        Painter.rotate(Call.V[0]);
        break;
    }
}

void TFrameCalls::Play(QPainter& Painter) const {
    for (const TCall& c : FCalls)
        Make(Painter, c, true);
}

void TFrameCalls::PlayLines(QPainter& Painter) const {
    for (const TCall& c : FCalls)
        Make(Painter, c, c.Op == TOp::DrawLine || c.Op == TOp::DrawLineF);
}

bool TFrameCalls::Covers(QSize Size) const {
    return !FCalls.empty() && FCalls.front().Op == TOp::FillRect &&
           FCalls.front().Rect == QRect(QPoint(0, 0), Size) && FCalls.front().Color.alpha() == 255;
}

size_t TFrameCalls::LeadingFills() const {
    size_t n = 0;
    while (n < FCalls.size() && FCalls[n].Op == TOp::FillRect)
        ++n;
    return n;
}

void TFrameCalls::PlayFirst(QPainter& Painter, size_t Count) const {
    for (size_t i = 0; i < Count && i < FCalls.size(); ++i)
        Make(Painter, FCalls[i], true);
}

std::vector<QRect> TFrameCalls::Ink(QSize Size) const {
    struct TState {
        QTransform Transform;
        int Margin = 0; // the height of the font texts are drawn in, and a little more
    };
    std::vector<TState> saved;
    TState now;
    std::vector<QRect> ink;
    const QRect device(QPoint(0, 0), Size);
    for (size_t i = LeadingFills(); i < FCalls.size(); ++i) {
        const TCall& c = FCalls[i];
        QRectF box;
        switch (c.Op) {
        case TOp::FillRect:
            box = QRectF(c.Rect);
            break;
        case TOp::DrawText:
            if (now.Margin == 0)
                return {device}; // in a font the calls do not name
            box = QRectF(c.Rect).adjusted(-now.Margin, -now.Margin, now.Margin, now.Margin);
            break;
        case TOp::SetFont:
            now.Margin = QFontMetrics(FFonts[size_t(c.Index)]).height() + 2;
            break;
        case TOp::Save:
            saved.push_back(now);
            break;
        case TOp::Restore:
            if (!saved.empty()) {
                now = saved.back();
                saved.pop_back();
            }
            break;
        case TOp::Translate:
            now.Transform.translate(c.V[0], c.V[1]);
            break;
        case TOp::Rotate:
            now.Transform.rotate(c.V[0]);
            break;
        default:
            break;
        }
        if (box.isNull() || !box.isValid())
            continue;
        if (!(std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right()) &&
              std::isfinite(box.bottom())))
            return {device}; // anything
        const QRect r = now.Transform.mapRect(box).toAlignedRect() & device;
        if (!r.isEmpty())
            ink.push_back(r);
    }
    return ink;
}

void TFrameCalls::Clear() {
    FCalls.clear();
    FPens.clear();
    FFonts.clear();
    FTexts.clear();
}

bool TFrameCalls::operator==(const TFrameCalls& Other) const {
    return FCalls == Other.FCalls && FPens == Other.FPens && FFonts == Other.FFonts &&
           FTexts == Other.FTexts;
}

namespace {

struct TFramePicture {
    const void* Owner = nullptr;
    bool Kept = false; // Calls, Ink and the ink's pixels in Picture belong to one paint
    TFrameCalls Calls;
    QPainter::RenderHints Hints;
    Qt::LayoutDirection Direction = Qt::LeftToRight;
    // What the calls drew beyond the fills they begin with: its boxes, and their pixels (the
    // rest of the picture is never read).
    std::vector<QRect> Ink;
    QImage Picture;
};

// The last frames drawn, most recent first: one per graph that is painted in turn.
constexpr size_t MaxFrames = 8;

std::vector<std::unique_ptr<TFramePicture>>* Frames() {
    // The GUI thread's only, and gone with the application (their fonts go with it).
    static std::vector<std::unique_ptr<TFramePicture>>* frames = nullptr;
    if (!frames) {
        frames = new std::vector<std::unique_ptr<TFramePicture>>;
        qAddPostRoutine([] {
            delete frames;
            frames = nullptr;
        });
    }
    return frames;
}

bool OnAppThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

struct TAdvances {
    QFont Font;
    QHash<QString, int> Widths;
};

// The image the painter draws on, when a copy of a picture drawn apart gives the same pixels.
QImage* CopyTarget(QPainter& Painter, QSize Size) {
    if (!OnAppThread())
        return nullptr;
    QPaintDevice* device = Painter.device();
    const QPaintEngine* engine = Painter.paintEngine();
    if (!device || device->devType() != QInternal::Image || !engine ||
        engine->type() != QPaintEngine::Raster)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (image->size() != Size || image->devicePixelRatio() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    if (!Painter.deviceTransform().isIdentity() || Painter.hasClipping() ||
        Painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        Painter.opacity() != 1.0 || Painter.backgroundMode() != Qt::TransparentMode)
        return nullptr;
    return image;
}

} // namespace

void DrawFrame(QPainter& Painter, const void* Owner, const TFrameCalls& Calls, QSize Size) {
    QImage* target = Calls.Covers(Size) ? CopyTarget(Painter, Size) : nullptr;
    if (!target) {
        Calls.Play(Painter);
        return;
    }
    auto& frames = *Frames();
    auto it = std::find_if(frames.begin(), frames.end(),
                           [Owner](const auto& f) { return f->Owner == Owner; });
    if (it == frames.end()) {
        if (frames.size() == MaxFrames)
            frames.pop_back();
        frames.insert(frames.begin(), std::make_unique<TFramePicture>());
        it = frames.begin();
    } else if (it != frames.begin()) {
        std::rotate(frames.begin(), it, it + 1);
        it = frames.begin();
    }
    TFramePicture& f = **it;
    f.Owner = Owner;
    QImage& picture = f.Picture;
    if (f.Kept && picture.size() == Size && picture.format() == target->format() &&
        f.Hints == Painter.renderHints() && f.Direction == Painter.layoutDirection() &&
        f.Calls == Calls) {
        // The fills and the lines, then what was drawn over them copied, the lines' pixels under
        // it too: the pixels of the calls, and the painter as the calls would leave it.
        Calls.PlayFirst(Painter, Calls.LeadingFills());
        Calls.PlayLines(Painter);
        Painter.save();
        Painter.resetTransform();
        Painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : f.Ink)
            Painter.drawImage(r.topLeft(), picture, r);
        Painter.restore();
        return;
    }
    Calls.Play(Painter);
    // What the calls drew beyond their fills is kept for the next paint with the same calls once
    // two paints in a row made them: a frame that changes at each paint (axes that follow the
    // points) would be kept for nothing.
    const bool again = !f.Kept && f.Hints == Painter.renderHints() &&
                       f.Direction == Painter.layoutDirection() && f.Calls == Calls;
    f.Kept = false;
    if (!again) {
        f.Calls = Calls;
        f.Hints = Painter.renderHints();
        f.Direction = Painter.layoutDirection();
        return;
    }
    // Only when it is a small part of the device: copying the rest would cost more than filling
    // it.
    f.Ink = Calls.Ink(Size);
    qint64 inked = 0;
    for (const QRect& r : f.Ink)
        inked += qint64(r.width()) * r.height();
    if (inked * 2 > qint64(Size.width()) * Size.height())
        return;
    if (picture.size() != Size || picture.format() != target->format())
        picture = QImage(Size, target->format());
    QPainter keep(&picture);
    keep.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : f.Ink)
        keep.drawImage(r.topLeft(), *target, r);
    keep.end();
    f.Kept = true;
}

int TextAdvance(const QFont& Font, const QString& Text) {
    if (!OnAppThread())
        return QFontMetrics(Font).horizontalAdvance(Text);
    static std::vector<TAdvances>* fonts = nullptr;
    if (!fonts) {
        fonts = new std::vector<TAdvances>;
        qAddPostRoutine([] {
            delete fonts;
            fonts = nullptr;
        });
    }
    auto it = std::find_if(fonts->begin(), fonts->end(),
                           [&Font](const TAdvances& a) { return a.Font == Font; });
    if (it == fonts->end()) {
        constexpr size_t MaxFonts = 4;
        if (fonts->size() == MaxFonts)
            fonts->erase(fonts->begin());
        fonts->push_back(TAdvances{Font, {}});
        it = fonts->end() - 1;
    }
    auto known = it->Widths.constFind(Text);
    if (known != it->Widths.constEnd())
        return *known;
    constexpr qsizetype MaxTexts = 4096;
    if (it->Widths.size() >= MaxTexts)
        it->Widths.clear();
    const int width = QFontMetrics(Font).horizontalAdvance(Text);
    it->Widths.insert(Text, width);
    return width;
}
