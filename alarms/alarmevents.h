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
// has none or cannot be read. Reads at most the first MaxRows rows.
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
