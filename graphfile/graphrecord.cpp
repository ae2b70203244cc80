#include "graphfile/graphrecord.h"

#include "graphfile/graphfields.h"
#include "graphfile/pointblock.h"
#include "graphfile/progressdevice.h"
#include "graphfile/xyerror.h"
#include "graphfile/xyreader.h"
#include "graphfile/xywriter.h"

#include <QtEndian>

#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr int SettingsBuffer = 4096;
constexpr int MarkBuffer = 200;
// The series block carries the points: a larger buffer means fewer device calls, same bytes.
constexpr int SeriesBuffer = 1 << 16;
const char Magic[] = "xygg03.01";

template <class G> void writeFields(TxyWriter& w, const TFieldTable<G>& fields, const G& group) {
    for (const TGraphField<G>& f : fields) {
        if (!f.Written)
            continue;
        const TFieldValue v = f.Get(group);
        switch (f.Kind) {
        case xyKind::Boolean:
            w.WriteBooleanField(f.Tag, std::get<bool>(v));
            break;
        case xyKind::Integer:
            w.WriteIntegerField(f.Tag, std::get<int32_t>(v));
            break;
        case xyKind::Real:
            w.WriteRealField(f.Tag, std::get<double>(v));
            break;
        case xyKind::String:
            w.WriteStringField(f.Tag, std::get<QString>(v));
            break;
        case xyKind::Font:
            w.WriteFontField(f.Tag, std::get<TFont>(v));
            break;
        }
    }
    w.WriteEndOfSection();
}

template <class G>
void writeSection(TxyWriter& w, const char* name, const TFieldTable<G>& fields, const G& group) {
    w.WriteStringField(SectionTag, QString::fromLatin1(name));
    writeFields(w, fields, group);
}

// The field's own read operation, whatever the letter says; the letter steers the conversion.
template <class G> void readField(TxyReader& r, const TGraphField<G>& f, G& group) {
    switch (f.Kind) {
    case xyKind::Boolean:
        f.Set(group, r.ReadValueAsBoolean());
        break;
    case xyKind::Integer:
        f.Set(group, r.ReadValueAsInteger());
        break;
    case xyKind::Real:
        f.Set(group, r.ReadValueAsReal());
        break;
    case xyKind::String:
        if (std::optional<QString> text = r.ReadValueAsString())
            f.Set(group, *text);
        break;
    case xyKind::Font: {
        TFont font = std::get<TFont>(f.Get(group));
        r.ReadFontValue(font);
        f.Set(group, font);
        break;
    }
    }
}

template <class G> void readSection(TxyReader& r, const TFieldTable<G>& fields, G& group) {
    for (int tag = r.ReadTag(); tag != 0; tag = r.ReadTag()) {
        auto f = std::find_if(fields.begin(), fields.end(),
                              [tag](const TGraphField<G>& f) { return f.Tag == tag; });
        if (f == fields.end())
            r.SkipValue();
        else
            readField(r, *f, group);
    }
}

// "I" and an Integer, or any other String and the count as decimal text.
int32_t readCount(TxyReader& r) {
    if (r.ReadString() == QLatin1String("I"))
        return r.ReadInteger();
    return xyStrToInt(r.ReadString());
}

void writeTrailer(QIODevice* stream) {
    const char zero[4] = {0, 0, 0, 0};
    if (stream->write(zero, 4) != 4)
        throw EGraphFileError("Stream write error");
}

// The trailer's count of extension bytes: never a seek beyond the data or backwards.
void skipTrailer(QIODevice* stream) {
    char b[4];
    if (stream->read(b, 4) != 4)
        throw EGraphFileError("Stream read error");
    const int32_t n = qFromLittleEndian<qint32>(b);
    if (n < 0 || n > stream->size() - stream->pos())
        throw EGraphFileError("Stream read error");
    stream->seek(stream->pos() + n);
}

class PlottingSuspended {
public:
    explicit PlottingSuspended(TxyGraph& graph) : graph(graph), was(graph.Plotting()) {
        graph.SetPlotting(false);
    }
    ~PlottingSuspended() { graph.SetPlotting(was); }
    PlottingSuspended(const PlottingSuspended&) = delete;
    PlottingSuspended& operator=(const PlottingSuspended&) = delete;

private:
    TxyGraph& graph;
    bool was;
};

void writeSeries(TxyWriter& w, const TSeries& series, bool includePoints) {
    writeSection(w, "Series", SeriesFields(), series);
    writeFields(w, DataFields(), series);
    const int count = includePoints ? series.PointCount() : 0;
    w.WriteIntegerField(1, count);
    w.WriteIntegerField(2, 2);
    w.WriteString(QStringLiteral("D"));
    for (int i = 0; i < count; ++i) {
        const TPoint& p = series.Point(i);
        w.WriteReal(p.x);
        w.WriteReal(p.y);
    }
}

