#include "runlog/replay.h"

#include "platform/regularfile.h"
#include "platform/safesave.h"
#include "runsummary/runsummary.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

void SetMonitorTitles(TxyGraph& Graph, int Index) {
    Graph.XAxis.SetTitle(QStringLiteral("t, s"));
    Graph.YAxis.SetTitle(QString::fromUtf8(MonitorGraphTitles[Index].YTitle));
    Graph.Appearance.SetGraphTitle(QString());
}

bool ShowsCelsius(const TxyGraph& Temperature) {
    return Temperature.YAxis.Title() == QString::fromUtf8(CelsiusTemperatureTitle);
}

void SetTemperatureTitle(TxyGraph& Temperature, bool Celsius) {
    Temperature.YAxis.SetTitle(
        QString::fromUtf8(Celsius ? CelsiusTemperatureTitle : MonitorGraphTitles[2].YTitle));
}

void ConvertTemperatures(TSeries& Series, const TTemperatureCalibration* From,
                         const TTemperatureCalibration* To) {
    if (Series.PointCount() == 0 || (!From && !To) || (From && To && *From == *To))
        return;
    std::vector<TPoint> Points;
    Points.reserve(Series.PointCount());
    for (const TPoint& P : Series.Points()) {
        const double Counts = From ? From->Counts(P.y) : P.y;
        const double Y = To ? To->Celsius(Counts) : Counts;
        if (!std::isnan(Y))
            Points.push_back({P.x, Y});
    }
    Series.ClearPoints();
    Series.InsertPoints(Points);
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

// Rows cut from the stream on a thread of their own and parsed on others while the caller plots
// the rows before them: batches in order, a few at most under way, so the memory stays that of
// a few batches. The caller counts the bad lines, in the order of the lines.
class TRowPipe {
public:
    struct TBatch {
        std::vector<TChargeSample> Rows;
        std::vector<qint64> BadLines; // ascending
        qint64 BytesRead = 0;
    };

    explicit TRowPipe(TSampleCsvReader& Reader);
    ~TRowPipe();
    TRowPipe(const TRowPipe&) = delete;
    TRowPipe& operator=(const TRowPipe&) = delete;

    // The next batch, its bad lines counted into the reader; false after the last one. A read
    // error is thrown here, after the batches read before it.
    bool Next(TBatch& Batch);

private:
    static constexpr std::size_t BatchRows = 1 << 14;

    // A batch as cut: the rows' texts one after the other, then as parsed.
    struct TJob {
        std::string Text;
        std::vector<std::uint32_t> Ends; // where each row's text ends in Text
        std::vector<qint64> Lines;       // each row's line number
        std::vector<qint64> Overlong;    // lines too long to be rows
        qint64 BytesRead = 0;
        enum { Cut, Parsing, Parsed } State = Cut;
        TBatch Done;
    };

    void CutAll();
    bool CutOne(TJob& Job);
    void ParseAll();
    static void Parse(TJob& Job);

    TSampleCsvReader& FReader;
    std::size_t FMostJobs;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::unique_ptr<TJob>> FJobs; // in the order of the rows
    bool FCutDone = false;
    bool FStop = false;
    std::exception_ptr FError;
    std::vector<std::thread> FThreads; // last: they start once the rest is set up
};

TRowPipe::TRowPipe(TSampleCsvReader& Reader) : FReader(Reader) {
    const unsigned Parsers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    FMostJobs = 2 * Parsers + 2;
    FThreads.emplace_back([this] { CutAll(); });
    for (unsigned I = 0; I < Parsers; ++I)
        FThreads.emplace_back([this] { ParseAll(); });
}

TRowPipe::~TRowPipe() {
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& T : FThreads)
        T.join();
}

bool TRowPipe::Next(TBatch& Batch) {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [this] {
        return (!FJobs.empty() && FJobs.front()->State == TJob::Parsed) ||
               (FJobs.empty() && FCutDone);
    });
    if (FJobs.empty()) {
        if (FError)
            std::rethrow_exception(FError);
        return false;
    }
    Batch = std::move(FJobs.front()->Done);
    FJobs.pop_front();
    FChanged.notify_all();
    Lock.unlock();
    for (qint64 Line : Batch.BadLines)
        FReader.CountBad(Line);
    return true;
}

void TRowPipe::CutAll() {
    std::exception_ptr Error;
    for (bool More = true; More;) {
        auto Job = std::make_unique<TJob>();
        try {
            More = CutOne(*Job);
        } catch (...) {
            Error = std::current_exception();
            More = false;
        }
        std::unique_lock<std::mutex> Lock(FMutex);
        FChanged.wait(Lock, [this] { return FJobs.size() < FMostJobs || FStop; });
        if (FStop)
            break;
        if (!Job->Lines.empty() || !Job->Overlong.empty())
            FJobs.push_back(std::move(Job));
        FChanged.notify_all();
    }
    std::lock_guard<std::mutex> Lock(FMutex);
    FError = Error;
    FCutDone = true;
    FChanged.notify_all();
}

