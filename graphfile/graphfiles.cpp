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
    static const QRegularExpression defaultName(QStringLiteral("^Series \\d+$"));
    const QString name = series.SeriesName().trimmed();
    return !name.isEmpty() && !defaultName.match(name).hasMatch();
}

// The name a curve of the file named name takes in the key: the file's name, followed by the
// series' own name when it has one. A name that already begins with the file's (the file was
// saved after it was opened) stays as it is.
QString fileCurveName(const TSeries& series, const QString& name) {
    if (!hasOwnName(series))
        return name.isEmpty() ? QStringLiteral("Series %1").arg(series.SeriesNumber()) : name;
    const QString own = series.SeriesName().trimmed();
    if (name.isEmpty() || own == name || own.startsWith(name + QStringLiteral(": ")))
        return own;
    return name + QStringLiteral(": ") + own;
}

// In the key as the file shows it there, else by name and line.
void showInKey(TSeries& target, const TSeries& source) {
    const int legend = source.ShowInLegend();
    target.SetShowInLegend(legend != leNone ? legend : int(leNameLine));
}

} // namespace

void NameOpenedCurves(TxyGraph& graph, const QString& name) {
    const bool plotting = graph.Plotting();
    graph.SetPlotting(false);
    std::vector<QString> names;
    for (int i = 0; i < graph.NumberOfSeries(); ++i)
        names.push_back(fileCurveName(graph.SeriesAt(i), name));
    for (int i = 0; i < graph.NumberOfSeries(); ++i)
        graph.SeriesAt(i).SetSeriesName(QString());
    for (int i = 0; i < graph.NumberOfSeries(); ++i) {
        TSeries& series = graph.SeriesAt(i);
        series.SetSeriesName(UniqueCurveName(graph, names[std::size_t(i)]));
        showInKey(series, series);
    }
    graph.Legend.SetVisible(true);
    graph.SetPlotting(plotting);
}

void LoadGraphs(QIODevice* stream, const TGraphSet& graphs) {
    LoadGraphRecords({graphs.begin(), graphs.end()}, stream);
}

void LoadGraphsSafely(QIODevice* stream, const TGraphSet& graphs) {
    std::array<TxyGraph, 3> fresh;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        fresh[i].CopySettings(*graphs[i]);
    LoadFreshGraphRecords({&fresh[0], &fresh[1], &fresh[2]}, stream);
    for (std::size_t i = 0; i < fresh.size(); ++i)
        graphs[i]->SwapContents(fresh[i]);
}

void LoadGraphs(const QString& fileName, const TGraphSet& graphs) {
    QFile file(fileName);
    openForReading(file);
    LoadGraphs(&file, graphs);
}

void SaveGraphs(QIODevice* stream, const TGraphSet& graphs) {
    for (TxyGraph* graph : graphs)
        SaveGraphToStream(*graph, stream, true);
}

void SaveGraphs(const QString& fileName, const TGraphSet& graphs,
                const std::function<void(qint64)>& progress) {
    const TSaveResult result = SaveWholeFile(fileName, [&](QIODevice& file) {
        TProgressDevice stream(file, progress);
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
    LoadGraphFromStream(temp, stream);
    const int n = temp.NumberOfSeries();
    const int m = graph.NumberOfSeries();
    // After the last number: a graph whose series were removed one by one has gaps.
    const std::int32_t last = m == 0 ? 0 : graph.SeriesAt(m - 1).SeriesNumber();
    for (int k = 1; k <= n; ++k) {
        const TSeries& source = temp.GetSeries(k);
        const QString curveName = UniqueCurveName(graph, fileCurveName(source, name));
        TSeries& target = graph.GetSeries(last + k);
        target.SetShowPoints(source.ShowPoints());
        target.SetShowLine(source.ShowLine());
        target.SetLineStyle(source.LineStyle());
        target.SetSeriesName(curveName);
        showInKey(target, source);
        target.InsertPoints(source.Points().begin(), source.Points().end());
    }
    graph.SetPlotting(true);
}

void AppendGraphs(QIODevice* stream, const TGraphSet& graphs, const QString& name) {
    for (TxyGraph* graph : graphs)
        AppendGraph(stream, *graph, name);
}

void AppendGraphs(const QString& fileName, const TGraphSet& graphs) {
    QFile file(fileName);
    openForReading(file);
    AppendGraphs(&file, graphs, QFileInfo(fileName).completeBaseName());
}
