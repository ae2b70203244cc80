/*
 * Names, orders, plots, summarises, trashes and renames recorded run files, keeping nothing
 * between calls. To plot a run, AppendRunSeries reads its CSV into charts of its own, and
 * AppendChartsSeries then adds the curves to the caller's graphs. To rename one, RenamedRunFiles
 * works out the new names without touching the disk, and RenameRun moves the files and undoes its
 * moves if one fails. Plotting and the summary report failure by an exception; trashing and
 * renaming return false or an empty list and put the reason in Why.
 */
#include "runs/runcommands.h"

#include "chart/curvekey.h"
#include "graphfile/graphfiles.h"
#include "platform/regularfile.h"
#include "platform/safesave.h"
#include "runlog/replay.h"
#include "runlog/samplecsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <limits>
#include <stdexcept>

QString RunSeriesName(const QString& FileName, const QDateTime& Start, const QStringList& Taken) {
    if (!Start.isValid())
        return QStringLiteral("run ") + QFileInfo(FileName).completeBaseName();
    const QString Tag = ParseRunFileName(FileName).Charger;
    const auto Named = [&](const char* Format) {
        QString Name = QStringLiteral("run ") + Start.toString(QString::fromLatin1(Format));
        if (!Tag.isEmpty())
            Name += QStringLiteral(" (%1)").arg(Tag);
        return Name;
    };
    const QString ToTheMinute = Named("yyyy-MM-dd HH:mm");
    // Taken is compared with the finished name, tag included, so runs of two chargers from the
    // same minute both keep the short form.
    return Taken.contains(ToTheMinute) ? Named("yyyy-MM-dd HH:mm:ss") : ToTheMinute;
}

qint64 RunOrderKey(const QString& FileName, const QDateTime& Start) {
    // A start at or after 1970 gives a key of at least 1, so -1 sorts below it.
    if (!Start.isValid())
        return -1;
    const TRunFileName Parts = ParseRunFileName(FileName);
    // The part is held to four digits so that it cannot spill into the seconds; a file name
    // without a valid start counts as part 1.
    const qint64 N = Parts.Start.isValid() ? std::clamp(Parts.Part, 1, 9999) : 1;
    // Whatever the date, the key stays within range.
    const qint64 Limit = std::numeric_limits<qint64>::max() / 10000 - 1;
    // Second 1000 with part 2 gives 10000002, and second 1001 with part 1 gives 10010001, which is
    // larger. The 1 taken off Limit leaves room to add N without overflow.
    return std::clamp(Start.toSecsSinceEpoch(), -Limit, Limit) * 10000 + N;
}

void AppendChartsSeries(TMonitorCharts& Charts, const TGraphSet& Graphs, const QString& SeriesName,
                        const TTemperatureCalibration* Celsius) {
    // Fresh and Graphs are matched by position, so both must hold their three graphs in the same
    // order.
    const TGraphSet Fresh = Charts.Graphs();
    for (int I = 0; I < 3; ++I) {
        TxyGraph& Graph = *Graphs[I];
        TSeries* Source = Fresh[I]->FindSeries(1);
        if (!Source)
            continue;
        if (Fresh[I] == &Charts.Temperature && Celsius) {
            if (!Celsius->Calibrated())
                continue;
            // This changes the series inside Charts, so the same Charts must not be passed with
            // Celsius a second time.
            ConvertTemperatures(*Source, nullptr, Celsius);
        }
        const int Count = Graph.NumberOfSeries();
        // After a last series numbered 4 the new one gets 5. This relies on the last series having
        // the highest number.
        const int32_t Number = Count == 0 ? 1 : Graph.SeriesAt(Count - 1).SeriesNumber() + 1;
        // Found before GetSeries is called for the new number, so the name is compared only with
        // curves already in the graph.
        const QString Name = UniqueCurveName(Graph, SeriesName);
        Graph.SetPlotting(false);
        TSeries& Target = Graph.GetSeries(Number);
        Target.SetShowLine(Source->ShowLine());
        Target.SetShowPoints(Source->ShowPoints());
        Target.SetLineStyle(Source->LineStyle());
        Target.SetSeriesName(Name);
        Target.SetShowInLegend(leNameLine);
        Target.InsertPoints(Source->Points().begin(), Source->Points().end());
        Graph.SetPlotting(true);
    }
}

