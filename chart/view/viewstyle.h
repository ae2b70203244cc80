// Colours, pens and fonts of the chart settings turned into their Qt counterparts.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

#include "chart/charttypes.h"

#include <cstdint>

// A stored colour: 0x00BBGGRR, or a system colour when the top byte is 0xFF.
QColor ChartColor(uint32_t Value);

// A stored pen style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear, 6 inside frame.
Qt::PenStyle ChartPenStyle(int Style);

// A font given by name, size in points and style, at the screen's 96 pixels per inch.
QFont ChartFont(const QString& Name, int SizePoints, bool Bold, bool Italic, bool Underline,
                bool StrikeOut);
QFont ChartFont(const TFont& Font);
