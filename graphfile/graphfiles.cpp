/*
 * Moves a set of three graphs between memory and a file or stream, and adds stored curves to
 * graphs already there. The overloads that take a file name open or save the file and turn
 * failures into EGraphFileError; the stream overloads handle one record per graph, in set order,
 * from the stream's position. Loading reads into the graphs themselves or into fresh charts
 * swapped in afterwards, while appending copies series out of a temporary chart. Opened and
 * appended curves share one set of naming and key rules.
 */
#include "graphfile/graphfiles.h"

#include "chart/curvekey.h"
#include "graphfile/graphrecord.h"
#include "graphfile/progressdevice.h"
#include "graphfile/xyerror.h"
#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

namespace {

void openForReading(QFile& file) {
    QString reason;
    if (!OpenRegularFile(file, reason))
        throw EGraphFileError(CannotOpenFileText(file.fileName(), reason));
}

// A file stores the default name "Series <number>" for a series nobody named.
bool hasOwnName(const TSeries& series) {
    // Matches the whole trimmed name, case included: "Series 12" counts as unnamed, "Series 12b"
    // as a name of its own.
    static const QRegularExpression defaultName(QStringLiteral("^Series \\d+$"));
    const QString name = series.SeriesName().trimmed();
    return !name.isEmpty() && !defaultName.match(name).hasMatch();
}

// The name a curve of the file named Name takes in the key: the file's name, followed by the
// series' own name when it has one. A name that already begins with the file's (the file was
// saved after it was opened) stays as it is.
QString FileCurveName(const TSeries& Series, const QString& Name) {
    if (!hasOwnName(Series))
        return Name.isEmpty() ? QStringLiteral("Series %1").arg(Series.SeriesNumber()) : Name;
    const QString Own = Series.SeriesName().trimmed();
    // The colon and space are part of the test: with Name "run", "run: cell" stays, but "runner"
    // becomes "run: runner".
    if (Name.isEmpty() || Own == Name || Own.startsWith(Name + QStringLiteral(": ")))
        return Own;
    return Name + QStringLiteral(": ") + Own;
}

// In the key as the file shows it there, else by name and line.
void ShowInKey(TSeries& Target, const TSeries& Source) {
    const int Legend = Source.ShowInLegend();
    Target.SetShowInLegend(Legend != leNone ? Legend : int(leNameLine));
}

} // namespace

void NameOpenedCurves(TxyGraph& Graph, const QString& Name) {
    const bool Plotting = Graph.Plotting();
    Graph.SetPlotting(false);
    // All names are worked out before the next loop clears the ones they derive from. Clearing
    // comes before naming so that no curve is made unique against an old name about to go. Two
    // unnamed series from "run" become "run" and "run (2)".
    std::vector<QString> Names;
    for (int i = 0; i < Graph.NumberOfSeries(); ++i)
        Names.push_back(FileCurveName(Graph.SeriesAt(i), Name));
    for (int i = 0; i < Graph.NumberOfSeries(); ++i)
        Graph.SeriesAt(i).SetSeriesName(QString());
    for (int i = 0; i < Graph.NumberOfSeries(); ++i) {
        TSeries& Series = Graph.SeriesAt(i);
        Series.SetSeriesName(UniqueCurveName(Graph, Names[std::size_t(i)]));
        ShowInKey(Series, Series);
    }
    Graph.Legend.SetVisible(true);
    Graph.SetPlotting(Plotting);
}

void LoadGraphs(QIODevice* stream, const TGraphSet& graphs) {
    LoadGraphRecords({graphs.begin(), graphs.end()}, stream);
}

