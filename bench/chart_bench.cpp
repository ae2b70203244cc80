// Paint/N: one redraw of a graph with N points into a 1000 x 600 image.
// Tick/N: one display tick on three graph windows of N points each: plotting off, ten new
// samples, plotting on, and the three paints that follow.
#include "chart/view.h"
#include "chart/viewpaint.h"
#include "chart/xygraph.h"
#include "ui/GraphForm.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

const QSize Canvas(1000, 600);

// Resident memory of the process in bytes.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * 4096.0;
}

// Live-like data: one sample a second, a slow charge curve with noise.
void AddSamples(TSeries& S, long From, long Count, std::mt19937& Rng) {
    std::normal_distribution<double> noise(0.0, 0.002);
    for (long t = From; t < From + Count; ++t)
        S.InsertPoint(double(t), 1.2 + 0.25 * (1 - std::exp(-t / 3.6e5)) + noise(Rng));
}

struct TBuilt {
    std::unique_ptr<TxyGraph> Graph;
    double BytesPerPoint = 0.0;
};

TxyGraph& GraphOf(long N, double* BytesPerPoint) {
    static std::map<long, TBuilt> built;
    TBuilt& b = built[N];
    if (!b.Graph) {
        double before = ResidentBytes();
        b.Graph = std::make_unique<TxyGraph>();
        b.Graph->SetPlotting(false);
        b.Graph->XAxis.SetAutoSizing(true);
        b.Graph->YAxis.SetAutoSizing(true);
        b.Graph->XAxis.SetAutoStepping(true);
        b.Graph->YAxis.SetAutoStepping(true);
        std::mt19937 rng(1);
        TSeries& s = b.Graph->GetSeries(1);
        s.SetShowPoints(false);
        AddSamples(s, 0, N, rng);
        b.Graph->SetPlotting(true);
        QImage warm(Canvas, QImage::Format_RGB32);
        QPainter p(&warm);
        PaintGraph(*b.Graph, p, Canvas); // builds the min/max index once
        b.BytesPerPoint = (ResidentBytes() - before) / double(N);
    }
    *BytesPerPoint = b.BytesPerPoint;
    return *b.Graph;
}

void Paint(benchmark::State& State) {
    double perPoint = 0.0;
    TxyGraph& g = GraphOf(long(State.range(0)), &perPoint);
    QImage image(Canvas, QImage::Format_RGB32);
    for (auto _ : State) {
        QPainter painter(&image);
        PaintGraph(g, painter, Canvas);
    }
    State.counters["bytes_per_point"] = perPoint;
}
BENCHMARK(Paint)->Arg(1000)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(
    benchmark::kMillisecond);

void Tick(benchmark::State& State) {
    const long n = long(State.range(0));
    std::mt19937 rng(2);
    std::unique_ptr<TfrmGraph> forms[3];
    for (auto& f : forms) {
        f = std::make_unique<TfrmGraph>();
        f->resize(Canvas);
        f->SetPlotting(false);
        f->graph->GetSeries(1).SetPointLimit(0);
        AddSamples(f->graph->GetSeries(1), 1, n, rng);
        f->SetPlotting(true);
    }
    QImage image(Canvas, QImage::Format_RGB32);
    for (auto& f : forms)
        f->View->render(&image);
    long t = n + 1;
    for (auto _ : State) {
        for (auto& f : forms)
            f->SetPlotting(false);
        for (int i = 0; i < 10; ++i, ++t)
            for (auto& f : forms)
                AddSamples(f->graph->GetSeries(1), t, 1, rng);
        for (auto& f : forms)
            f->SetPlotting(true);
        for (auto& f : forms)
            f->View->render(&image); // the paint that the tick's redraw asks for
    }
}
BENCHMARK(Tick)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
