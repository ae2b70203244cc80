#include "runlog/replay.h"

#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

void SetMonitorTitles(TxyGraph& Graph, int Index) {
    Graph.XAxis.SetTitle(QStringLiteral("t, s"));
    Graph.YAxis.SetTitle(QString::fromUtf8(MonitorGraphTitles[Index].YTitle));
    Graph.Appearance.SetGraphTitle(QString());
}

namespace {

// The charger's sleep: only its samples keep a finished charge in view; "Just powered" (7) and
// any other sample at time 0 clear it.
constexpr int32_t Sleep = 8;

} // namespace

TLiveRestarts::TStep TLiveRestarts::Take(const TChargeSample& S) {
    TStep Step;
    if (S.Time != 0) {
        Step.Clear = std::exchange(FKeeping, false);
        Step.Plot = true;
        FHasPoints = true;
        return Step;
    }
    if (KeepFinishedCharge && S.State == Sleep && (FHasPoints || FKeeping) &&
        !std::exchange(FForceClear, false)) {
        FKeeping = true;
        return Step;
    }
    FForceClear = false;
    FKeeping = false;
    FHasPoints = false;
    Step.Clear = true;
    return Step;
}

void TLiveRestarts::GraphsReplaced() {
    FHasPoints = false;
    FKeeping = false;
}

TMonitorCharts::TMonitorCharts() {
    const TGraphSet Set = Graphs();
    for (int I = 0; I < 3; ++I) {
        ApplyMonitorLook(*Set[I]);
        ClearLiveGraph(*Set[I]);
        SetMonitorTitles(*Set[I], I);
    }
}

namespace {

// Rows read and parsed on a thread of their own while the caller plots the rows before them:
// batches in order, a few at most waiting, so the memory stays that of a few batches.
class TRowPipe {
public:
    struct TBatch {
        std::vector<TChargeSample> Rows;
        qint64 BytesRead = 0;
    };

    explicit TRowPipe(TSampleCsvReader& Reader) : FReader(Reader), FThread([this] { Read(); }) {}
    ~TRowPipe() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TRowPipe(const TRowPipe&) = delete;
    TRowPipe& operator=(const TRowPipe&) = delete;

    // The next batch; false after the last one. A read error is thrown here, after the batches
    // read before it.
    bool Next(TBatch& Batch) {
        std::unique_lock<std::mutex> Lock(FMutex);
        FChanged.wait(Lock, [this] { return !FReady.empty() || FDone; });
        if (FReady.empty()) {
            if (FError)
                std::rethrow_exception(FError);
            return false;
        }
        Batch = std::move(FReady.front());
        FReady.pop_front();
        FChanged.notify_all();
        return true;
    }

private:
    static constexpr std::size_t BatchRows = 1 << 14;
    static constexpr std::size_t Waiting = 4;

    void Read() {
        std::exception_ptr Error;
        for (bool More = true; More;) {
            TBatch Batch;
            try {
                Batch.Rows.reserve(BatchRows);
                TChargeSample S{};
                while (Batch.Rows.size() < BatchRows && (More = FReader.Next(S)))
                    Batch.Rows.push_back(S);
            } catch (...) {
                Error = std::current_exception();
                More = false;
            }
            Batch.BytesRead = FReader.BytesRead();
            std::unique_lock<std::mutex> Lock(FMutex);
            FChanged.wait(Lock, [this] { return FReady.size() < Waiting || FStop; });
            if (FStop)
                break;
            if (!Batch.Rows.empty())
                FReady.push_back(std::move(Batch));
            FChanged.notify_all();
        }
        std::lock_guard<std::mutex> Lock(FMutex);
        FError = Error;
        FDone = true;
        FChanged.notify_all();
    }

    TSampleCsvReader& FReader;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TBatch> FReady;
    bool FDone = false;
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread; // last: starts once the rest is set up
};

// A graph of the replay: the points of a batch gathered and placed at once, which places them
// as AddPoint one by one would.
class TReplayChart {
public:
    explicit TReplayChart(TxyGraph& Graph) : FGraph(Graph) {}
    void AddPoint(double X, double Y) { FPoints.push_back({X, Y}); }
    // What was gathered before a clear would be cleared with the rest.
    void ClearGraph() {
        FPoints.clear();
        ClearLiveGraph(FGraph);
    }
    void Flush() {
        if (FPoints.empty())
            return;
        FGraph.GetSeries(1).InsertPoints(FPoints.data(), FPoints.data() + FPoints.size());
        FPoints.clear();
    }

private:
    TxyGraph& FGraph;
    std::vector<TPoint> FPoints;
};

} // namespace

qint64 TMonitorCharts::Replay(TSampleCsvReader& Reader, TChargeSample& Last,
                              const std::function<void(qint64)>& Progress) {
    for (TxyGraph* G : {&Voltage, &Current, &Temperature})
        G->SetPlotting(false);
    TReplayChart V(Voltage), C(Current), T(Temperature);
    qint64 Rows = 0;
    qint64 Reported = 0;
    TRowPipe Pipe(Reader);
    TRowPipe::TBatch Batch;
    while (Pipe.Next(Batch)) {
        for (const TChargeSample& S : Batch.Rows)
            PlotSample(S, V, C, T);
        for (TReplayChart* G : {&V, &C, &T})
            G->Flush();
        Last = Batch.Rows.back();
        Rows += qint64(Batch.Rows.size());
        if (Progress && Batch.BytesRead != Reported)
            Progress(Reported = Batch.BytesRead);
    }
    for (TxyGraph* G : {&Voltage, &Current, &Temperature})
        G->SetPlotting(true);
    return Rows;
}

void ImportRun(const QString& CsvFile, const QString& OutFile) {
    QString Reason;
    // Refused before the run is read: a FIFO or device out, or the CSV itself.
    if (!CheckSaveTarget(OutFile, {CsvFile}, Reason))
        throw std::runtime_error(CannotCreateFileText(OutFile, Reason).toStdString());
    QFile In(CsvFile);
    if (!OpenRegularFile(In, Reason))
        throw std::runtime_error(CannotOpenFileText(CsvFile, Reason).toStdString());
    TSampleCsvReader Reader(In);
    TMonitorCharts Charts;
    TChargeSample Last{};
    Charts.Replay(Reader, Last);
    if (Reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(Reader, CsvFile).toStdString());
    SaveGraphs(OutFile, Charts.Graphs());
}
