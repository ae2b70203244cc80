// The monitor's three graphs without windows: set up as at start-up and fed with a run brought
// back from its CSV (Open Run Log, the Runs window, chargetool import), which shows its charge:
// the points the live display drew, without the cool-down's Sleep rows.
#pragma once

#include "calibration/calibration.h"
#include "chart/livegraph.h"
#include "graphfile/graphfiles.h"
#include "link/ctypes.h"
#include "runlog/samplecsv.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Caption and y-axis title of each graph window, in file order: current, voltage, temperature.
struct TGraphTitles {
    const char* Caption;
    const char* YTitle;
};
inline constexpr TGraphTitles MonitorGraphTitles[3] = {
    {"Battery current", "I, A"},
    {"Battery voltage", "U, V"},
    {"Battery temperature, ADC counts", "T, counts"}};
// The temperature graph's y-axis title while it shows degrees rather than counts.
inline constexpr char CelsiusTemperatureTitle[] = "T, \u00B0C";

// The x-axis title, the y-axis title of the graph at Index (file order) and an empty graph title.
void SetMonitorTitles(TxyGraph& Graph, int Index);

// Whether the temperature graph shows degrees, as its y-axis title says: the title is what a
// graph data file keeps of the unit, and what opening one brings back.
bool ShowsCelsius(const TxyGraph& Temperature);
void SetTemperatureTitle(TxyGraph& Temperature, bool Celsius);

// Redraws the points of a temperature curve drawn in counts (From null) or in the degrees of
// From, in counts (To null) or in the degrees of To. A point that has no temperature in the new
// unit goes.
void ConvertTemperatures(TSeries& Series, const TTemperatureCalibration* From,
                         const TTemperatureCalibration* To);

// The temperature graph as PlotLiveSample sees it: the counts as they come (no calibration), or
// their degrees, where a reading of no temperature (a thermistor open or shorted) adds no point.
template <class TGraph> class TTemperatureChart {
public:
    TTemperatureChart(TGraph& Graph, const TTemperatureCalibration* Calibration)
        : FGraph(Graph), FCalibration(Calibration) {}
    void AddPoint(double X, double Counts) {
        const double Y = FCalibration ? FCalibration->Celsius(Counts) : Counts;
        if (!std::isnan(Y) || !FCalibration)
            FGraph.AddPoint(X, Y);
    }
    void ClearGraph() { FGraph.ClearGraph(); }

private:
    TGraph& FGraph;
    const TTemperatureCalibration* FCalibration;
};

// One sample as the display cycle plots it: a point on each graph, or, for the restart of the
// time axis (time exactly 0), all three cleared. TGraph is a graph window or a TLiveChart.
template <class TGraph>
void PlotSample(const TChargeSample& S, TGraph& Voltage, TGraph& Current, TGraph& Temperature) {
    if (S.Time != 0) {
        Voltage.AddPoint(S.Time, S.Voltage);
        Current.AddPoint(S.Time, S.Current);
        Temperature.AddPoint(S.Time, S.Temperature);
    } else {
        Voltage.ClearGraph();
        Current.ClearGraph();
        Temperature.ClearGraph();
    }
}

// What a live sample does to the graphs. By default a restart of the time axis (time exactly 0)
// clears them, as PlotSample does. With KeepFinishedCharge, the sleep samples (state 8) that
// follow a run with points leave the finished charge in view; the next run's first sample, a
// "Just powered" one (state 7) or the first with a time above 0, clears it. Runs in the run log
// are split by their own rule (TRunRule): this is only what the graphs show.
class TLiveRestarts {
public:
    struct TStep {
        bool Clear = false; // the three graphs are cleared first
        bool Plot = false;  // then the sample is a point on each
    };

    bool KeepFinishedCharge = false;

    // What S does: clear, plot, both, or neither (a sleep sample keeping a finished charge).
    TStep Take(const TChargeSample& S);
    // The graphs hold no live point now (an opened file replaced them).
    void GraphsReplaced();
    // The next restart clears whatever the option says: the user asked for it (Reset).
    void ClearAtNextRestart() { FForceClear = true; }
    // A finished charge is being kept in view.
    bool Keeping() const { return FKeeping; }

private:
    bool FHasPoints = false; // live points since the graphs were last cleared or replaced
    bool FKeeping = false;
    bool FForceClear = false;
};

