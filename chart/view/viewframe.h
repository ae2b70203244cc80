// The frame of a graph (background, grid, axes, labels, titles) as the painter calls that draw it:
// played onto a painter, or recognised as the frame last drawn for the same graph so that its
// picture is copied in place of drawing it again.
#pragma once

#include <QColor>
#include <QFont>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// The calls, in order, with the same arguments QPainter would get.
class TFrameCalls {
public:
    void FillRect(const QRect& Rect, const QColor& Color);
    void SetPen(const QPen& Pen);
    void SetPen(const QColor& Color);
    void DrawLine(const QLine& Line);
    void DrawLine(const QLineF& Line);
    void SetFont(const QFont& Font);
    void DrawText(const QRect& Rect, int Flags, const QString& Text);
    void Save();
    void Restore();
    void Translate(const QPointF& Offset);
    void Rotate(qreal Degrees);

    // Makes every call on Painter.
    void Play(QPainter& Painter) const;
    // Makes the calls that change the painter's state (pen, font, save, restore, transform) and
    // those that draw lines: the painter is left as Play would leave it.
    void PlayLines(QPainter& Painter) const;
    // Whether the first call fills the whole device of that size with an opaque colour.
    bool Covers(QSize Size) const;
    // How many calls fill rectangles before anything else is drawn.
    size_t LeadingFills() const;
    // Makes the first Count calls on Painter.
    void PlayFirst(QPainter& Painter, size_t Count) const;
    // Boxes of device pixels (clipped to a device of that size) that hold every pixel the calls
    // after the leading fills may change but lines: each text's box widened by its font's
    // height, through the translation and rotation it is drawn with. The lines, cheap to draw
    // again, are left to PlayLines.
    std::vector<QRect> Ink(QSize Size) const;
    void Clear();
    bool operator==(const TFrameCalls& Other) const;
    bool operator!=(const TFrameCalls& Other) const { return !(*this == Other); }

private:
    enum class TOp : std::uint8_t {
        FillRect,
        SetPen,
        SetPenColor,
        DrawLine,
        DrawLineF,
        SetFont,
        DrawText,
        Save,
        Restore,
        Translate,
        Rotate
    };
    struct TCall {
        explicit TCall(TOp O) : Op(O) {}
        TOp Op;
        int Index = 0; // into FPens, FFonts or FTexts
        int Flags = 0;
        QRect Rect;
        // The ends of a line, the offset of a translation (V[0], V[1]), an angle (V[0]):
        // compared exactly, not as QPointF compares.
        double V[4] = {0, 0, 0, 0};
        QColor Color;
        bool operator==(const TCall& Other) const {
            return Op == Other.Op && Index == Other.Index && Flags == Other.Flags &&
                   Rect == Other.Rect && V[0] == Other.V[0] && V[1] == Other.V[1] &&
                   V[2] == Other.V[2] && V[3] == Other.V[3] && Color == Other.Color;
        }
    };
    void Make(QPainter& Painter, const TCall& Call, bool Draw) const;

    std::vector<TCall> FCalls;
    std::vector<QPen> FPens;
    std::vector<QFont> FFonts;
    std::vector<QString> FTexts;
};

// Draws the frame Calls of the graph Owner on a device of the given size. When the calls are
// those of the owner's last frame, drawn on the same kind of image, their leading fills are made
// and the pixels drawn over them copied from what that frame drew; else the calls are played and
// what they drew kept for the next time. Where a copy could differ from drawing (calls that do not
// begin by covering the device, not a plain 32-bit image the size of the frame, a transform,
// clipping, composition, opacity or opaque text background, a thread other than the
// application's), the calls are played as they are.
void DrawFrame(QPainter& Painter, const void* Owner, const TFrameCalls& Calls, QSize Size);

// QFontMetrics(Font).horizontalAdvance(Text), remembered on the application's thread for the
// labels of the last few fonts: labels repeat from one redraw to the next.
int TextAdvance(const QFont& Font, const QString& Text);
