// Export against import of the same run of 10^6 samples, side by side: chargetool import (the run
// into a graph data file), chargetool convert --to wide and --to bdf (the run read and written
// whole to a file), and Export Graph Data as CSV of the imported file (chargetool export: the
// file loaded, its points written). Each export's x_import is its time over the import's, taken
// in the same run (the best of three each).
#include "graphfile/pointcsv.h"
#include "runexport/runexport.h"
#include "runlog/replay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int Rows = 1000000;

struct Files {
    QTemporaryDir dir;
    QString csv = dir.filePath("run-20261214-060000.csv");
    QString dat = dir.filePath("run.dat");
    QString out = dir.filePath("out.dat");
    QString exported = dir.filePath("out.csv");
    double importSeconds = 0;
    Files() {
        QByteArray text = QByteArray(SampleCsvHeader) + '\n';
        for (long i = 1; i <= Rows; ++i)
            AppendSampleRow(text, {i * 0.5, 12.0 + std::sin(i * 1e-3), 300.0 + double(i % 17),
                                   1.5 - i * 1e-7, 6, 0});
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        ImportRun(csv, dat);
        importSeconds = Best([&] { ImportRun(csv, out); });
    }
    static double Best(const std::function<void()>& work) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            work();
            best = std::min(best, t.nsecsElapsed() / 1e9);
        }
        return best;
    }
};

Files& files() {
    static Files f;
    return f;
}

void Measure(benchmark::State& state, const std::function<void()>& work) {
    Files& f = files();
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    state.counters["x_import"] = best / f.importSeconds;
}

void Import(benchmark::State& state) {
    Files& f = files();
    Measure(state, [&] { ImportRun(f.csv, f.out); });
}
BENCHMARK(Import)->Name("Run/import")->Unit(benchmark::kMillisecond)->Iterations(3);

void Wide(benchmark::State& state) {
    Files& f = files();
    Measure(state, [&] {
        ExportRun(ReadRun({f.csv}, "Charger 1"), TExportFormat::Wide, {}, {}, {}, f.exported);
    });
}
BENCHMARK(Wide)->Name("Run/convert-wide")->Unit(benchmark::kMillisecond)->Iterations(3);

void Bdf(benchmark::State& state) {
    Files& f = files();
    Measure(state, [&] {
        ExportRun(ReadRun({f.csv}, "Charger 1"), TExportFormat::Bdf, {}, {}, {}, f.exported);
    });
}
BENCHMARK(Bdf)->Name("Run/convert-bdf")->Unit(benchmark::kMillisecond)->Iterations(3);

void Points(benchmark::State& state) {
    Files& f = files();
    Measure(state, [&] {
        TxyGraph graphs[3];
        LoadGraphs(f.dat, {&graphs[0], &graphs[1], &graphs[2]});
        QFile out(f.exported);
        out.open(QIODevice::WriteOnly);
        WritePointsCsv(out, {&graphs[0], &graphs[1], &graphs[2]});
    });
}
BENCHMARK(Points)->Name("Run/export-points")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