// PlotSample with the display cycle's choice of when to clear; true when it cleared the graphs.
// The temperature graph may be a TTemperatureChart over one of the others' kind.
template <class TGraph, class TTemperatureGraph>
bool PlotLiveSample(const TChargeSample& S, TLiveRestarts& Restarts, TGraph& Voltage,
                    TGraph& Current, TTemperatureGraph& Temperature) {
    const TLiveRestarts::TStep Step = Restarts.Take(S);
    if (Step.Clear) {
        Voltage.ClearGraph();
        Current.ClearGraph();
        Temperature.ClearGraph();
    }
    if (Step.Plot) {
        Voltage.AddPoint(S.Time, S.Voltage);
        Current.AddPoint(S.Time, S.Current);
        Temperature.AddPoint(S.Time, S.Temperature);
    }
    return Step.Clear;
}

// A chart where the display cycle has a graph window.
class TLiveChart {
public:
    explicit TLiveChart(TxyGraph& Graph) : FGraph(Graph) {}
    void AddPoint(double X, double Y) { AddLivePoint(FGraph, X, Y); }
    void ClearGraph() { ClearLiveGraph(FGraph); }

private:
    TxyGraph& FGraph;
};

// Three charts as the graph windows are when the program has started.
class TMonitorCharts {
public:
    TMonitorCharts();
    TMonitorCharts(const TMonitorCharts&) = delete;
    TMonitorCharts& operator=(const TMonitorCharts&) = delete;

    TGraphSet Graphs() { return {&Current, &Voltage, &Temperature}; }

    // Plots the good rows of the CSV, drawing suspended; Progress gets the bytes read so far.
    // Each run the rows hold (TRunRule) begins the graphs anew, and the Sleep rows of a
    // cool-down are no points, so a run file shows its charge. Returns the number of good rows;
    // Last holds the last of them. The rows are read and
    // parsed on a thread of their own while the rows before them are plotted here (Reader is
    // that thread's until Replay returns); a read error is thrown once the rows before it are
    // plotted.
    qint64 Replay(TSampleCsvReader& Reader, TChargeSample& Last,
                  const std::function<void(qint64)>& Progress = {});

    TxyGraph Current;
    TxyGraph Voltage;
    TxyGraph Temperature;
};

// The good rows of the CSV in batches, in order: read and parsed on threads of their own while
// Take has the batches before them (Reader is theirs until this returns). Progress gets the bytes
// read so far. A read error is thrown once the batches before it were taken; bad lines are
// counted into the reader. Returns the number of good rows.
qint64 ReadSampleBatches(TSampleCsvReader& Reader,
                         const std::function<void(const std::vector<TChargeSample>&)>& Take,
                         const std::function<void(qint64)>& Progress = {});

// Samples placed into the charts as Replay places the rows of a CSV, a batch at a time, for runs
// that come from elsewhere (the lab's archive): drawing is suspended while it lives.
class TChartReplay {
public:
    explicit TChartReplay(TMonitorCharts& Charts);
    ~TChartReplay(); // drawing goes on
    TChartReplay(const TChartReplay&) = delete;
    TChartReplay& operator=(const TChartReplay&) = delete;

    void Add(const std::vector<TChargeSample>& Batch);
    qint64 Rows() const;
    // The last sample added; all zero before any.
    TChargeSample Last() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// chargetool import: writes OutFile as Save Graph Data would after Open Run Log of the CSV: the
// last run's charge as the live display drew it. A bad row, or a CSV that cannot be read, throws
// std::runtime_error naming the lines; then no OutFile is written. An OutFile that is not a regular
// file, or is the CSV itself, is refused before the CSV is read; a failed write leaves an old
// OutFile as it was.
void ImportRun(const QString& CsvFile, const QString& OutFile);
