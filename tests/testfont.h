// A font of the chart as one line of text, for comparing and printing in tests.
#pragma once

#include "chart/charttypes.h"

#include <QString>

// Name, size, colour, then bold, italic, underline and strike-out as 1 or 0.
inline QString FontText(const TFont& f) {
    return QString("%1 %2 %3 %4%5%6%7")
        .arg(f.Name)
        .arg(f.Size)
        .arg(f.Color)
        .arg(f.Bold)
        .arg(f.Italic)
        .arg(f.Underline)
        .arg(f.StrikeOut);
}
