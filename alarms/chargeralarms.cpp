/*
 * Feeds the watch one cycle at a time, the samples first and then the line, and turns the line's
 * away flag into a duration.
 */
#include "alarms/chargeralarms.h"

void TChargerAlarms::SetRules(const TAlarmRules& Rules) {
    FWatch.SetRules(Rules.Rules);
    FProblems = Rules.Problems;
}

void TChargerAlarms::SetCalibration(const TTemperatureCalibration& Calibration) {
    FWatch.SetCalibration(Calibration);
}

void TChargerAlarms::Cycle(const std::vector<TChargeSample>& Samples, const TLineState& Line,
                           const QDateTime& Now) {
    for (const TChargeSample& S : Samples)
        FWatch.Sample(S, Now);
    // Only the first away cycle sets the start, so the time adds up over cycles: away from
    // 12:00:00.0, a cycle at 12:00:02.5 gives 2.5.
    if (Line.Away && !FAwaySince.isValid())
        FAwaySince = Now;
    else if (!Line.Away)
        FAwaySince = QDateTime();
    const double Away = FAwaySince.isValid() ? double(FAwaySince.msecsTo(Now)) / 1000 : 0;
    FWatch.Line(Line.Open ? double(Line.SilentMs) / 1000 : 0, Away, Now);
}
