// Each charger's curve in a graph: named and coloured series in the legend, a restart that
// empties only its own, curves after an opened file's, hiding, a charger gone taking its curve
// along; the colours of files' curves never like a charger's.
#include "chargers/benchcurves.h"
#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "chart/livegraph.h"
#include "chart/series.h"
#include "chart/xygraph.h"
#include "runlog/replay.h"

#include <gtest/gtest.h>

namespace {

const std::vector<TBenchCurves::TCurve> Three = {
    {1, "Charger 1", 0x00008000, true},
    {2, "Left", 0x000000C0, true},
    {5, "Right", 0x00C00000, true},
};

int Points(const TxyGraph& g, int32_t series) {
    const TSeries* s = g.FindSeries(series);
    return s ? s->PointCount() : -1;
}

class BenchCurvesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyMonitorLook(graph);
        ClearLiveGraph(graph);
        curves.SetChargers(Three); // on a cleared graph: every charger's series at once
    }
    // A sample of a charger through the display cycle's own step.
    void Plot(int number, double t) {
        TChargerChart chart(curves, number);
        const TChargeSample s{t, 10 + t, 1, 20, t == 0 ? 7 : 6, 0};
        PlotLiveSample(s, restarts[number], chart, chart, chart);
    }

    TxyGraph graph;
    TBenchCurves curves{graph};
    std::map<int, TLiveRestarts> restarts;
};

TEST_F(BenchCurvesTest, EachChargerHasANamedColouredSeriesInTheLegendFromTheStart) {
    EXPECT_TRUE(curves.Active());
    ASSERT_EQ(graph.NumberOfSeries(), 3);
    for (int i = 0; i < 3; ++i) {
        const TSeries& s = graph.SeriesAt(i);
        EXPECT_EQ(curves.SeriesOf(Three[i].Number), s.SeriesNumber());
        EXPECT_EQ(curves.ChargerOf(s.SeriesNumber()), Three[i].Number);
        EXPECT_EQ(s.SeriesName(), Three[i].Name);
        EXPECT_EQ(uint32_t(s.LineColor()), Three[i].Color);
        EXPECT_EQ(s.ShowInLegend(), leNameLine);
        EXPECT_TRUE(s.ShowLine());
        EXPECT_FALSE(s.ShowPoints());
    }
    EXPECT_EQ(curves.ChargerOf(99), 0);
}

TEST_F(BenchCurvesTest, AChargersRestartEmptiesOnlyItsOwnSeriesAndAClearedGraphHasThemAll) {
    for (double t = 1; t <= 5; ++t)
        for (int n : {1, 2, 5})
            Plot(n, t);
    Plot(2, 0); // charger 2 restarts its time axis
    Plot(2, 1);
    Plot(1, 6);
    EXPECT_EQ(Points(graph, curves.SeriesOf(1)), 6);
    EXPECT_EQ(Points(graph, curves.SeriesOf(2)), 1);
    EXPECT_EQ(Points(graph, curves.SeriesOf(5)), 5);
    EXPECT_EQ(graph.NumberOfSeries(), 3);

    ClearLiveGraph(graph); // Reset
    curves.Cleared();
    ASSERT_EQ(graph.NumberOfSeries(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(graph.SeriesAt(i).SeriesName(), Three[i].Name);
        EXPECT_EQ(graph.SeriesAt(i).PointCount(), 0);
    }
}

TEST_F(BenchCurvesTest, AfterAnOpenedFileTheChargersCurvesBeginAfterItsAndLeaveItAlone) {
    Plot(1, 1);
    // An opened file's two curves replace everything.
    graph.DeleteAllSeries();
    graph.GetSeries(1).InsertPoint(0, 1);
    graph.GetSeries(2).InsertPoint(0, 2);
    curves.FileOpened();
    for (int n : {1, 2, 5})
        restarts[n].GraphsReplaced();
    Plot(5, 1);
    ASSERT_EQ(graph.NumberOfSeries(), 5);
    EXPECT_EQ(curves.SeriesOf(1), 3);
    EXPECT_EQ(curves.SeriesOf(5), 5);
    EXPECT_EQ(graph.FindSeries(5)->SeriesName(), "Right");
    Plot(5, 0); // a restart: the file's curves stay
    EXPECT_EQ(Points(graph, 1), 1);
    EXPECT_EQ(Points(graph, 2), 1);
    EXPECT_EQ(Points(graph, 5), 0);
}

TEST_F(BenchCurvesTest, HidingRenamingAndAdoptingKeepTheSeries) {
    Plot(2, 1);
    curves.SetShown(2, false);
    EXPECT_FALSE(graph.FindSeries(curves.SeriesOf(2))->ShowSeries());
    std::vector<TBenchCurves::TCurve> renamed = Three;
    renamed[1].Name = "Rack A";
    renamed[1].Shown = false;
    const int32_t fifth = curves.SeriesOf(5);
    renamed.pop_back(); // charger 5 went: its curve, and so its entry in the key, go
    curves.SetChargers(renamed);
    EXPECT_EQ(graph.FindSeries(2)->SeriesName(), "Rack A");
    EXPECT_EQ(Points(graph, 2), 1);
    EXPECT_EQ(curves.SeriesOf(5), 0);
    EXPECT_EQ(graph.NumberOfSeries(), 2);
    EXPECT_FALSE(graph.FindSeries(fifth));

    // A single charger's live curve goes on as its curve once the bench has more.
    TxyGraph single;
    ClearLiveGraph(single);
    AddLivePoint(single, 1, 1);
    TBenchCurves bench(single);
    bench.Adopt(1, 1);
    bench.SetChargers(Three);
    bench.AddPoint(2, 2, 2);
    EXPECT_EQ(single.FindSeries(1)->SeriesName(), "Charger 1");
    EXPECT_EQ(Points(single, 1), 1);
    EXPECT_EQ(single.NumberOfSeries(), 3);
    EXPECT_EQ(Points(single, bench.SeriesOf(2)), 1);
}

// Whatever chargers a bench has, a file's curve never takes a colour like one of theirs.
TEST(BenchColours, NoCurveOfAFileLooksLikeAnyChargersDefaultColour) {
    std::vector<TColor> chargers;
    for (int n = 1; n <= MaxChargers; ++n)
        chargers.push_back(TColor(ChargerDefaultColor(n)));
    for (TColor c : CurvePalette())
        for (int n = 1; n <= MaxChargers; ++n)
            EXPECT_FALSE(ColorsAlike(c, chargers[std::size_t(n - 1)]))
                << std::hex << c << " looks like charger " << n;
    // Twelve files' curves on a bench of eight, past the palette too: each unlike all before.
    std::vector<TColor> inUse = chargers;
    for (int file = 0; file < 12; ++file) {
        const TColor next = NextCurveColor(inUse);
        for (TColor used : inUse)
            EXPECT_FALSE(ColorsAlike(next, used)) << "file " << file;
        inUse.push_back(next);
    }
}

} // namespace
