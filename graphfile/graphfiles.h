// Graph data files: three graph records, in the order current, voltage, temperature.
// The File menu commands and chargetool share these. Failures raise EGraphFileError.
#pragma once

#include "chart/xygraph.h"
#include "platform/safesave.h"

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

// Writes the three graphs with all their points, as SaveWholeFile does: an existing file stays
// as it was on any failure, and one that is not a regular file is refused. progress gets the
// bytes written so far, now and then.
void SaveGraphs(const QString& fileName, const TGraphSet& graphs,
                const std::function<void(qint64)>& progress = {});
void SaveGraphs(QIODevice* stream, const TGraphSet& graphs);

// Nothing when the save of fileName succeeded; else throws its EGraphFileError: "Stream write
// error" for a failed write, "Cannot create file "<path>". <reason>" when the file could not be
// made, either followed by the note that the file may be damaged when there is one.
void CheckSaved(const QString& fileName, const TSaveResult& result);

// The curves of a file just opened into Graph named after the file (Name, its base name), so
// that the key tells them from the live curves and from files added beside them: name for a
// series without a name of its own (stored as "Series <number>", or blank), "<Name>: <own name>"
// for one with a name, and " (2)", " (3)"... after a name another series has already. Each is
// shown in the legend (as the file shows it there, else name and line), and the legend is shown.
void NameOpenedCurves(TxyGraph& Graph, const QString& Name);

// Adds the series of the next record in the stream to the graph, numbered after its last, with
// their points, ShowPoints, ShowLine and LineStyle, and shown in the legend (as the file shows
// them there, else name and line), named as NameOpenedCurves names them, apart from the graph's
// own series too. On failure the graph is unchanged and left with Plotting off (the next display
// tick switches it on).
void AppendGraph(QIODevice* stream, TxyGraph& graph, const QString& name);
// Names the curves after the file's base name ("run" for "run.dat").
void AppendGraphs(const QString& fileName, const TGraphSet& graphs);
void AppendGraphs(QIODevice* stream, const TGraphSet& graphs, const QString& name);
