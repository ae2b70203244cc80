// The live curves of a bench of chargers in one graph: a series for each charger, drawn as a
// line in its colour, named after it and shown in the legend. A charger's restart of its time
// axis empties its own series only, so the other chargers' curves go on. (A single charger's
// graph is left to the display cycle as it always was.)
#pragma once

#include "chart/xygraph.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class TBenchCurves {
public:
    struct TCurve {
        int Number = 1; // the charger's
        QString Name;
        uint32_t Color = 0; // 0x00BBGGRR
        bool Shown = true;
    };

    explicit TBenchCurves(TxyGraph& Graph) : FGraph(Graph) {}

    // The chargers in their order. A charger that stays keeps its series (renamed, recoloured);
    // one that went takes its series, and so its entry in the key, out of the graph; one that
    // came gets its series at once, after the others. With one charger left its series stays in
    // the graph, no longer the bench's.
    void SetChargers(const std::vector<TCurve>& Curves);
    // The curves are the bench's: there is more than one charger.
    bool Active() const { return FCurves.size() > 1; }
    // Series, already in the graph, is charger Number's curve from now on (none for 0).
    void Adopt(int Number, std::int32_t Series);
    // The graph was just emptied (ClearLiveGraph): every charger's series is made at once, in the
    // chargers' order from series 1, so the legend names them all before the first point.
    void Cleared();
    // The graph now holds an opened file's curves: the chargers' series begin after them, again
    // all at once, at the next live point.
    void FileOpened();
    void AddPoint(int Number, double X, double Y);
    // Empties charger Number's series: its time axis restarted.
    void Restart(int Number);
    // Hides or shows charger Number's curve.
    void SetShown(int Number, bool Shown);
    // The number of charger Number's series; 0 while it has none.
    std::int32_t SeriesOf(int Number) const;
    // The charger whose curve series Series is; 0 for any other series.
    int ChargerOf(std::int32_t Series) const;

private:
    void BeginAll();
    void ApplyLook(const TCurve& Curve);

    TxyGraph& FGraph;
    std::vector<TCurve> FCurves;
    std::map<int, std::int32_t> FSeries; // by charger number
};

// One charger's curve in a graph as the display cycle's PlotLiveSample sees a chart: a restart
// empties that charger's series only.
class TChargerChart {
public:
    TChargerChart(TBenchCurves& Curves, int Number) : FCurves(Curves), FNumber(Number) {}
    void AddPoint(double X, double Y) { FCurves.AddPoint(FNumber, X, Y); }
    void ClearGraph() { FCurves.Restart(FNumber); }

private:
    TBenchCurves& FCurves;
    int FNumber;
};
