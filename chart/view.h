// The widget that shows a graph: repaints whenever the graph asks for a redraw.
#pragma once

#include <QWidget>

class TxyGraph;

class TxyGraphView : public QWidget {
    Q_OBJECT
public:
    // Takes over the graph's OnRedraw; the graph must outlive the view.
    explicit TxyGraphView(TxyGraph& Graph, QWidget* Parent = nullptr);
    ~TxyGraphView() override;

    TxyGraph& Graph() const { return Graph_; }
    // Paints counted since creation (for tests that wait for a repaint).
    long PaintCount() const { return PaintCount_; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TxyGraph& Graph_;
    long PaintCount_ = 0;
};
