#include "runlog/replay.h"

#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <stdexcept>
#include <utility>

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

qint64 TMonitorCharts::Replay(TSampleCsvReader& Reader, TChargeSample& Last,
                              const std::function<void(qint64)>& Progress) {
    for (TxyGraph* G : {&Voltage, &Current, &Temperature})
        G->SetPlotting(false);
    TLiveChart V(Voltage), C(Current), T(Temperature);
    qint64 Rows = 0;
    qint64 Reported = 0;
    TChargeSample S{};
    while (Reader.Next(S)) {
        PlotSample(S, V, C, T);
        Last = S;
        ++Rows;
        if (Progress && Reader.BytesRead() != Reported)
            Progress(Reported = Reader.BytesRead());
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
