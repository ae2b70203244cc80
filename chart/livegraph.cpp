#include "chart/livegraph.h"

namespace {

constexpr TColor White = 0x00FFFFFF;
constexpr TColor Green = 0x00008000; // series 1's own colour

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
    // Captions and other marks belong to the curves they were set on.
    if (Graph.NumberOfMarks() > 0)
        Graph.DeleteAllMarks();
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

void AddLivePoint(TxyGraph& Graph, double X, double Y, std::int32_t Series) {
    Graph.GetSeries(Series).InsertPoint(X, Y);
}

std::int32_t BeginLiveSeries(TxyGraph& Graph) {
    const int Count = Graph.NumberOfSeries();
    // One past the number of the series in last place: after series 1 and 4 comes 5, and an empty
    // graph starts at 1.
    const std::int32_t Number = Count == 0 ? 1 : Graph.SeriesAt(Count - 1).SeriesNumber() + 1;
    TSeries& Live = Graph.GetSeries(Number);
    // Drawn as series 1 is: another number has its own colour, style and symbol.
    Live.SetLineColor(Green);
    Live.SetPointColor(Green);
    Live.SetPointShape(shSquare);
    Live.SetFillPoints(true);
    Live.SetShowLine(true);
    Live.SetShowPoints(false);
    Live.SetLineStyle(psSolid);
    Live.SetSeriesName(QString::fromLatin1(LiveSeriesName));
    // The legend draws this line only because SetShowLine is on.
    Live.SetShowInLegend(leNameLine);
    return Number;
}