void AppendRunSeries(const QString& FileName, const TGraphSet& Graphs, const QString& SeriesName,
                     const std::function<void(qint64)>& Progress,
                     const TTemperatureCalibration* Celsius) {
    QFile File(FileName);
    QString Reason;
    if (!OpenRegularFile(File, Reason))
        throw std::runtime_error(CannotOpenFileText(FileName, Reason).toStdString());
    // Reader keeps a reference to File, so File must outlive it.
    TSampleCsvReader Reader(File);
    TMonitorCharts Charts;
    TChargeSample Last{};
    const qint64 Rows = Charts.Replay(Reader, Last, Progress);
    // With no good row the graphs are left untouched. A file holding only the header has no bad
    // lines either, so neither this check nor the one at the end throws.
    if (Rows == 0 && Reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(Reader, FileName).toStdString());
    AppendChartsSeries(Charts, Graphs, SeriesName, Celsius);
    if (Reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(Reader, FileName).toStdString());
}

// FileName is the CSV to write; the three lookups are given the name of a run's file from Runs.
void WriteSummaryCsv(
    const QString& FileName, const std::vector<std::pair<QString, TRunSummary>>& Runs,
    const QString& FirstCharger,
    const std::function<TTemperatureCalibration(const QString& FileName)>& CalibrationOf,
    const std::function<TRunMeta(const QString& FileName)>& MetaOf,
    const std::function<int(const QString& FileName)>& AlarmsOf) {
    CheckSaved(FileName, SaveWholeFile(FileName, [&](QIODevice& Out) {
                   QByteArray Text(SummaryCsvHeader);
                   for (const auto& [Name, Summary] : Runs)
                       Text += SummaryCsvRow(
                           Name, 1, Summary, RunFileCharger(Name, FirstCharger),
                           CalibrationOf ? CalibrationOf(Name) : TTemperatureCalibration(),
                           MetaOf ? MetaOf(Name) : TRunMeta(), AlarmsOf ? AlarmsOf(Name) : 0);
                   // write() returns the bytes taken, or -1 on error, so one comparison finds a
                   // short write too. An empty string means success.
                   return Out.write(Text) == Text.size() ? QString()
                                                         : QStringLiteral("Stream write error");
               }));
}

bool MoveRunToTrash(const QString& FileName, QString& Why) {
    const QFileInfo Info(FileName);
    // exists() follows links and is false for one whose target is gone; isSymLink() lets such a
    // link be trashed as well.
    if (!Info.exists() && !Info.isSymLink()) {
        Why = QStringLiteral("It is gone already");
        return false;
    }
    const QStorageInfo Drive(FileName);
    if (!Drive.isValid() || Drive.rootPath().isEmpty()) {
        Why = QStringLiteral("The trash of its drive cannot be found");
        return false;
    }
    QFile File(FileName);
    if (!File.moveToTrash()) {
        Why = File.errorString();
        return false;
    }
    // A successful moveToTrash makes File name the new place, so the old path is now only in
    // FileName.
    const QString InTrash = File.fileName(); // where it went
    const QFileInfo Trashed(InTrash);
    if (Trashed.isRelative()) {
        // Gone astray into "files" and "info" below the working folder: all put back as it was.
        QFile::rename(InTrash, FileName);
        const QString Files = Trashed.absolutePath();
        // With a working folder /w, "files/run-a.csv" gives /w/files and /w/info, and the note to
        // remove is /w/info/run-a.csv.trashinfo.
        const QString Info = QDir::cleanPath(Files + QStringLiteral("/../info"));
        QFile::remove(Info + QLatin1Char('/') + Trashed.fileName() + QStringLiteral(".trashinfo"));
        QDir().rmdir(Files); // only when empty: nothing of anyone else's goes
        QDir().rmdir(Info);
        Why = QStringLiteral("The trash of its drive cannot be found");
        return false;
    }
    return true;
}

