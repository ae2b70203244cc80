// Listing the run-log folder from its index: 1,000 runs of 30,000 rows each (the files made once
// in a temporary folder, the index written as a first listing leaves it). Runs/index is the index
// read, each file's size and time checked and the entries made; Runs/window the same in a fresh
// Runs window, its rows made and sorted. Runs/summarise is one of those files read and summarised
// for comparison: what every listing would cost per run without the index.
#include "runlog/samplecsv.h"
#include "runs/runindex.h"
#include "ui/RunsForm.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int RunCount = 1000;
constexpr int RowsPerRun = 30000;

// The folder, made at the first use.
QString Folder() {
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QByteArray csv = QByteArray(SampleCsvHeader) + '\n';
        for (int i = 0; i < RowsPerRun; ++i) {
            const TChargeSample s{
                double(i), 12.0 + std::sin(i * 1e-3),  300.0 + double(i % 17), 1.5 - i * 1e-6,
                6,         i + 1 == RowsPerRun ? 1 : 0};
            AppendSampleRow(csv, s);
        }
        const QDateTime first(QDate(2026, 1, 1), QTime(6, 0));
        for (int i = 0; i < RunCount; ++i) {
            const QString name =
                "run-" + first.addSecs(i * 86400LL / 3).toString("yyyyMMdd-HHmmss") + ".csv";
            QFile f(dir->filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
                std::abort();
        }
        // The index as the first listing leaves it; the files are alike but for their names.
        std::vector<TRunEntry> entries = ListRunFiles(dir->path());
        const TRunSummary summary = SummarizeRunFile(dir->path(), entries.front().Name).Summary;
        for (TRunEntry& e : entries) {
            e.Summary = summary;
            e.Summary.Start = RunStartFromFileName(e.Name);
        }
        if (!WriteRunIndex(QDir(dir->path()).filePath(RunIndexFileName), entries).isEmpty())
            std::abort();
    }
    return dir->path();
}

void IndexListing(benchmark::State& state) {
    const QString folder = Folder();
    for (auto _ : state) {
        TRunIndex index;
        index.SetFolder(folder);
        index.Refresh();
        if (index.Pending() != 0 || index.Entries().size() != RunCount)
            state.SkipWithError("the listing read files");
        benchmark::DoNotOptimize(index.Entries().size());
    }
    state.counters["runs"] = RunCount;
}
BENCHMARK(IndexListing)->Name("Runs/index")->Unit(benchmark::kMillisecond);

void WindowListing(benchmark::State& state) {
    const QString folder = Folder();
    for (auto _ : state) {
        TfrmRuns window;
        window.SetFolder(folder);
        if (window.Index->Pending() != 0 || window.RowCount() != RunCount)
            state.SkipWithError("the listing read files");
        benchmark::DoNotOptimize(window.CellText(0, 0));
    }
}
BENCHMARK(WindowListing)->Name("Runs/window")->Unit(benchmark::kMillisecond);

void SummariseOne(benchmark::State& state) {
    const QString folder = Folder();
    const QString name = ListRunFiles(folder).front().Name;
    for (auto _ : state)
        benchmark::DoNotOptimize(SummarizeRunFile(folder, name).Summary.Duration);
}
BENCHMARK(SummariseOne)->Name("Runs/summarise")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
