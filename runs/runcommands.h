// What the Runs window does with run files, apart from the window: names and order of runs,
// their curves added to the graphs beside what is shown, their summaries as a CSV.
#pragma once

#include "graphfile/graphfiles.h"
#include "runsummary/runsummary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TMonitorCharts;

// "run 2026-12-14 06:00" for a run with a known start, with " (<tag>)" for a charger other than
// the first, so that runs of several chargers that began together are told apart; to the second
// ("run 2026-12-14 06:00:37") when Taken holds that name already (another run of that minute is
// shown, or compared with it). Else "run " and the file's base name.
QString RunSeriesName(const QString& FileName, const QDateTime& Start,
                      const QStringList& Taken = {});

// Orders runs by start, and those of one second by the file's -N: larger is newer. Runs of an
// unknown start come before all others. The charger plays no part: the runs of every charger
// are ordered as one.
qint64 RunOrderKey(const QString& FileName, const QDateTime& Start);

// Replays the run file into fresh charts as Open Run Log does, and adds each curve to its graph
// as a series of its own named SeriesName (with " (2)"... when a series of the graph has that
// name), shown in the legend; the graphs' own series stay.
// A file that cannot be read, or that has bad lines, throws std::runtime_error naming it (the
// good rows are added all the same, unless there is none). Progress gets the bytes read so far.
// With Celsius, the temperature graph shows degrees: the run's counts are added in the degrees
// of that calibration, and a Celsius of none adds no temperature curve.
void AppendRunSeries(const QString& FileName, const TGraphSet& Graphs, const QString& SeriesName,
                     const std::function<void(qint64)>& Progress = {},
                     const TTemperatureCalibration* Celsius = nullptr);

// The curves of charts a run was replayed into, added to the graphs as AppendRunSeries adds them.
void AppendChartsSeries(TMonitorCharts& Charts, const TGraphSet& Graphs, const QString& SeriesName,
                        const TTemperatureCalibration* Celsius = nullptr);

// Writes chargetool summary's CSV of the runs (file name, summary; each the first run of its
// file) to FileName, which is replaced only when every write and the flush succeeded; throws
// EGraphFileError saying why not, as the other saves do. The charger of each run comes from its
// file's name (RunFileCharger), FirstCharger for the first charger's files; CalibrationOf gives
// the calibration of a run file's charger for t_max_C (unset: none).
// MetaOf gives the metadata of a run file for battery and notes (unset: none), AlarmsOf the
// alarms raised in its run (unset: none).
void WriteSummaryCsv(
    const QString& FileName, const std::vector<std::pair<QString, TRunSummary>>& Runs,
    const QString& FirstCharger = QString::fromLatin1(FirstChargerDefaultName),
    const std::function<TTemperatureCalibration(const QString& FileName)>& CalibrationOf = {},
    const std::function<TRunMeta(const QString& FileName)>& MetaOf = {},
    const std::function<int(const QString& FileName)>& AlarmsOf = {});

// The names the files of a run (Files, names in one folder, its first file first) get when the
// run is renamed to NewName: NewName for the first; for a run in several files, the run log's
// names of NewName's charger and start with each file's part. Empty, with Why, when NewName is
// refused: a path, a name the run list would not show ("run-<anything>.csv"), a run of several
// files renamed to a name the run log does not give, or the name it has.
QStringList RenamedRunFiles(const QStringList& Files, const QString& NewName, QString& Why);

// Renames the run's files in Folder (names, its first file first) to NewName as RenamedRunFiles
// names them, and their side files (metadata, events) with them: all of them or, when one cannot
// be renamed (or its new name is taken), none. False with the reason then.
bool RenameRun(const QString& Folder, const QStringList& Files, const QString& NewName,
               QString& Why);

// Moves a run file to the trash with QFile::moveToTrash, only where the trash of the file's drive
// can be found: without it, Qt 6.4 moves the file into a "files" folder below the working folder
// and calls that success. False with the reason when the file was not moved ("It is gone
// already" for a file that is not there).
bool MoveRunToTrash(const QString& FileName, QString& Why);
