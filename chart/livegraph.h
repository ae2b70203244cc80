// How the monitor keeps a live curve in a chart: its look, and series 1 drawn as a line. The
// graph windows and the headless replay of a run (chargetool import) share these.
#pragma once

#include "chart/xygraph.h"

// The look of every monitor graph: fonts, white background and margin, legend at the right.
void ApplyMonitorLook(TxyGraph& Graph);
// Empties the graph and prepares series 1 for the live curve, on self-fitting axes.
void ClearLiveGraph(TxyGraph& Graph);
// Adds (X, Y) to series 1, creating it when absent.
void AddLivePoint(TxyGraph& Graph, double X, double Y);
