// One charger's alarms as a display cycle feeds them: its samples, the line as it is now, and
// the charges that ended. The monitor and chargetool record both watch a charger this way; what
// they do with the events (the bar, the log, stderr, the user's program) is theirs.
#pragma once

#include "alarms/alarmwatch.h"

#include <QDateTime>

#include <vector>

// The line of a charger as a cycle sees it.
struct TLineState {
    bool Open = false;    // the port is open and listened to
    int64_t SilentMs = 0; // since the last bytes, while open
    bool Away = false;    // lost, or being opened again
};

class TChargerAlarms {
public:
    // The rules of its stored text; the text's bad parts are in Problems().
    void SetRules(const TAlarmRules& Rules);
    const QStringList& Problems() const { return FProblems; }
    bool Any() const { return !FWatch.Rules().empty(); }
    void SetCalibration(const TTemperatureCalibration& Calibration);

    // One cycle: the samples taken in it, in order, and the line now.
    void Cycle(const std::vector<TChargeSample>& Samples, const TLineState& Line,
               const QDateTime& Now);
    // A charge ended (its run file was closed, or the next one began).
    void RunEnded(const TRunSummary& Run, const QDateTime& Now) { FWatch.RunEnded(Run, Now); }
    void Acknowledge(const QDateTime& Now) { FWatch.Acknowledge(Now); }

    std::vector<TAlarmEvent> TakeEvents() { return FWatch.TakeEvents(); }
    const std::vector<TActiveAlarm>& Active() const { return FWatch.Active(); }
    bool Unacknowledged() const { return FWatch.Unacknowledged(); }

private:
    TAlarmWatch FWatch;
    QStringList FProblems;
    QDateTime FAwaySince; // invalid while the line is here
};