void LoadGraphsSafely(QIODevice* stream, const TGraphSet& graphs) {
    std::array<TxyGraph, 3> fresh;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        fresh[i].CopySettings(*graphs[i]);
    // May read the stream twice: when a side-by-side read fails, it seeks back to the start and
    // loads the same charts again, each record clearing its chart first.
    LoadFreshGraphRecords({&fresh[0], &fresh[1], &fresh[2]}, stream);
    // Reached only when all three records loaded, since a failure throws past it.
    for (std::size_t i = 0; i < fresh.size(); ++i)
        graphs[i]->SwapContents(fresh[i]);
}

void LoadGraphs(const QString& fileName, const TGraphSet& graphs) {
    QFile file(fileName);
    openForReading(file);
    LoadGraphs(&file, graphs);
}

void SaveGraphs(QIODevice* stream, const TGraphSet& graphs) {
    // The graphs are not const because saving stores the points flag and the series and mark
    // counts in each.
    for (TxyGraph* graph : graphs)
        SaveGraphToStream(*graph, stream, true);
}

void SaveGraphs(const QString& fileName, const TGraphSet& graphs,
                const std::function<void(qint64)>& progress) {
    const TSaveResult result = SaveWholeFile(fileName, [&](QIODevice& file) {
        TProgressDevice stream(file, progress);
        // Only EGraphFileError becomes text, which CheckSaved throws again as a Writer fault;
        // other exceptions pass into SaveWholeFile.
        try {
            SaveGraphs(&stream, graphs);
        } catch (const EGraphFileError& error) {
            return error.Message();
        }
        return QString();
    });
    CheckSaved(fileName, result);
}

void CheckSaved(const QString& fileName, const TSaveResult& result) {
    if (result.Fault == TSaveFault::Write)
        throw EGraphFileError(WithDamageNote("Stream write error", result));
    if (result.Fault == TSaveFault::Writer)
        throw EGraphFileError(WithDamageNote(result.Reason, result));
    if (result.Fault == TSaveFault::Create)
        throw EGraphFileError(
            WithDamageNote(CannotCreateFileText(fileName, result.Reason), result));
}

void AppendGraph(QIODevice* stream, TxyGraph& graph, const QString& name) {
    TxyGraph temp; // only a container for the stored graph
    temp.SetPlotting(false);
    graph.SetPlotting(false);
    // Reads the whole record before the graph gets a series, and leaves the stream at the next
    // graph's record.
    LoadGraphFromStream(temp, stream);
    const int n = temp.NumberOfSeries();
    const int m = graph.NumberOfSeries();
    // After the last number: a graph whose series were removed one by one has gaps.
    const std::int32_t Last = m == 0 ? 0 : graph.SeriesAt(m - 1).SeriesNumber();
    for (int k = 1; k <= n; ++k) {
        const TSeries& source = temp.GetSeries(k);
        // Curves appended earlier in this loop already have their names, so duplicates within one
        // record are told apart too.
        const QString CurveName = UniqueCurveName(graph, FileCurveName(source, name));
        // With series 1, 2 and 5 in the graph, Last is 5 and the new ones become 6, 7 and so on.
        TSeries& target = graph.GetSeries(Last + k);
        target.SetShowPoints(source.ShowPoints());
        target.SetShowLine(source.ShowLine());
        target.SetLineStyle(source.LineStyle());
        target.SetSeriesName(CurveName);
        ShowInKey(target, source);
        target.InsertPoints(source.Points().begin(), source.Points().end());
    }
    // Switched on whatever it was before, where NameOpenedCurves restores the earlier state.
    graph.SetPlotting(true);
}

void AppendGraphs(QIODevice* stream, const TGraphSet& graphs, const QString& name) {
    // Each graph is completed by itself: if the second record fails, the first graph keeps its
    // added curves.
    for (TxyGraph* graph : graphs)
        AppendGraph(stream, *graph, name);
}

void AppendGraphs(const QString& fileName, const TGraphSet& graphs) {
    QFile file(fileName);
    openForReading(file);
    // Only the last suffix is dropped: "run.1.dat" gives "run.1".
    AppendGraphs(&file, graphs, QFileInfo(fileName).completeBaseName());
}
