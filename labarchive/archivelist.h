// The archive's runs as the Runs window lists them: a page at a time, filtered by station,
// charger, dates, outcome and alarms, newest first, so that no listing holds more than a page
// whatever the archive's size; the samples of one run fetched in order, in batches, by COPY.
#pragma once

#include "graphfile/graphfiles.h"
#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <vector>

class TMonitorCharts;
class TPgConnection;

struct TArchiveFilter {
    enum TAlarms { AnyAlarms, WithAlarms, WithoutAlarms };
    QString Station; // empty: every station
    QString Charger; // empty: every charger
    QDate From, To;  // the local date of the start, both days included; invalid: no limit
    QString Outcome; // OutcomeText; empty: any
    TAlarms Alarms = AnyAlarms;

    bool operator==(const TArchiveFilter& Other) const;
    bool operator!=(const TArchiveFilter& Other) const { return !(*this == Other); }
};

// A runs row.
struct TArchivedRun {
    qint64 Id = 0;
    QString Station;
    QString Charger; // empty when not known
    QString File;    // the run's first file, without its folder
    int Run = 1;     // the charge's number among those of its files
    // The figures of chargetool summary's row (not the seconds in each state nor the counts of
    // each error code, which only the summary's jsonb keeps); Start is local time.
    TRunSummary Summary;
    double MaxCelsius = std::numeric_limits<double>::quiet_NaN(); // t_max_C
    int Alarms = 0;                                               // alarms raised
    QByteArray Sha256;
    QDateTime UploadedAt;
    TRunMeta Meta; // what the user told of the run; empty fields where nothing was
};

struct TArchivePage {
    std::vector<TArchivedRun> Runs;
    qint64 Offset = 0; // of the first run among those of the filter
    qint64 Total = 0;  // runs of the filter
};

// The most runs of one page.
inline constexpr int MostRunsOnPage = 1000;

// Runs of the filter, newest first (by start, those without one last, then by upload), from
// Offset, at most Limit (up to MostRunsOnPage) of them.
TArchivePage ListArchivedRuns(TPgConnection& Connection, const TArchiveFilter& Filter,
                              qint64 Offset, int Limit);

// What the filters offer: the stations, the chargers (of Station, or of all for an empty one)
// and the outcomes there are in the archive, each sorted, at most MostChoices of each.
struct TArchiveChoices {
    QStringList Stations;
    QStringList Chargers;
    QStringList Outcomes;
};
inline constexpr int MostChoices = 1000;
TArchiveChoices ListArchiveChoices(TPgConnection& Connection, const QString& Station);

// The run of that id; false when the archive has none.
bool FindArchivedRun(TPgConnection& Connection, qint64 Id, TArchivedRun& Run);

// The samples of the run in their order, handed to Batch as they come, at most FetchChunkRows at
// a time; returns how many. A run of more than one chunk is fetched over several connections at
// once (up to MostFetchStreams, each its own stretch of the run), so that the server's work of
// each goes on side by side; the chunks still come to Batch in order, on the caller's thread,
// and at most a few of them wait. An exception from Batch stops the fetch and goes on to the
// caller.
inline constexpr int FetchChunkRows = 1 << 17;
inline constexpr int MostFetchStreams = 8;
qint64 FetchRunSamples(TPgConnection& Connection, qint64 RunId,
                       const std::function<void(const std::vector<TChargeSample>&)>& Batch);

// The run's samples into the charts as Open Run Log replays a run file (TMonitorCharts::Replay):
// the charge, not the cool-down's Sleep rows. Progress gets the samples so far; returns their
// number, Last the last of them.
qint64 ReplayArchivedRun(TPgConnection& Connection, qint64 RunId, TMonitorCharts& Charts,
                         TChargeSample& Last, const std::function<void(qint64)>& Progress = {});

// Compare: the run's curves added to the graphs as AppendRunSeries adds a run file's. A run
// without samples throws EArchiveError.
void AppendArchivedRunSeries(TPgConnection& Connection, qint64 RunId, const TGraphSet& Graphs,
                             const QString& SeriesName,
                             const std::function<void(qint64)>& Progress = {},
                             const TTemperatureCalibration* Celsius = nullptr);

// The same two on connections of their own to Database (the lab's archive setting), for a
// window's Open and Compare: a failure throws EArchiveError, a std::runtime_error, with its
// reason.
qint64 ReplayArchivedRun(const QString& Database, qint64 RunId, TMonitorCharts& Charts,
                         TChargeSample& Last, const std::function<void(qint64)>& Progress = {});
void AppendArchivedRunSeries(const QString& Database, qint64 RunId, const TGraphSet& Graphs,
                             const QString& SeriesName,
                             const std::function<void(qint64)>& Progress = {},
                             const TTemperatureCalibration* Celsius = nullptr);