// The point block's points, as they come: whole runs of Extended pairs at once, any other
// form one point at a time. A failing read leaves the points read before it.
void readPoints(TxyReader& r, int32_t count, TPointPlacer& placer) {
    constexpr std::size_t Run = 1 << 14;
    for (int32_t left = count; left > 0;) { // the data, not the count, bounds this loop
        std::size_t n = 0;
        const char* bytes = r.TakeExtendedPoints(std::min<std::size_t>(std::size_t(left), Run), n);
        if (n > 0) {
            placer.AddExtended(bytes, n);
            left -= int32_t(n);
            continue;
        }
        double x, y;
        r.ReadPoint(x, y);
        placer.Add(x, y);
        --left;
    }
}

void readPointsInto(TxyReader& r, int32_t count, TPointPlacer& placer) {
    try {
        readPoints(r, count, placer);
    } catch (...) {
        placer.Finish();
        throw;
    }
    placer.Finish();
}

// A big block goes to a job of its own, unless a notification would come from its thread.
bool mayGuess(const TSeries& series) {
    return series.PointLimit() == 0 || !series.Graph().OnTooManyPoints;
}

// The block's points, if it is the size Extended pairs would take, to a job: the reader skips it.
bool startJob(TxyReader& r, TSeries& series, int32_t count, TBlockJobs& jobs) {
    const qint64 size = qint64(count) * 22;
    return count > 0 && r.TwoValuePoints() && mayGuess(series) && size <= r.BytesLeft() &&
           jobs.Start(series, r.Position(), std::size_t(count)) && (r.Skip(size), true);
}

void readSeries(TxyReader& r, TSeries& series, TBlockJobs& jobs) {
    readSection(r, SeriesFields(), series);
    readSection(r, DataFields(), series);
    const int32_t count = r.ReadPointHeader();
    // Room for the count, if the bytes left can hold that many points (a value takes two bytes
    // at least): a count is never trusted beyond what the file holds. Only room: a reserve that
    // fails costs nothing but the growing later.
    if (count > 0) {
        try {
            series.ReservePoints(std::size_t(series.PointCount()) +
                                 std::size_t(std::min<qint64>(count, r.BytesLeft() / 4)));
        } catch (const std::bad_alloc&) {
        }
    }
    if (!startJob(r, series, count, jobs)) {
        TPointPlacer placer(series);
        readPointsInto(r, count, placer);
    }
}

void readSeriesBlock(TxyGraph& graph, QIODevice* stream, TBlockJobs& jobs) {
    if (graph.SeriesCount() == 0)
        throw EGraphFileError("internal filing error: TxyGraph");
    TxyReader r(stream, SeriesBuffer);
    for (int32_t n = 1; n <= graph.SeriesCount(); ++n)
        readSeries(r, graph.AddSeries(n), jobs);
    r.Release();
}

} // namespace

void SaveGraphToStream(TxyGraph& graph, QIODevice* stream, bool IncludePoints) {
    graph.SetIncludePoints(IncludePoints);
    TxyWriter w(stream, SettingsBuffer);
    w.WriteString(QLatin1String(Magic));
    writeSection(w, "Appearance", AppearanceFields(), graph.Appearance);
    writeSection(w, "Dimensions", DimensionsFields(), graph.Dimensions);
    writeSection(w, "Axis", AxisFields(), graph.XAxis);
    writeSection(w, "Axis", AxisFields(), graph.YAxis);
    writeSection(w, "Axis", AxisFields(), graph.YAxis_Second);
    writeSection(w, "Legend", LegendFields(), graph.Legend);
    graph.SetSeriesCount(graph.NumberOfSeries());
    w.WriteString(QStringLiteral("I"));
    w.WriteInteger(graph.NumberOfSeries());
    graph.SetMarkCount(graph.NumberOfMarks());
    w.WriteString(QStringLiteral("I"));
    w.WriteInteger(graph.NumberOfMarks());
    w.Release();
    if (graph.NumberOfSeries() > 0)
        WriteSeriesBlock(graph, stream);
    if (graph.NumberOfMarks() > 0)
        WriteMarkBlock(graph, stream);
    writeTrailer(stream);
}

