// A graph record: one whole TxyGraph (settings, series with points, marks) in a byte stream.
// Streams must be random access (files, memory buffers).
#pragma once

#include "chart/xygraph.h"

#include <QIODevice>

#include <vector>

// Appends one record at the stream's position. IncludePoints false stores every series without
// its points; the value is kept in the graph.
void SaveGraphToStream(TxyGraph& graph, QIODevice* stream, bool IncludePoints);

// Replaces the graph's settings, series and marks by the record at the stream's position and
// leaves the stream after it. Plotting is off while reading and restored afterwards, also when
// the load fails; a failed load keeps what was read before the failure.
void LoadGraphFromStream(TxyGraph& graph, QIODevice* stream);
// One record into each graph in turn, as LoadGraphFromStream reads them, the points of big
// blocks placed on threads of their own while the reading goes on. A failing record keeps what
// was read of it; the graphs after it are not touched.
void LoadGraphRecords(const std::vector<TxyGraph*>& graphs, QIODevice* stream);
// The same into fresh graphs (a failure leaves them to be thrown away), faster: from a file or a
// memory buffer, blocks of points are placed side by side while the reading goes on (a progress
// device meanwhile tells the bytes read and placed). A failure of any kind is that of reading the
// records in turn.
void LoadFreshGraphRecords(const std::vector<TxyGraph*>& graphs, QIODevice* stream);

// The blocks after the count records, on their own (need a non-zero SeriesCount / MarkCount).
void WriteSeriesBlock(TxyGraph& graph, QIODevice* stream);
void ReadSeriesBlock(TxyGraph& graph, QIODevice* stream);
void WriteMarkBlock(TxyGraph& graph, QIODevice* stream);
void ReadMarkBlock(TxyGraph& graph, QIODevice* stream);
