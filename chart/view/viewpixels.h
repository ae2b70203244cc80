// Pixels written into the painter's image straight, where Qt's drawing would light exactly those
// pixels in one opaque colour: Qt's setup of each fill or stroke costs more than the few pixels
// of a column or a grid line.
#pragma once

#include <QLineF>
#include <QPainter>
#include <QRect>

#include <vector>

// Rectangles filled in the pen's colour, as drawRects with that brush and no pen fills them.
// False, nothing written, where the painter is not one that allows it.
bool FillRectsStraight(QPainter& Painter, const std::vector<QRect>& Rects);

// A line across or down between whole pixels in the cosmetic 1-pixel pen of the painter (solid,
// dashed or dotted), both ends lit, the pattern running from the first. False, nothing written,
// for any other line, pen or painter.
bool DrawLineStraight(QPainter& Painter, const QLineF& Line);
