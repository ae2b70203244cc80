// The points of the three graphs as CSV (graph,series,x,y), as chargetool export prints them and
// File → Export Graph Data as CSV writes them.
#pragma once

#include "graphfile/graphfiles.h"

#include <QByteArray>
#include <QIODevice>

#include <functional>

// The names of the three graphs of a file, in file order.
inline constexpr const char* GraphNames[3] = {"current", "voltage", "temperature"};

// Shortest text that reads back to the same double; "NaN", "Infinity", "-Infinity" otherwise.
QByteArray realText(double value);

// Every point of every series, after the header. only: the file position of the one graph to
// write, or -1 for all. progress gets the number of points written so far, now and then.
// Returns false when the stream refuses a write.
bool WritePointsCsv(QIODevice& out, const TGraphSet& graphs, int only = -1,
                    const std::function<void(qint64)>& progress = {});

// The number of points of all series of the graphs.
qint64 PointCount(const TGraphSet& graphs);

// Writes the CSV into a file as SaveGraphs writes a graph data file, failing as it fails.
void ExportPointsCsv(const QString& fileName, const TGraphSet& graphs,
                     const std::function<void(qint64)>& progress = {});
