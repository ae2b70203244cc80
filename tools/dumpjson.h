// Text forms shared by chargetool dump and export.
#pragma once

#include "chart/xygraph.h"

#include <QByteArray>
#include <QString>

// Shortest text that reads back to the same double; "NaN", "Infinity", "-Infinity" otherwise.
QByteArray realText(double value);

// One graph as the JSON object of chargetool dump.
QByteArray graphJson(const TxyGraph& graph);

// A JSON string literal.
QByteArray jsonString(const QString& text);

// The names of the three graphs of a file, in file order.
inline constexpr const char* GraphNames[3] = {"current", "voltage", "temperature"};