namespace {

// A record into a graph whose Plotting is off; its big point blocks are complete once the jobs
// have finished.
void loadRecord(TxyGraph& graph, QIODevice* stream, TBlockJobs& jobs) {
    graph.DeleteAllSeries();
    graph.DeleteAllMarks();
    graph.ResetSettings();
    {
        TxyReader r(stream, SettingsBuffer);
        const QString magic = r.ReadString();
        if (!magic.startsWith(QLatin1String("xygg")))
            throw EGraphFileError("Not a valid graph file");
        if (magic.size() < 5 || magic[4] != QLatin1Char('0'))
            throw EGraphFileError("Wrong Graph version");
        readSection(r, AppearanceFields(), graph.Appearance);
        readSection(r, DimensionsFields(), graph.Dimensions);
        readSection(r, AxisFields(), graph.XAxis);
        readSection(r, AxisFields(), graph.YAxis);
        readSection(r, AxisFields(), graph.YAxis_Second);
        readSection(r, LegendFields(), graph.Legend);
        graph.SetSeriesCount(readCount(r));
        graph.SetMarkCount(readCount(r));
        r.Release();
    }
    if (graph.SeriesCount() > 0)
        readSeriesBlock(graph, stream, jobs);
    if (graph.MarkCount() > 0)
        ReadMarkBlock(graph, stream);
    skipTrailer(stream);
}

// One record after the other into the graphs; false when a guess of the jobs failed.
bool loadRecords(const std::vector<TxyGraph*>& graphs, QIODevice* stream, TReadAt readAt,
                 const std::function<void(qint64)>& tick) {
    // Plotting comes back on only once every job has placed its points.
    std::vector<std::unique_ptr<PlottingSuspended>> suspended;
    TBlockJobs jobs(std::move(readAt));
    try {
        for (TxyGraph* graph : graphs) {
            suspended.push_back(std::make_unique<PlottingSuspended>(*graph));
            loadRecord(*graph, stream, jobs);
        }
    } catch (...) {
        if (!jobs.Finish())
            return false; // the failure may come from a wrong guess: read again
        throw;
    }
    return jobs.Finish(tick);
}

} // namespace

void LoadGraphFromStream(TxyGraph& graph, QIODevice* stream) {
    LoadGraphRecords({&graph}, stream);
}

void LoadGraphRecords(const std::vector<TxyGraph*>& graphs, QIODevice* stream) {
    loadRecords(graphs, stream, {}, {});
}

namespace {

// While the jobs place the points, a progress device tells the bytes read and placed, not the
// reading's place in the file (it skips the blocks the jobs read).
class TProgressFollowsJobs {
public:
    explicit TProgressFollowsJobs(QIODevice* stream)
        : progress(dynamic_cast<TProgressDevice*>(stream)), start(stream->pos()) {
        if (progress)
            progress->SetQuiet(true);
    }
    ~TProgressFollowsJobs() {
        if (progress)
            progress->SetQuiet(false);
    }
    TProgressFollowsJobs(const TProgressFollowsJobs&) = delete;
    TProgressFollowsJobs& operator=(const TProgressFollowsJobs&) = delete;
    void Placed(qint64 bytes) {
        if (progress)
            progress->Tell(start + bytes);
    }

private:
    TProgressDevice* progress;
    qint64 start;
};

// Side by side where the stream allows it; false when a guess failed.
bool loadSideBySide(const std::vector<TxyGraph*>& graphs, QIODevice* stream) {
    TReadAt readAt = stream->isSequential() ? TReadAt() : ReadAtOf(stream);
    if (!readAt)
        return false;
    TProgressFollowsJobs progress(stream);
    return loadRecords(graphs, stream, std::move(readAt),
                       [&](qint64 placed) { progress.Placed(placed); });
}

} // namespace

void LoadFreshGraphRecords(const std::vector<TxyGraph*>& graphs, QIODevice* stream) {
    const qint64 start = stream->pos();
    if (loadSideBySide(graphs, stream))
        return;
    if (stream->pos() != start && !stream->seek(start))
        throw EGraphFileError("Stream read error");
    loadRecords(graphs, stream, {}, {});
}

void WriteSeriesBlock(TxyGraph& graph, QIODevice* stream) {
    if (graph.SeriesCount() == 0)
        throw EGraphFileError("internal filing error: TxyGraph");
    TxyWriter w(stream, SeriesBuffer);
    for (int i = 0; i < graph.NumberOfSeries(); ++i)
        writeSeries(w, graph.SeriesAt(i), graph.IncludePoints());
    w.Release();
}

void ReadSeriesBlock(TxyGraph& graph, QIODevice* stream) {
    TBlockJobs none({});
    readSeriesBlock(graph, stream, none);
}

void WriteMarkBlock(TxyGraph& graph, QIODevice* stream) {
    if (graph.MarkCount() == 0)
        throw EGraphFileError("internal filing error2: TxyGraph");
    TxyWriter w(stream, MarkBuffer);
    for (const tMark& m : graph.Marks())
        writeSection(w, "Mark", MarkFields(), m);
    w.Release();
}

void ReadMarkBlock(TxyGraph& graph, QIODevice* stream) {
    if (graph.MarkCount() == 0)
        throw EGraphFileError("internal filing error2: TxyGraph");
    TxyReader r(stream, MarkBuffer);
    tMark held; // fields a record leaves out come from the record before (zero at first)
    for (int i = 0; i < graph.MarkCount(); ++i) {
        readSection(r, MarkFields(), held);
        graph.AddMark(held);
    }
    r.Release();
}