// A batch's rows; false once the stream has ended.
bool TRowPipe::CutOne(TJob& Job) {
    Job.Text.reserve(BatchRows * 64);
    Job.Ends.reserve(BatchRows);
    Job.Lines.reserve(BatchRows);
    std::string_view Row;
    while (Job.Lines.size() < BatchRows) {
        const TSampleCsvReader::TRowText Kind = FReader.NextRowText(Row);
        if (Kind == TSampleCsvReader::TRowText::End) {
            Job.BytesRead = FReader.BytesRead();
            return false;
        }
        if (Kind == TSampleCsvReader::TRowText::Bad) {
            Job.Overlong.push_back(FReader.Line());
            continue;
        }
        Job.Text.append(Row);
        Job.Ends.push_back(std::uint32_t(Job.Text.size()));
        Job.Lines.push_back(FReader.Line());
    }
    Job.BytesRead = FReader.BytesRead();
    return true;
}

void TRowPipe::ParseAll() {
    std::unique_lock<std::mutex> Lock(FMutex);
    for (;;) {
        TJob* Job = nullptr;
        FChanged.wait(Lock, [&] {
            for (auto& J : FJobs)
                if (J->State == TJob::Cut) {
                    Job = J.get();
                    return true;
                }
            return FStop || FCutDone;
        });
        if (!Job)
            return;
        Job->State = TJob::Parsing;
        Lock.unlock();
        Parse(*Job);
        Lock.lock();
        Job->State = TJob::Parsed;
        FChanged.notify_all();
    }
}

void TRowPipe::Parse(TJob& Job) {
    TBatch& Done = Job.Done;
    Done.Rows.reserve(Job.Lines.size());
    std::vector<qint64> Refused;
    std::uint32_t Begin = 0;
    for (std::size_t I = 0; I < Job.Lines.size(); ++I) {
        TChargeSample S{};
        if (ParseSampleRow(std::string_view(Job.Text).substr(Begin, Job.Ends[I] - Begin), S))
            Done.Rows.push_back(S);
        else
            Refused.push_back(Job.Lines[I]);
        Begin = Job.Ends[I];
    }
    Done.BadLines.resize(Refused.size() + Job.Overlong.size());
    std::merge(Refused.begin(), Refused.end(), Job.Overlong.begin(), Job.Overlong.end(),
               Done.BadLines.begin());
    Done.BytesRead = Job.BytesRead;
}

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

// A run brought back shows its charge: each run the rule finds begins the graphs anew, and the
// Sleep rows of a cool-down, whose time restarted at 0, are no points.
void ReplaySample(const TChargeSample& S, TRunRule& Rule, TReplayChart& Voltage,
                  TReplayChart& Current, TReplayChart& Temperature) {
    if (Rule.Begins(S)) {
        Voltage.ClearGraph();
        Current.ClearGraph();
        Temperature.ClearGraph();
    }
    if (S.State == SleepState || S.Time == 0)
        return;
    Voltage.AddPoint(S.Time, S.Voltage);
    Current.AddPoint(S.Time, S.Current);
    Temperature.AddPoint(S.Time, S.Temperature);
}

} // namespace

qint64 ReadSampleBatches(TSampleCsvReader& Reader,
                         const std::function<void(const std::vector<TChargeSample>&)>& Take,
                         const std::function<void(qint64)>& Progress) {
    qint64 Rows = 0;
    qint64 Reported = 0;
    TRowPipe Pipe(Reader);
    TRowPipe::TBatch Batch;
    while (Pipe.Next(Batch)) {
        if (Batch.Rows.empty())
            continue;
        Take(Batch.Rows);
        Rows += qint64(Batch.Rows.size());
        if (Progress && Batch.BytesRead != Reported)
            Progress(Reported = Batch.BytesRead);
    }
    return Rows;
}

struct TChartReplay::TState {
    explicit TState(TMonitorCharts& Charts)
        : Charts(Charts), V(Charts.Voltage), C(Charts.Current), T(Charts.Temperature) {}
    TMonitorCharts& Charts;
    TReplayChart V, C, T;
    TRunRule Rule;
    qint64 Rows = 0;
    TChargeSample Last{};
};

TChartReplay::TChartReplay(TMonitorCharts& Charts) : FState(std::make_unique<TState>(Charts)) {
    for (TxyGraph* G : {&Charts.Voltage, &Charts.Current, &Charts.Temperature})
        G->SetPlotting(false);
}

TChartReplay::~TChartReplay() {
    TMonitorCharts& Charts = FState->Charts;
    for (TxyGraph* G : {&Charts.Voltage, &Charts.Current, &Charts.Temperature})
        G->SetPlotting(true);
}

void TChartReplay::Add(const std::vector<TChargeSample>& Batch) {
    if (Batch.empty())
        return;
    TState& St = *FState;
    for (const TChargeSample& S : Batch)
        ReplaySample(S, St.Rule, St.V, St.C, St.T);
    for (TReplayChart* G : {&St.V, &St.C, &St.T})
        G->Flush();
    St.Last = Batch.back();
    St.Rows += qint64(Batch.size());
}

qint64 TChartReplay::Rows() const {
    return FState->Rows;
}

TChargeSample TChartReplay::Last() const {
    return FState->Last;
}

qint64 TMonitorCharts::Replay(TSampleCsvReader& Reader, TChargeSample& Last,
                              const std::function<void(qint64)>& Progress) {
    TChartReplay Placed(*this);
    const qint64 Rows = ReadSampleBatches(
        Reader,
        [&](const std::vector<TChargeSample>& Batch) {
            Placed.Add(Batch);
            Last = Placed.Last();
        },
        Progress);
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
