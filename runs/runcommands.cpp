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
    return Taken.contains(ToTheMinute) ? Named("yyyy-MM-dd HH:mm:ss") : ToTheMinute;
}

qint64 RunOrderKey(const QString& FileName, const QDateTime& Start) {
    if (!Start.isValid())
        return -1;
    const TRunFileName Parts = ParseRunFileName(FileName);
    const qint64 N = Parts.Start.isValid() ? std::clamp(Parts.Part, 1, 9999) : 1;
    // Whatever the date, the key stays within range.
    const qint64 Limit = std::numeric_limits<qint64>::max() / 10000 - 1;
    return std::clamp(Start.toSecsSinceEpoch(), -Limit, Limit) * 10000 + N;
}

void AppendChartsSeries(TMonitorCharts& Charts, const TGraphSet& Graphs, const QString& SeriesName,
                        const TTemperatureCalibration* Celsius) {
    const TGraphSet Fresh = Charts.Graphs();
    for (int I = 0; I < 3; ++I) {
        TxyGraph& Graph = *Graphs[I];
        TSeries* Source = Fresh[I]->FindSeries(1);
        if (!Source)
            continue;
        if (Fresh[I] == &Charts.Temperature && Celsius) {
            if (!Celsius->Calibrated())
                continue;
            ConvertTemperatures(*Source, nullptr, Celsius);
        }
        const int Count = Graph.NumberOfSeries();
        const int32_t Number = Count == 0 ? 1 : Graph.SeriesAt(Count - 1).SeriesNumber() + 1;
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
    TSampleCsvReader Reader(File);
    TMonitorCharts Charts;
    TChargeSample Last{};
    const qint64 Rows = Charts.Replay(Reader, Last, Progress);
    if (Rows == 0 && Reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(Reader, FileName).toStdString());
    AppendChartsSeries(Charts, Graphs, SeriesName, Celsius);
    if (Reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(Reader, FileName).toStdString());
}

void WriteSummaryCsv(
    const QString& FileName, const std::vector<std::pair<QString, TRunSummary>>& Runs,
    const QString& FirstCharger,
    const std::function<TTemperatureCalibration(const QString& FileName)>& CalibrationOf) {
    CheckSaved(FileName, SaveWholeFile(FileName, [&](QIODevice& Out) {
                   QByteArray Text(SummaryCsvHeader);
                   for (const auto& [Name, Summary] : Runs)
                       Text += SummaryCsvRow(Name, 1, Summary, RunFileCharger(Name, FirstCharger),
                                             CalibrationOf ? CalibrationOf(Name)
                                                           : TTemperatureCalibration());
                   return Out.write(Text) == Text.size() ? QString()
                                                         : QStringLiteral("Stream write error");
               }));
}

bool MoveRunToTrash(const QString& FileName, QString& Why) {
    const QFileInfo Info(FileName);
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
    const QString InTrash = File.fileName(); // where it went
    const QFileInfo Trashed(InTrash);
    if (Trashed.isRelative()) {
        // Gone astray into "files" and "info" below the working folder: all put back as it was.
        QFile::rename(InTrash, FileName);
        const QString Files = Trashed.absolutePath();
        const QString Info = QDir::cleanPath(Files + QStringLiteral("/../info"));
        QFile::remove(Info + QLatin1Char('/') + Trashed.fileName() + QStringLiteral(".trashinfo"));
        QDir().rmdir(Files); // only when empty: nothing of anyone else's goes
        QDir().rmdir(Info);
        Why = QStringLiteral("The trash of its drive cannot be found");
        return false;
    }
    return true;
}
