/*
 * Loads, saves and appends the three graphs of a data file by running the record functions over
 * them in array order, which has to match the order of the records in the stream. The overloads
 * taking a file name open or create the file and pass it to the stream versions. Errors leave as
 * EGraphFileError.
 */
#include "graphfile/graphfiles.h"

#include "graphfile/graphrecord.h"
#include "graphfile/progressdevice.h"
#include "graphfile/xyerror.h"
#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void openForReading(QFile& file) {
    QString reason;
    if (!OpenRegularFile(file, reason))
        throw EGraphFileError(CannotOpenFileText(file.fileName(), reason));
}

// A file stores the default name "Series <number>" for a series nobody named.
bool hasOwnName(const TSeries& series) {
    // "Series 12" counts as a default name, "Series 12a" and "series 12" do not. The name is
    // trimmed first, so surrounding blanks make no difference.
    static const QRegularExpression defaultName(QStringLiteral("^Series \\d+$"));
    const QString name = series.SeriesName().trimmed();
    return !name.isEmpty() && !defaultName.match(name).hasMatch();
}

} // namespace

void LoadGraphs(QIODevice* stream, const TGraphSet& graphs) {
    LoadGraphRecords({graphs.begin(), graphs.end()}, stream);
}

void LoadGraphsSafely(QIODevice* stream, const TGraphSet& graphs) {
    std::array<TxyGraph, 3> fresh;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        fresh[i].CopySettings(*graphs[i]);
    LoadFreshGraphRecords({&fresh[0], &fresh[1], &fresh[2]}, stream);
    // Reached only if the load did not throw. The old contents end up in fresh and are destroyed
    // with it on return.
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
        // A record error is turned into text here, so it reaches the caller through result and
        // CheckSaved instead of passing through SaveWholeFile as an exception.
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
    // Taken before the loop adds anything: with 2 series in the graph and 3 in the record, the new
    // ones get the numbers 3, 4 and 5.
    const int m = graph.NumberOfSeries();
    for (int k = 1; k <= n; ++k) {
        TSeries& target = graph.GetSeries(m + k);
        const TSeries& source = temp.GetSeries(k);
        target.SetShowPoints(source.ShowPoints());
        target.SetShowLine(source.ShowLine());
        target.SetLineStyle(source.LineStyle());
        target.SetSeriesName(hasOwnName(source) ? source.SeriesName() : name);
        const int legend = source.ShowInLegend();
        target.SetShowInLegend(legend != leNone ? legend : int(leNameLine));
        target.InsertPoints(source.Points().begin(), source.Points().end());
    }
    graph.SetPlotting(true);
}

// Each call consumes one record. If a later one fails, the graphs before it keep the series they
// were given.
void AppendGraphs(QIODevice* stream, const TGraphSet& graphs, const QString& name) {
    for (TxyGraph* graph : graphs)
        AppendGraph(stream, *graph, name);
}

void AppendGraphs(const QString& fileName, const TGraphSet& graphs) {
    QFile file(fileName);
    openForReading(file);
    // completeBaseName drops only the last suffix, so "run.1.dat" gives "run.1".
    AppendGraphs(&file, graphs, QFileInfo(fileName).completeBaseName());
}
