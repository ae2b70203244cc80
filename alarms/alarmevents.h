// Every alarm raised, cleared or acknowledged, and every notice, as a row of the run's events
// file beside its run file ("<run file>.events.csv"):
//     time_s,local_time,charger,event,rule,value,text
// time_s is the charge's clock at the sample that raised or cleared it (empty for the line's
// rules), local_time ISO 8601 to the second, event one of raised, cleared, notice, acknowledged;
// text fields are quoted when they hold a comma, a quote or a line end. Each row reaches the
// system as it is written, so an alarm is not lost with the program.
#pragma once

#include "alarms/alarmwatch.h"
#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

inline constexpr char AlarmEventsHeader[] = "time_s,local_time,charger,event,rule,value,text";
inline constexpr const char* AlarmEventsSuffix = RunEventsSuffix; // a side file of the run

// The events file of a run file.
QString AlarmEventsFileOf(const QString& RunFile);

// One event's row, with its line end.
QByteArray AlarmEventRow(const TAlarmEvent& Event, const QString& Charger);

// Appends the event to the events file of RunFile, the header first when the file is new; an
// empty reason when it is written, else why not.
QString AppendAlarmEvent(const QString& RunFile, const TAlarmEvent& Event, const QString& Charger);

// The alarms raised in the events file of RunFile (notices and clearings not counted); 0 when it
// has none or cannot be read. Reads at most the first MaxRows rows (ReadAlarmEvents).
int CountAlarmsRaised(const QString& RunFile, int MaxRows = 100000);

// One row of an events file as it reads back: a figure or time that is empty (or not one) is NaN
// or invalid.
struct TAlarmEventRow {
    double SampleTime = std::numeric_limits<double>::quiet_NaN();
    QDateTime When; // local time
    QString Charger;
    QString Event; // raised, cleared, notice, acknowledged
    QString Rule;
    double Value = std::numeric_limits<double>::quiet_NaN();
    QString Text;
};

// The rows of an events file's text, the header and empty lines left out, at most MaxRows of
// them; a quoted field may hold commas, doubled quotes and line ends. Lines of fewer than four
// fields are no rows and are counted in Skipped.
std::vector<TAlarmEventRow> ParseAlarmEvents(const QByteArray& Text, int MaxRows = 100000,
                                             int* Skipped = nullptr);

// The rows of the events file of RunFile, the first MaxRows of them; Total, when given, gets how
// many rows the file holds, counted to MaxCounted at most. None when the file is missing or cannot
// be read.
std::vector<TAlarmEventRow> ReadAlarmEvents(const QString& RunFile, int MaxRows,
                                            qint64* Total = nullptr, qint64 MaxCounted = 1000000);

// The row raised an alarm (notices, clearings and acknowledgements are no alarms).
bool IsAlarmRaised(const TAlarmEventRow& Row);

// The rows of the events files of Files (the files of one run, in the order of their parts),
// one file after another, at most MaxRows of each.
std::vector<TAlarmEventRow> ReadRunEvents(const QStringList& Files, int MaxRows = 100000);

// The run each row belongs to, an index into Runs: Runs are the runs of one run file (or of one
// run's files) in order, as SummarizeRuns splits them, Rows the rows of their events files in
// order. Every row goes to one run, so no alarm is lost to the split. The rows come in the order
// they happened, as the runs do, so a row never goes to a run before the previous row's. With one
// run every row is its. Otherwise each run's span in local time follows from the first's Start
// (the file's name): it lasts its charge clock's length (duration_s - first_s) and its cool-down,
// and the next begins where it ends. Then a row goes to the last run begun by its local_time (to
// the second, so with a second's margin), also after that run's last sample (nodata, lost: rules
// on the line's time have no time_s); a row with time_s (a rule on the samples) goes back from
// there to the last run whose charge clock covers it (first_s - 1 s to duration_s + 1 s; every
// charge's clock begins again at 0), where one of the last 256 begun does. Without a start or a
// local time the rows go in order: a row with time_s to the first run from the previous row's
// whose clock covers it, from the next run when time_s fell back more than 1 s below the previous
// row's (the clock began again); any other row to the previous row's run.
std::vector<std::size_t> AlarmEventRuns(const std::vector<TAlarmEventRow>& Rows,
                                        const std::vector<TRunSummary>& Runs);

// The alarms raised in each of Runs, by AlarmEventRuns; one count a run.
std::vector<int> AlarmsRaisedByRun(const std::vector<TAlarmEventRow>& Rows,
                                   const std::vector<TRunSummary>& Runs);
