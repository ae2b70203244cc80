// How the curves of one graph are told apart: each has a name of its own in the key and a colour
// no other curve of the graph, nor any charger, has.
#pragma once

#include "chart/xygraph.h"

#include <QString>

#include <cstdint>
#include <vector>

// Colours a reader of the graph could take for each other (close in a measure that weighs red,
// green and blue as the eye does). A system colour (top byte set) looks unknown here: alike any.
bool ColorsAlike(TColor A, TColor B);

// The colours curves of files and runs take, in the order they are given out: dark enough to
// read on white, alike none of the chargers' own colours nor each other.
const std::vector<TColor>& CurvePalette();

// The first colour of CurvePalette alike none of InUse; past the palette, hues spread round the
// circle, and at worst the one least alike the colours in use (never one of them exactly).
TColor NextCurveColor(const std::vector<TColor>& InUse);

// Gives every series of Graph but the live ones in Live a colour alike none of Reserved, of the
// live curves' and of each other's: the one it has where that holds (the first of several alike
// keeps it), else NextCurveColor. The live curves keep theirs.
void SpreadCurveColors(TxyGraph& Graph, const std::vector<std::int32_t>& Live,
                       std::vector<TColor> Reserved);

// Name, or Name followed by " (2)", " (3)"... when a series of Graph already has it.
QString UniqueCurveName(const TxyGraph& Graph, const QString& Name);