QStringList RenamedRunFiles(const QStringList& Files, const QString& NewName, QString& Why) {
    if (Files.isEmpty()) {
        Why = QStringLiteral("No run to rename");
        return {};
    }
    if (NewName.contains(QLatin1Char('/')) || NewName.contains(QLatin1Char('\\'))) {
        Why = QStringLiteral("A run's name is a file name, without a folder");
        return {};
    }
    // "run-" and ".csv" make 8 characters, so "run-.csv" is refused and "run-a.csv" passes.
    if (!NewName.startsWith(QLatin1String("run-")) || !NewName.endsWith(QLatin1String(".csv")) ||
        NewName.size() <= 8) {
        Why = QStringLiteral("A run's name begins with \"run-\" and ends in \".csv\"");
        return {};
    }
    if (NewName == Files.front()) {
        Why = QStringLiteral("The run has that name already");
        return {};
    }
    if (Files.size() == 1)
        return {NewName};
    const TRunFileName Name = ParseRunFileName(NewName);
    // The name is parsed and built again, and must come out identical; the other files' names are
    // built from the same charger and start.
    if (!Name.Start.isValid() || Name.Part != 1 ||
        NewName != RunFileName(Name.Charger, Name.Start.toString("yyyyMMdd-HHmmss"), 1)) {
        Why = QStringLiteral("A run in several files takes a name as the run log gives them: "
                             "run-YYYYMMDD-HHMMSS.csv or run-NAME-YYYYMMDD-HHMMSS.csv");
        return {};
    }
    QStringList Names;
    // Parts come from the old names, so a gap in the numbering stays. The result has the order and
    // length of Files, which RenameRun needs to pair them by index.
    for (const QString& File : Files)
        Names << RunFileName(Name.Charger, Name.Start.toString("yyyyMMdd-HHmmss"),
                             ParseRunFileName(File).Part);
    return Names;
}

bool RenameRun(const QString& Folder, const QStringList& Files, const QString& NewName,
               QString& Why) {
    const QStringList Names = RenamedRunFiles(Files, NewName, Why);
    if (Names.isEmpty())
        return false;
    const QDir Dir(Folder);
    // Every move, the side files' too: made in this order, undone in the other should one fail.
    std::vector<std::pair<QString, QString>> Moves;
    for (qsizetype I = 0; I < Files.size(); ++I) {
        Moves.emplace_back(Dir.absoluteFilePath(Files[I]), Dir.absoluteFilePath(Names[I]));
        // From and To are paired by position; only side files that exist, dangling links included,
        // become moves.
        const QStringList From = RunSideFiles(Dir.absoluteFilePath(Files[I]));
        const QStringList To = RunSideFiles(Dir.absoluteFilePath(Names[I]));
        for (qsizetype S = 0; S < From.size(); ++S)
            if (QFileInfo::exists(From[S]) || QFileInfo(From[S]).isSymLink())
                Moves.emplace_back(From[S], To[S]);
    }
    // A side file left under a new name would become the renamed run's: taken names refuse.
    for (const QString& New : Names) {
        // All new names are checked before the first move, so a refusal here changes nothing on
        // disk.
        for (const QString& Taken :
             QStringList{Dir.absoluteFilePath(New)} + RunSideFiles(Dir.absoluteFilePath(New))) {
            if (QFileInfo::exists(Taken) || QFileInfo(Taken).isSymLink()) {
                Why = QStringLiteral("%1 is there already").arg(QFileInfo(Taken).fileName());
                return false;
            }
        }
    }
    for (std::size_t Done = 0; Done < Moves.size(); ++Done) {
        QFile File(Moves[Done].first);
        // QFile::rename does not overwrite, so a name taken since the check fails here and the
        // earlier moves are undone.
        if (File.rename(Moves[Done].second))
            continue;
        Why = QStringLiteral("Cannot rename %1 to %2. %3")
                  .arg(QFileInfo(Moves[Done].first).fileName(),
                       QFileInfo(Moves[Done].second).fileName(), File.errorString());
        // Done is the move that failed, and the test steps back before the body runs: a failure at
        // 2 undoes 1, then 0, and a failure at 0 undoes nothing. Why is built first because this
        // loop changes Done.
        while (Done-- > 0)
            QFile::rename(Moves[Done].second, Moves[Done].first);
        return false;
    }
    return true;
}
