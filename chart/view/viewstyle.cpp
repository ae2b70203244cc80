#include "chart/view/viewstyle.h"

#include <cmath>
#include <cstdlib>

namespace {

// The few system colours a stored graph may name, in their usual light-theme values.
QColor SystemColor(uint32_t Index) {
    switch (Index) {
    case 5:  // window
    case 14: // highlighted text
        return QColor(255, 255, 255);
    case 13: // highlight
        return QColor(0, 120, 215);
    case 15: // button face
    case 4:  // menu
        return QColor(240, 240, 240);
    case 16: // button shadow
    case 17: // grey text
        return QColor(160, 160, 160);
    case 20: // button highlight
        return QColor(255, 255, 255);
    default: // the text colours and everything else
        return QColor(0, 0, 0);
    }
}

} // namespace

QColor ChartColor(uint32_t Value) {
    if ((Value >> 24) == 0xFF)
        return SystemColor(Value & 0xFF);
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

Qt::PenStyle ChartPenStyle(int Style) {
    switch (Style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

QFont ChartFont(const QString& Name, int SizePoints, bool Bold, bool Italic, bool Underline,
                bool StrikeOut) {
    QFont font(Name);
    // Sizes come from files: keep them within what a screen can show.
    int points = std::abs(SizePoints);
    if (points < 1)
        points = 8;
    if (points > 400)
        points = 400;
    font.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0))));
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

QFont ChartFont(const TFont& Font) {
    return ChartFont(Font.Name, Font.Size, Font.Bold, Font.Italic, Font.Underline, Font.StrikeOut);
}
