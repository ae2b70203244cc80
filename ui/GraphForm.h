// A graph window: one chart that plots a measured quantity against time, with a context menu
// that shows or hides the point symbols of every curve.
#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class TxyGraph;
class TxyGraphView;

class TfrmGraph : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGraph(QWidget* parent = nullptr);
    ~TfrmGraph() override;

private:
    std::unique_ptr<TxyGraph> GraphStore; // declared first: lives longer than the view

public:
    // The chart; callers set titles and read and write it through the file commands.
    TxyGraph* const graph;
    TxyGraphView* View = nullptr;

    QMenu* GraphPopUp = nullptr;
    QAction* ShowHidegraphpoints = nullptr;
    QAction* N1 = nullptr;
    QAction* Addgraphcaption1 = nullptr;

    // What the last use of the menu item gave the symbols; false after ClearGraph.
    bool PointsShown = false;

    // Empties the graph and prepares series 1 for the live curve.
    void ClearGraph();
    // Adds (X, Y) to series 1, creating it when absent.
    void AddPoint(double X, double Y);
    void SetPlotting(bool Value);

    void FormCreate();
    void ShowHidegraphpointsClick();
    // Prepares the context menu for opening and returns it (the caller pops it up).
    QMenu* GraphPopUpPopup();

private:
    void ApplyChartSettings();
    void BuildPopup();
};
