// Saving and loading three graphs of a million points each, against copying the same bytes
// through the same kind of device without parsing them; loading a file whose points stand in
// descending x, as a foreign program may write them; and opening a file of three graphs of ten
// million points each from the disk as Open Graphs Data does, against reading its bytes.
#include "graphfile/graphfiles.h"
#include "graphfile/graphrecord.h"
#include "graphfile/xywriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Graphs {
    TxyGraph current, voltage, temperature;
    TGraphSet set() { return {&current, &voltage, &temperature}; }
};

std::unique_ptr<Graphs> filled(int points) {
    auto g = std::make_unique<Graphs>();
    TxyGraph* all[] = {&g->current, &g->voltage, &g->temperature};
    for (TxyGraph* graph : all) {
        graph->SetPlotting(false);
        TSeries& s = graph->GetSeries(1);
        for (int i = 0; i < points; ++i)
            s.InsertPoint(i * 0.5, 12.0 + std::sin(i * 1e-3));
    }
    return g;
}

QByteArray savedBytes(Graphs& g) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveGraphs(&buffer, g.set());
    return buffer.data();
}

// A point block: the count, two entries a point, real points.
QByteArray pointBlock(const std::vector<TPoint>& points) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TxyWriter w(&buffer, 1 << 16);
    w.WriteIntegerField(1, int32_t(points.size()));
    w.WriteIntegerField(2, 2);
    w.WriteString(QStringLiteral("D"));
    for (const TPoint& p : points) {
        w.WriteReal(p.x);
        w.WriteReal(p.y);
    }
    w.Release();
    return buffer.data();
}

// Three records of one series each, the points of Fixture's graphs in descending x: a record
// saved without points, its empty point block replaced by the full one.
QByteArray descendingFile(int points) {
    std::vector<TPoint> descending;
    for (int i = points - 1; i >= 0; --i)
        descending.push_back({i * 0.5, 12.0 + std::sin(i * 1e-3)});
    TxyGraph graph;
    graph.GetSeries(1);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveGraphToStream(graph, &buffer, false);
    QByteArray record = buffer.data();
    record.chop(pointBlock({}).size() + 4); // the empty block and the trailer
    record += pointBlock(descending) + QByteArray(4, '\0');
    return record + record + record;
}

// The graphs and their file, made once for every benchmark of one size.
struct Fixture {
    int points = -1;
    std::unique_ptr<Graphs> graphs;
    QByteArray file;
    static Fixture& of(int points) {
        static Fixture f;
        if (f.points != points) {
            f.points = points;
            f.graphs = filled(points);
            f.file = savedBytes(*f.graphs);
        }
        return f;
    }
};

void Save(benchmark::State& state) {
    Fixture& f = Fixture::of(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        SaveGraphs(&buffer, f.graphs->set());
        benchmark::DoNotOptimize(buffer.data().size());
    }
    state.SetBytesProcessed(state.iterations() * f.file.size());
}

void Load(benchmark::State& state) {
    Fixture& f = Fixture::of(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(f.file);
        buffer.open(QIODevice::ReadOnly);
        Graphs g;
        LoadGraphs(&buffer, g.set());
        benchmark::DoNotOptimize(g.temperature.SeriesAt(0).PointCount());
    }
    state.SetBytesProcessed(state.iterations() * f.file.size());
}

void LoadDescending(benchmark::State& state) {
    const QByteArray file = descendingFile(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        Graphs g;
        LoadGraphs(&buffer, g.set());
        benchmark::DoNotOptimize(g.temperature.SeriesAt(0).PointCount());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

void Copy(benchmark::State& state) {
    Fixture& f = Fixture::of(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        buffer.write(f.file);
        buffer.seek(0);
        const QByteArray back = buffer.readAll();
        benchmark::DoNotOptimize(back.size());
    }
    state.SetBytesProcessed(state.iterations() * f.file.size());
}

// The file of three graphs of that many points each, saved once into the temporary folder.
struct DiskFile {
    int points = -1;
    std::unique_ptr<QTemporaryFile> file;
    static DiskFile& of(int points) {
        static DiskFile f;
        if (f.points != points) {
            f.points = points;
            f.file = std::make_unique<QTemporaryFile>();
            f.file->open();
            SaveGraphs(f.file->fileName(), filled(points)->set());
        }
        return f;
    }
};

// Open Graphs Data: into fresh graphs that replace the shown ones.
void OpenFile(benchmark::State& state) {
    DiskFile& f = DiskFile::of(int(state.range(0)));
    for (auto _ : state) {
        Graphs shown;
        QFile file(f.file->fileName());
        file.open(QIODevice::ReadOnly);
        LoadGraphsSafely(&file, shown.set());
        benchmark::DoNotOptimize(shown.temperature.SeriesAt(0).PointCount());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.file->fileName()).size());
}

// The bytes of the same file, read through the same kind of device and not kept.
void ReadFile(benchmark::State& state) {
    DiskFile& f = DiskFile::of(int(state.range(0)));
    std::vector<char> block(1 << 16);
    for (auto _ : state) {
        QFile file(f.file->fileName());
        file.open(QIODevice::ReadOnly);
        qint64 total = 0;
        for (qint64 got; (got = file.read(block.data(), qint64(block.size()))) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.file->fileName()).size());
}

} // namespace

BENCHMARK(Save)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDescending)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Arg(1000000)->Unit(benchmark::kMillisecond);
// One after the other, so that the ratio of the two is taken in the same run.
BENCHMARK(ReadFile)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenFile)->Arg(10000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
