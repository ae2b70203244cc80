// chargetool summary of 10^6 rows against chargetool import of the same file (Run/summary
// against Run/import: the library calls each verb makes; summary writes its row to a file as to
// a redirected stdout), and what the live summary costs a display cycle (Add of the cycle's 100
// samples and one Summary()) with 10^3 and with 10^7 samples already in the run: Live/1000
// against Live/10000000.
#include "platform/regularfile.h"
#include "runlog/replay.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int CycleSamples = 100;
constexpr int FileRows = 1000000;

// Half-second steps with a millisecond of jitter, as a live link's are, and a gap of a minute
// every 10^5 samples.
TChargeSample Sample(long i) {
    const double jitter = double(int64_t((uint64_t(i) * 2654435761u) % 2001) - 1000) * 1e-6;
    const double time = i * 0.5 + jitter + double(i / 100000) * 60;
    return {time,           12.0 + std::sin(i * 1e-3), 300.0 + double(i % 17),
            1.5 - i * 1e-7, i % 1000 < 900 ? 6 : 3,    0};
}

struct RunFile {
    QTemporaryDir dir;
    QString csv = dir.filePath("run.csv");
    QString dat = dir.filePath("run.dat");
    QString rows = dir.filePath("summary.csv");
    RunFile() {
        QByteArray text = QByteArray(SampleCsvHeader) + '\n';
        for (long i = 1; i <= FileRows; ++i)
            AppendSampleRow(text, Sample(i));
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

RunFile& File() {
    static RunFile file;
    return file;
}

void Import(benchmark::State& state) {
    RunFile& file = File();
    for (auto _ : state)
        ImportRun(file.csv, file.dat);
}
BENCHMARK(Import)->Name("Run/import")->Unit(benchmark::kMillisecond)->Iterations(3);

void Summary(benchmark::State& state) {
    RunFile& file = File();
    for (auto _ : state) {
        QFile in(file.csv);
        QString reason;
        OpenRegularFile(in, reason);
        TSampleCsvReader reader(in);
        const std::vector<TRunSummary> runs =
            SummarizeRuns([&](TChargeSample& s) { return reader.Next(s); });
        QFile out(file.rows);
        out.open(QIODevice::WriteOnly);
        out.write(SummaryCsvHeader);
        const QString charger = RunFileCharger(file.csv, FirstChargerDefaultName);
        for (std::size_t i = 0; i < runs.size(); ++i)
            out.write(SummaryCsvRow(file.csv, int(i + 1), runs[i], charger));
        benchmark::DoNotOptimize(runs.front().ChargeIn);
    }
}
BENCHMARK(Summary)->Name("Run/summary")->Unit(benchmark::kMillisecond)->Iterations(3);

void Live(benchmark::State& state) {
    TRunSummer summer;
    summer.SetRunning(true);
    long next = 0;
    while (next < state.range(0))
        summer.Add(Sample(++next));
    std::vector<TChargeSample> cycle(CycleSamples);
    for (auto _ : state) {
        state.PauseTiming();
        for (TChargeSample& s : cycle)
            s = Sample(++next);
        state.ResumeTiming();
        for (const TChargeSample& s : cycle)
            summer.Add(s);
        const TRunSummary summary = summer.Summary();
        benchmark::DoNotOptimize(summary.ChargeIn);
    }
}
BENCHMARK(Live)->Name("Live")->Arg(1000)->Arg(10000000)->Iterations(20000)->Unit(
    benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
