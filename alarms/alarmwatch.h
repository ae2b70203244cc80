// One charger's rules at work: when each alarm is raised and cleared, and what is active now.
// A rule on the samples is raised when its condition has held for two samples in a row, and
// cleared once it has not held for two samples in a row past a margin of 1% of its limit, so
// that a reading that wavers at the limit does not flap. A rule on the line (nodata, lost) is
// raised once the line has been silent or away for longer than its limit, and cleared when it
// is back. "end" is a notice when a charge ends. The link's made-up samples (Reset) are no
// readings.
#pragma once

#include "alarms/alarmrules.h"
#include "calibration/calibration.h"
#include "link/ctypes.h"
#include "runsummary/runsummary.h"

#include <QDateTime>
#include <QString>

#include <vector>

// What happened to a rule.
struct TAlarmEvent {
    enum TWhat { Raised, Cleared, Noticed, Acknowledged };
    TWhat What = Raised;
    TAlarmRule Rule;
    double Value = 0;      // the reading (seconds for the line's rules and the charge's duration)
    QDateTime When;        // local time
    QString Outcome;       // of the charge that ended, for "end"
    double SampleTime = 0; // the charge's clock at the sample, for a rule on the samples
};

// An alarm raised and not cleared yet, or a notice not acknowledged yet.
struct TActiveAlarm {
    TAlarmRule Rule;
    double Value = 0; // the reading that raised it, or the worst since
    QDateTime Since;
    QString Outcome;
    bool Acknowledged = false;
    int Earlier = 0; // a notice: how many of the same rule before it, not yet acknowledged
};

class TAlarmWatch {
public:
    // The rules from now on; a rule that stays keeps its state.
    void SetRules(const std::vector<TAlarmRule>& Rules);
    const std::vector<TAlarmRule>& Rules() const { return FRules; }
    // For temperature_C: a charger without a calibration never raises it.
    void SetCalibration(const TTemperatureCalibration& Calibration) { FCalibration = Calibration; }

    // A sample the charger sent, taken at When.
    void Sample(const TChargeSample& Sample, const QDateTime& When);
    // The line as it is now: seconds an open port has been silent, and seconds it has been lost
    // or opened again (0 when neither).
    void Line(double SilentSeconds, double LostSeconds, const QDateTime& When);
    // A charge ended with this summary.
    void RunEnded(const TRunSummary& Run, const QDateTime& When);
    // Every alarm and notice is seen: the sound stops, the bar keeps the alarms still active.
    void Acknowledge(const QDateTime& When);

    // What happened since the last call, in order.
    std::vector<TAlarmEvent> TakeEvents();
    // Raised and not cleared, and notices not acknowledged, in the order they came.
    const std::vector<TActiveAlarm>& Active() const { return FActive; }
    // Some alarm (not a notice) is active and not acknowledged.
    bool Unacknowledged() const;

private:
    struct TState {
        int Held = 0;     // samples in a row the condition held
        int Released = 0; // samples in a row it did not, past the margin
    };

    // The reading a rule on the samples looks at; false when the sample says nothing of it.
    bool Reading(const TAlarmRule& Rule, const TChargeSample& Sample, double& Value) const;
    void Judge(std::size_t Rule, bool Holds, bool Released, double Value, double SampleTime,
               const QDateTime& When, int Needed);
    void Raise(const TAlarmRule& Rule, double Value, double SampleTime, const QDateTime& When);
    void Clear(const TAlarmRule& Rule, double Value, double SampleTime, const QDateTime& When);
    TActiveAlarm* ActiveOf(const TAlarmRule& Rule);

    std::vector<TAlarmRule> FRules;
    std::vector<TState> FStates; // one a rule
    TTemperatureCalibration FCalibration;
    std::vector<TActiveAlarm> FActive;
    std::vector<TAlarmEvent> FEvents;
};

// The alarm as the bar and the log tell it, without the charger's name: "temperature 341 counts
// above 330", "no data for 31 s", "charge ended: Charge completed well".
QString AlarmText(const TAlarmRule& Rule, double Value, const QString& Outcome = QString());
// The alarm as cleared: "temperature back at 320 counts (limit 330)", "data again".
QString AlarmClearedText(const TAlarmRule& Rule, double Value);
