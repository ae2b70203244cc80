// Cost of the chart model's hot paths: appending at the largest x (the live curve), placing an
// out-of-order point, and summarising the points of one pixel column for drawing.
#include "chart/xygraph.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Appends N points with Plotting off, as a file load or a display tick does.
void Append(benchmark::State& state) {
    const auto n = int(state.range(0));
    for (auto _ : state) {
        TxyGraph graph;
        graph.SetPlotting(false);
        TSeries& s = graph.GetSeries(1);
        s.SetPointLimit(0);
        for (int i = 0; i < n; ++i)
            s.InsertPoint(i * 0.5, (i * 37) % 101);
        benchmark::DoNotOptimize(s.PointCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Append)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same with a sampler's jitter on x (steps of 0.8 to 1.2 s) and noise on y, as the peer
// benchmark loads: the steps fall in several buckets of the histogram.
void AppendJittered(benchmark::State& state) {
    const auto n = std::size_t(state.range(0));
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    std::vector<TPoint> points(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = {double(i) + jitter(rng), 1.2 + jitter(rng) / 50};
    for (auto _ : state) {
        TxyGraph graph;
        graph.SetPlotting(false);
        TSeries& s = graph.GetSeries(1);
        s.SetPointLimit(0);
        for (const TPoint& p : points)
            s.InsertPoint(p.x, p.y);
        graph.SetPlotting(true);
        benchmark::DoNotOptimize(s.PointCount());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}
BENCHMARK(AppendJittered)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One append on a series of N points with Plotting on: the point, the redraw's axis fitting.
void AppendPlotting(benchmark::State& state) {
    TxyGraph graph;
    graph.SetPlotting(false);
    TSeries& s = graph.GetSeries(1);
    s.SetPointLimit(0);
    double x = 0;
    for (; x < double(state.range(0)); x += 1)
        s.InsertPoint(x, x);
    graph.XAxis.SetAutoSizing(true);
    graph.YAxis.SetAutoSizing(true);
    graph.SetPlotting(true);
    for (auto _ : state)
        s.InsertPoint(x += 1, 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AppendPlotting)->Arg(1000)->Arg(1000000);

// One point placed at a random x inside a series of N points, followed by one column query
// (which brings the index up to date again).
void InsertOutOfOrder(benchmark::State& state) {
    TxyGraph graph;
    graph.SetPlotting(false);
    TSeries& s = graph.GetSeries(1);
    s.SetPointLimit(0);
    const auto n = double(state.range(0));
    for (double x = 0; x < n; x += 1)
        s.InsertPoint(x, x);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> at(0, n);
    for (auto _ : state) {
        s.InsertPoint(at(rng), 1);
        benchmark::DoNotOptimize(s.Data().Summarize(0, 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(InsertOutOfOrder)->Arg(1000)->Arg(100000)->Arg(1000000);

// One pixel column of a 1000-column plot over a series of N points: the cost should not grow
// with N.
void ColumnQuery(benchmark::State& state) {
    TxyGraph graph;
    graph.SetPlotting(false);
    TSeries& s = graph.GetSeries(1);
    s.SetPointLimit(0);
    const auto n = double(state.range(0));
    std::mt19937_64 rng(2);
    std::normal_distribution<double> noise(0, 1);
    for (double x = 0; x < n; x += 1)
        s.InsertPoint(x, noise(rng));
    s.Data().Summarize(0, 1); // index built once, outside the loop
    const double width = n / 1000;
    int column = 0;
    for (auto _ : state) {
        const double x0 = column * width;
        benchmark::DoNotOptimize(s.Data().Summarize(x0, x0 + width));
        column = (column + 1) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ColumnQuery)->Arg(10000)->Arg(1000000)->Arg(10000000);

} // namespace

BENCHMARK_MAIN();
