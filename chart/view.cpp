/*
 * Shows a graph by drawing it whole at every paint event; the graph's redraw calls only schedule
 * one, and the graph is told each new width.
 */
#include "chart/view.h"

#include "chart/viewpaint.h"
#include "chart/xygraph.h"

#include <QPainter>

TxyGraphView::TxyGraphView(TxyGraph& Graph, QWidget* Parent) : QWidget(Parent), Graph_(Graph) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 40);
    Graph_.SetControlWidth(width());
    // Redraws coalesce: a burst of changes costs one paint.
    Graph_.OnRedraw = [this] { update(); };
}

TxyGraphView::~TxyGraphView() {
    // The callback captures this, and the graph lives on.
    Graph_.OnRedraw = nullptr;
}

void TxyGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintGraph(Graph_, painter, size());
    ++PaintCount_;
}

void TxyGraphView::resizeEvent(QResizeEvent* Event) {
    Graph_.SetControlWidth(width());
    QWidget::resizeEvent(Event);
}
