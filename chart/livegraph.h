// How the monitor keeps a live curve in a chart: its look, and series 1 drawn as a line. The
// graph windows and the headless replay of a run (chargetool import) share these.
#pragma once

#include "chart/xygraph.h"

#include <cstdint>

// The name of the live curve when it is a series of its own beside an opened file's curves.
inline constexpr char LiveSeriesName[] = "Live";

// The look of every monitor graph: fonts, white background and margin, legend at the right.
void ApplyMonitorLook(TxyGraph& Graph);
// Empties the graph of its series and marks and prepares series 1 for the live curve, on
// self-fitting axes.
void ClearLiveGraph(TxyGraph& Graph);
// Adds (X, Y) to series Series (1: the live curve of a cleared graph), creating it when absent.
void AddLivePoint(TxyGraph& Graph, double X, double Y, std::int32_t Series = 1);
// Begins a live curve after every series of the graph, drawn as series 1 is after
// ClearLiveGraph, named LiveSeriesName and shown in the legend; returns its number.
std::int32_t BeginLiveSeries(TxyGraph& Graph);
