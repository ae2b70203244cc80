/*
 * Copies the bench's present state into plain values, one entry for each charger in bench order.
 * Statuses and the last cycle are matched to the chargers by position; where either has no
 * matching entry, the fields it would fill keep their defaults. Nothing is drained or counted
 * here, so a call between cycles takes nothing from the next one.
 */
#include "station/benchglance.h"

#include "alarms/alarmwatch.h"
#include "calibration/calibration.h"

namespace {

QString HealthText(const TChargerStatus& Status) {
    QString Text = LineRateText(Status.Rate, Status.BytesLost);
    if (Status.BadLastMinute > 0)
        Text +=
            (Text.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) +
            (Status.BadLastMinute == 1
                 ? QStringLiteral("1 bad frame in the last minute")
                 : QStringLiteral("%1 bad frames in the last minute").arg(Status.BadLastMinute));
    return Text;
}

void GlanceAtAlarms(TCharger& Charger, TChargerGlance& G) {
    QStringList Lines;
    for (const TActiveAlarm& A : Charger.Alarms().Active())
        Lines << AlarmText(A.Rule, A.Value, A.Outcome);
    G.AlarmText = Lines.join(QLatin1Char('\n'));
    // Unacknowledged is asked first, so one waiting alarm sets the look of the whole tile.
    // alAcknowledged also covers a charger with only notices active, as those do not wait to be
    // acknowledged.
    G.Alarm = Charger.Alarms().Unacknowledged() ? TChargerGlance::alRaised
              : Lines.isEmpty()                 ? TChargerGlance::alNone
                                                : TChargerGlance::alAcknowledged;
}

} // namespace

std::vector<TChargerGlance> GlanceAt(const TBench& Bench,
                                     const std::vector<TChargerStatus>& Statuses) {
    std::vector<TChargerGlance> All;
    const auto& Cycle = Bench.LastCycle();
    for (std::size_t I = 0; I < Bench.List().size(); ++I) {
        TCharger& Charger = *Bench.List()[I];
        TChargerGlance G;
        G.Number = Charger.Number();
        G.Name = Charger.Name();
        G.Color = Charger.Settings().Color;
        if (I < Statuses.size()) {
            const TChargerStatus& S = Statuses[I];
            G.State = LinkStatusText(S.State, S.Since, S.SilentMs);
            G.Health = HealthText(S);
        }
        G.HasSample = Charger.HasSample;
        G.Voltage = Charger.LastSample.Voltage;
        G.Current = Charger.LastSample.Current;
        const TTemperatureCalibration& Calibration = Charger.Settings().Calibration;
        // Without a calibration the raw reading passes through, and the empty unit below marks it
        // as ADC counts.
        G.Temperature = Calibration.Calibrated()
                            ? Calibration.Celsius(Charger.LastSample.Temperature)
                            : Charger.LastSample.Temperature;
        G.TemperatureUnit = Calibration.Calibrated() ? CelsiusUnit() : QString();
        // After a charger is added or removed the cycle list can be out of step until the next
        // cycle, so the pointer is checked as well as the index.
        if (I < Cycle.size() && Cycle[I].Charger == &Charger && !Cycle[I].LastRunFile.isEmpty()) {
            const TRunSummary& Run = Cycle[I].Run;
            G.HasRun = true;
            G.ChargeSeconds = Run.Duration;
            G.AmpHours = Run.ChargeIn;
            G.Outcome = Run.OutcomeText();
        }
        GlanceAtAlarms(Charger, G);
        All.push_back(G);
    }
    return All;
}
