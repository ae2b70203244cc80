#include "ui/GraphForm.h"

#include "chart/view.h"
#include "chart/xygraph.h"

#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr TColor White = 0x00FFFFFF;

// Arial, 8 pixels high, black, regular: 6 points at 96 pixels per inch.
TFont FormFont() {
    TFont font;
    font.Name = QStringLiteral("Arial");
    font.Size = 6;
    return font;
}

} // namespace

TfrmGraph::TfrmGraph(QWidget* parent)
    : QWidget(parent), GraphStore(std::make_unique<TxyGraph>()), graph(GraphStore.get()) {
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("frmGraph"));
    resize(696, 480);
    ApplyChartSettings();
    View = new TxyGraphView(*graph, this);
    View->setObjectName(QStringLiteral("graph"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
    BuildPopup();
    FormCreate();
}

TfrmGraph::~TfrmGraph() {
    delete View; // before the graph it draws
    View = nullptr;
}

void TfrmGraph::ApplyChartSettings() {
    graph->Dimensions.SetYAxisTitleOffset(12);
    graph->Appearance.SetBackgroundColor(White);
    graph->Appearance.SetMarginColor(White);
    graph->Appearance.SetPrintBkgndColor(false);
    graph->Appearance.SetTitleFont(FormFont());
    graph->Appearance.SetCaptionFont(FormFont());
    graph->Appearance.SetLabelFont(FormFont());
    graph->Legend.SetFont(FormFont());
    graph->Legend.SetVisible(true);
    graph->Legend.SetWidth(180);
}

void TfrmGraph::BuildPopup() {
    GraphPopUp = new QMenu(this);
    GraphPopUp->setObjectName(QStringLiteral("GraphPopUp"));
    ShowHidegraphpoints = GraphPopUp->addAction(QStringLiteral("Show/Hide graph points"));
    ShowHidegraphpoints->setObjectName(QStringLiteral("ShowHidegraphpoints"));
    connect(ShowHidegraphpoints, &QAction::triggered, this, [this] { ShowHidegraphpointsClick(); });
    N1 = GraphPopUp->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    // Present but without a handler: choosing it does nothing.
    Addgraphcaption1 = GraphPopUp->addAction(QStringLiteral("Add graph caption"));
    Addgraphcaption1->setObjectName(QStringLiteral("Addgraphcaption1"));
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { GraphPopUpPopup()->popup(View->mapToGlobal(at)); });
}

void TfrmGraph::FormCreate() {
    ClearGraph();
}

void TfrmGraph::ClearGraph() {
    graph->DeleteAllSeries();
    graph->XAxis.SetAutoSizing(true);
    graph->YAxis.SetAutoSizing(true);
    graph->XAxis.SetAutoStepping(true);
    graph->YAxis.SetAutoStepping(true);
    TSeries& live = graph->GetSeries(1);
    live.SetShowLine(true);
    live.SetShowPoints(false);
    live.SetLineStyle(psSolid);
    PointsShown = false;
}

void TfrmGraph::AddPoint(double X, double Y) {
    graph->GetSeries(1).InsertPoint(X, Y);
}

void TfrmGraph::SetPlotting(bool Value) {
    graph->SetPlotting(Value);
}

// Inverts the symbols of series 1 and gives every other series the same state.
void TfrmGraph::ShowHidegraphpointsClick() {
    PointsShown = !graph->GetSeries(1).ShowPoints();
    for (int i = 0; i < graph->NumberOfSeries(); ++i)
        graph->SeriesAt(i).SetShowPoints(PointsShown);
}

QMenu* TfrmGraph::GraphPopUpPopup() {
    ShowHidegraphpoints->setText(PointsShown ? QStringLiteral("Hide points")
                                             : QStringLiteral("Show points"));
    return GraphPopUp;
}
