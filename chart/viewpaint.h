// Painting a whole graph: background, grid, axes, labels, titles, cross, marks, series, legend.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

class TxyGraph;

// Paints Graph over a device of the given size. With Plotting on the axes are fitted first and
// everything is drawn; with Plotting off only the frame of the graph (no series, marks or legend).
void PaintGraph(TxyGraph& Graph, QPainter& Painter, QSize Size);

// The graph as an image of the given size.
QImage RenderGraph(TxyGraph& Graph, QSize Size);

// The plot area of a graph painted at that size (inside the margins).
QRect PlotArea(const TxyGraph& Graph, QSize Size);
