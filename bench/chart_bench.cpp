// Paint/N: one redraw of a graph with N points into a 1000 x 600 image.
// GapPaint/N: the same with a 60 s gap every 10^5 points, each drawn as a break in the line.
// ZoomPaint/N: the same redraw zoomed to the middle 1% of the run.
// Hover/N: one move of the mouse over a graph window of N points: the readout found and drawn.
// Tick/N: one display tick of the main window with three graphs of N points each.
#include "app/MainForm.h"
#include "chart/view/view.h"
#include "chart/view/viewpaint.h"
#include "chart/xygraph.h"
#include "link/commun.h"
#include "link/ctypes.h"
#include "platform/registry.h"
#include "ui/GraphForm.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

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

// Live-like data: one sample a second, a slow charge curve with noise; with GapEvery, the
// line is lost for 60 s after every GapEvery samples.
void AddSamples(TSeries& S, long From, long Count, std::mt19937& Rng, long GapEvery = 0) {
    std::normal_distribution<double> noise(0.0, 0.002);
    for (long t = From; t < From + Count; ++t)
        S.InsertPoint(double(t) + (GapEvery > 0 ? 60.0 * double(t / GapEvery) : 0.0),
                      1.2 + 0.25 * (1 - std::exp(-t / 3.6e5)) + noise(Rng));
}

struct TBuilt {
    std::unique_ptr<TxyGraph> Graph;
    double BytesPerPoint = 0.0;
};

TxyGraph& GraphOf(long N, double* BytesPerPoint, long GapEvery = 0) {
    static std::map<std::pair<long, long>, TBuilt> built;
    TBuilt& b = built[{N, GapEvery}];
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
        AddSamples(s, 0, N, rng, GapEvery);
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

// The first paint of a graph after its points are loaded (its empty frame painted before, as a
// window shows it): to be compared with Paint/N, a redraw, in the same run.
void FirstPaint(benchmark::State& State) {
    const long n = long(State.range(0));
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.002);
    std::vector<TPoint> points(std::size_t(n), TPoint{});
    for (long t = 0; t < n; ++t)
        points[std::size_t(t)] = {double(t), 1.2 + 0.25 * (1 - std::exp(-t / 3.6e5)) + noise(rng)};
    QImage image(Canvas, QImage::Format_RGB32);
    for (auto _ : State) {
        State.PauseTiming();
        auto g = std::make_unique<TxyGraph>();
        g->XAxis.SetAutoSizing(true);
        g->YAxis.SetAutoSizing(true);
        g->XAxis.SetAutoStepping(true);
        g->YAxis.SetAutoStepping(true);
        TSeries& s = g->GetSeries(1);
        s.SetShowPoints(false);
        s.SetPointLimit(0);
        {
            QPainter painter(&image);
            PaintGraph(*g, painter, Canvas);
        }
        g->SetPlotting(false);
        for (const TPoint& p : points)
            s.InsertPoint(p.x, p.y);
        g->SetPlotting(true);
        State.ResumeTiming();
        {
            QPainter painter(&image);
            PaintGraph(*g, painter, Canvas);
        }
        State.PauseTiming();
        g.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(FirstPaint)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void GapPaint(benchmark::State& State) {
    double perPoint = 0.0;
    TxyGraph& g = GraphOf(long(State.range(0)), &perPoint, 100000);
    QImage image(Canvas, QImage::Format_RGB32);
    for (auto _ : State) {
        QPainter painter(&image);
        PaintGraph(g, painter, Canvas);
    }
    State.counters["bytes_per_point"] = perPoint;
}
BENCHMARK(GapPaint)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void ZoomPaint(benchmark::State& State) {
    const long n = long(State.range(0));
    double perPoint = 0.0;
    TxyGraph& g = GraphOf(n, &perPoint);
    TViewZoom zoom;
    zoom.XZoomed = true;
    zoom.X = {0.495 * double(n), 0.505 * double(n)};
    QImage image(Canvas, QImage::Format_RGB32);
    for (auto _ : State) {
        QPainter painter(&image);
        PaintGraph(g, painter, Canvas, &zoom);
    }
}
BENCHMARK(ZoomPaint)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The mouse moves between two places over the whole run; each move repaints what the readout
// covered and covers.
void Hover(benchmark::State& State) {
    double perPoint = 0.0;
    TxyGraph& g = GraphOf(long(State.range(0)), &perPoint);
    TxyGraphView view(g);
    view.resize(Canvas);
    view.show();
    QApplication::processEvents();
    view.repaint();
    const long rendersBefore = view.RenderCount();
    const QRect plot = view.Layout().Plot;
    const QPoint places[2] = {plot.center() - QPoint(plot.width() / 5, 0),
                              plot.center() + QPoint(plot.width() / 5, 0)};
    int i = 0;
    for (auto _ : State) {
        const QPointF at = places[i++ % 2];
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QApplication::processEvents();
    }
    State.counters["renders"] = double(view.RenderCount() - rendersBefore);
    State.counters["readout_rows"] = double(view.Readout().Rows.size());
}
BENCHMARK(Hover)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// The real main window: its three graph windows, tiled, get N points each; every iteration
// puts ten samples into the link's queue, runs one display tick and the three paints it asks.
void Tick(benchmark::State& State) {
    const long n = long(State.range(0));
    QTemporaryDir dir;
    SetRegistryFile(dir.filePath("registry.reg"));
    TfrmMain main;
    main.ShowError = [](const QString&, const QString&) {};
    main.resize(2040, 1300); // graph windows of about 1000 x 600
    main.show();
    QApplication::processEvents(); // the windows get mapped and can paint
    TfrmGraph* const graphs[] = {main.CurrentGraph, main.VoltageGraph, main.TemperatureGraph};
    std::mt19937 rng(2);
    for (TfrmGraph* g : graphs) {
        g->SetPlotting(false);
        g->graph->GetSeries(1).SetPointLimit(0);
        AddSamples(g->graph->GetSeries(1), 1, n, rng);
        g->SetPlotting(true);
        g->View->repaint();
    }
    std::normal_distribution<double> noise(0.0, 0.01);
    long t = n + 1;
    const long paintsBefore = main.CurrentGraph->View->PaintCount();
    for (auto _ : State) {
        for (int i = 0; i < 10; ++i, ++t) {
            TChargeSample s{double(t), 1.4 + noise(rng), 300.0 + noise(rng), 0.5 + noise(rng), 2,
                            0};
            main.Communicator->Samples.Put(&s);
        }
        main.RefreshDisplay();
        for (TfrmGraph* g : graphs)
            g->View->repaint();
    }
    State.counters["graph_width"] = main.CurrentGraph->View->width();
    State.counters["graph_height"] = main.CurrentGraph->View->height();
    State.counters["paints_per_tick"] =
        double(main.CurrentGraph->View->PaintCount() - paintsBefore) / double(State.iterations());
    main.hide();
    SetRegistryFile(QString());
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
