// What the run log adds to a display cycle of 100 samples (Cycle/plot against Cycle/runlog:
// the cycle's plotting into the three graphs, and the run log's rows, its check that the file is
// still its own, and one write; Cycle/runlog-check is that check alone), and
// chargetool import of 10^6 rows against chargetool export of the file it makes (the same
// library calls the verbs make; export writes its CSV to a file as to a redirected stdout).
#include "graphfile/pointcsv.h"
#include "platform/ownfile.h"
#include "runlog/replay.h"
#include "runlog/runlog.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int CycleSamples = 100;
constexpr int ImportRows = 1000000;

TChargeSample Sample(long i) {
    return {i * 0.5, 12.0 + std::sin(i * 1e-3), 300.0 + double(i % 17), 1.5 - i * 1e-7, 6, 0};
}

std::vector<TChargeSample> Cycle(long& next) {
    std::vector<TChargeSample> samples;
    for (int i = 0; i < CycleSamples; ++i)
        samples.push_back(Sample(++next));
    return samples;
}

void CyclePlot(benchmark::State& state) {
    TMonitorCharts charts;
    TLiveChart v(charts.Voltage), c(charts.Current), t(charts.Temperature);
    long next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TChargeSample> samples = Cycle(next);
        state.ResumeTiming();
        for (TxyGraph* g : {&charts.Voltage, &charts.Current, &charts.Temperature})
            g->SetPlotting(false);
        for (const TChargeSample& s : samples)
            PlotSample(s, v, c, t);
        for (TxyGraph* g : {&charts.Voltage, &charts.Current, &charts.Temperature})
            g->SetPlotting(true);
    }
}
BENCHMARK(CyclePlot)->Name("Cycle/plot");

void CycleRunLog(benchmark::State& state) {
    QTemporaryDir dir;
    TRunLog log([](uint8_t, const QString&) {});
    log.SetFolder(dir.path());
    long next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TChargeSample> samples = Cycle(next);
        state.ResumeTiming();
        log.Append(samples);
    }
}
BENCHMARK(CycleRunLog)->Name("Cycle/runlog");

// The check the run log makes at every cycle that its file is still its own, alone.
void CycleOwnFileCheck(benchmark::State& state) {
    QTemporaryDir dir;
    QFile file(dir.filePath("run.csv"));
    file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const qint64 size = file.write(QByteArray(4096, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(StillOwnFile(file, size));
}
BENCHMARK(CycleOwnFileCheck)->Name("Cycle/runlog-check");

struct ImportFiles {
    QTemporaryDir dir;
    QString csv = dir.filePath("run.csv");
    QString dat = dir.filePath("run.dat");
    QString out = dir.filePath("out.dat");
    QString exported = dir.filePath("points.csv");
    ImportFiles() {
        QByteArray text = QByteArray(SampleCsvHeader) + '\n';
        for (long i = 1; i <= ImportRows; ++i)
            AppendSampleRow(text, Sample(i));
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        ImportRun(csv, dat);
    }
};

ImportFiles& Files() {
    static ImportFiles files;
    return files;
}

void Import(benchmark::State& state) {
    ImportFiles& files = Files();
    for (auto _ : state)
        ImportRun(files.csv, files.out);
}
BENCHMARK(Import)->Name("Run/import")->Unit(benchmark::kMillisecond)->Iterations(3);

// Open Run Log of the same file: its rows into fresh charts.
void Open(benchmark::State& state) {
    ImportFiles& files = Files();
    for (auto _ : state) {
        QFile in(files.csv);
        in.open(QIODevice::ReadOnly);
        TSampleCsvReader reader(in);
        TMonitorCharts charts;
        TChargeSample last{};
        benchmark::DoNotOptimize(charts.Replay(reader, last));
    }
}
BENCHMARK(Open)->Name("Run/open")->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file's rows, cut into lines only, and cut and parsed on this thread: what the replay's
// cutter and parsers share out.
void Cut(benchmark::State& state) {
    ImportFiles& files = Files();
    for (auto _ : state) {
        QFile in(files.csv);
        in.open(QIODevice::ReadOnly);
        TSampleCsvReader reader(in);
        std::string_view row;
        long rows = 0;
        while (reader.NextRowText(row) != TSampleCsvReader::TRowText::End)
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(Cut)->Name("Run/cut")->Unit(benchmark::kMillisecond)->Iterations(3);

void Parse(benchmark::State& state) {
    ImportFiles& files = Files();
    for (auto _ : state) {
        QFile in(files.csv);
        in.open(QIODevice::ReadOnly);
        TSampleCsvReader reader(in);
        TChargeSample s{};
        long rows = 0;
        while (reader.Next(s))
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(Parse)->Name("Run/parse")->Unit(benchmark::kMillisecond)->Iterations(3);

void Export(benchmark::State& state) {
    ImportFiles& files = Files();
    for (auto _ : state) {
        TxyGraph graphs[3];
        LoadGraphs(files.dat, {&graphs[0], &graphs[1], &graphs[2]});
        QFile out(files.exported);
        out.open(QIODevice::WriteOnly);
        WritePointsCsv(out, {&graphs[0], &graphs[1], &graphs[2]});
    }
}
BENCHMARK(Export)->Name("Run/export")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
