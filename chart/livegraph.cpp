#include "chart/livegraph.h"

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

void ApplyMonitorLook(TxyGraph& Graph) {
    Graph.Dimensions.SetYAxisTitleOffset(12);
    Graph.Appearance.SetBackgroundColor(White);
    Graph.Appearance.SetMarginColor(White);
    Graph.Appearance.SetPrintBkgndColor(false);
    Graph.Appearance.SetTitleFont(FormFont());
    Graph.Appearance.SetCaptionFont(FormFont());
    Graph.Appearance.SetLabelFont(FormFont());
    Graph.Legend.SetFont(FormFont());
    Graph.Legend.SetVisible(true);
    Graph.Legend.SetWidth(180);
}

void ClearLiveGraph(TxyGraph& Graph) {
    Graph.DeleteAllSeries();
    Graph.XAxis.SetAutoSizing(true);
    Graph.YAxis.SetAutoSizing(true);
    Graph.XAxis.SetAutoStepping(true);
    Graph.YAxis.SetAutoStepping(true);
    TSeries& live = Graph.GetSeries(1);
    live.SetShowLine(true);
    live.SetShowPoints(false);
    live.SetLineStyle(psSolid);
}

void AddLivePoint(TxyGraph& Graph, double X, double Y) {
    Graph.GetSeries(1).InsertPoint(X, Y);
}
