// Graph data files: three graph records, in the order current, voltage, temperature.
// The File menu commands and chargetool share these. Failures raise EGraphFileError.
#pragma once

#include "chart/xygraph.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <functional>

using TGraphSet = std::array<TxyGraph*, 3>; // current, voltage, temperature

// Replaces the three graphs by the file's records. A failing record keeps what was read of it
// (the graphs before it are loaded, those after it unchanged).
void LoadGraphs(const QString& fileName, const TGraphSet& graphs);
void LoadGraphs(QIODevice* stream, const TGraphSet& graphs);

// The Open command without loss: the file is loaded into fresh charts (holding what a load
// keeps of the graphs' settings), which replace the graphs only when the whole load succeeded.
// On failure the graphs are as they were.
void LoadGraphsSafely(QIODevice* stream, const TGraphSet& graphs);

// Writes the three graphs with all their points. The file is replaced only when the whole
// write succeeded: an existing file stays as it was on any failure. Only when the folder takes
// no new file but the existing file may be written is that file written in place. progress
// gets the bytes written so far, now and then.
void SaveGraphs(const QString& fileName, const TGraphSet& graphs,
                const std::function<void(qint64)>& progress = {});
void SaveGraphs(QIODevice* stream, const TGraphSet& graphs);

// Adds the series of the next record in the stream to the graph, numbered after its own, with
// their points, ShowPoints, ShowLine and LineStyle. On failure the graph is unchanged and left
// with Plotting off (the next display tick switches it on).
void AppendGraph(QIODevice* stream, TxyGraph& graph);
void AppendGraphs(const QString& fileName, const TGraphSet& graphs);
void AppendGraphs(QIODevice* stream, const TGraphSet& graphs);
