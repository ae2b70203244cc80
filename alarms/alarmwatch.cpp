/*
 * Judges samples and the state of the line against the rules and turns changes into events. Sample
 * and Line reduce each rule to "holds" and "released" and pass these to Judge, which counts them
 * in FStates and raises or clears; RunEnded makes notices without Judge. Each change goes to
 * FActive, what stands now, and to FEvents, which waits for TakeEvents. FStates matches FRules
 * index by index, so the two must be replaced together.
 */
#include "alarms/alarmwatch.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Margin = 0.01; // of the limit, to clear a rule on the samples
// With two in a row needed each way, a single stray sample neither raises nor clears an alarm.
constexpr int SamplesToRaise = 2;
constexpr int SamplesToClear = 2;

// Four significant digits, for reading: 14.8234 becomes 14.82. The value in the event itself is
// not rounded.
QString Number(double Value) {
    return QString::number(Value, 'g', 4);
}

// Rounded down, so the text never claims a second that has not passed: 30.9 gives "30".
QString Seconds(double Value) {
    return QString::number(std::floor(Value), 'f', 0);
}

// "4:00:02": hours go on past 24.
QString Clock(double Seconds) {
    // 14402 s gives 4 hours, 240 % 60 = 0 minutes and 2 seconds. Times below 0 show as 0:00:00.
    const auto Whole = static_cast<long long>(std::llround(std::max(0.0, Seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg(Whole / 3600)
        .arg(Whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString AlarmText(const TAlarmRule& Rule, double Value, const QString& Outcome) {
    const QString Limit = Number(Rule.Limit);
    switch (Rule.Kind) {
    case TAlarmKind::VoltageAbove:
        return QStringLiteral("voltage %1 V above %2").arg(Number(Value), Limit);
    case TAlarmKind::VoltageBelow:
        return QStringLiteral("voltage %1 V below %2").arg(Number(Value), Limit);
    case TAlarmKind::CurrentAbove:
        return QStringLiteral("current %1 A above %2").arg(Number(Value), Limit);
    case TAlarmKind::TemperatureAbove:
        return QStringLiteral("temperature %1 counts above %2").arg(Number(Value), Limit);
    case TAlarmKind::CelsiusAbove:
        return QStringLiteral("temperature %1 %2 above %3")
            .arg(Number(Value), CelsiusUnit(), Limit);
    case TAlarmKind::Error:
        // For this rule the value is the error number itself, carried as a double.
        return QStringLiteral("the charger reports %1").arg(ChargerErrorText(int32_t(Value)));
    case TAlarmKind::End:
        return QStringLiteral("charge ended: %1").arg(Outcome);
    case TAlarmKind::NoData:
        return QStringLiteral("no data for %1 s").arg(Seconds(Value));
    case TAlarmKind::Lost:
        return QStringLiteral("line away for %1 s").arg(Seconds(Value));
    case TAlarmKind::Duration:
        return QStringLiteral("charge running %1, longer than %2")
            .arg(Clock(Value), Clock(Rule.Limit));
    }
    return Rule.Text();
}

QString AlarmClearedText(const TAlarmRule& Rule, double Value) {
    const QString Limit = Number(Rule.Limit);
    switch (Rule.Kind) {
    case TAlarmKind::VoltageAbove:
    case TAlarmKind::VoltageBelow:
        return QStringLiteral("voltage back at %1 V (limit %2)").arg(Number(Value), Limit);
    case TAlarmKind::CurrentAbove:
        return QStringLiteral("current back at %1 A (limit %2)").arg(Number(Value), Limit);
    case TAlarmKind::TemperatureAbove:
        return QStringLiteral("temperature back at %1 counts (limit %2)").arg(Number(Value), Limit);
    case TAlarmKind::CelsiusAbove:
        return QStringLiteral("temperature back at %1 %2 (limit %3)")
            .arg(Number(Value), CelsiusUnit(), Limit);
    case TAlarmKind::Error:
        return QStringLiteral("the charger reports %1").arg(ChargerErrorText(int32_t(Value)));
    case TAlarmKind::NoData:
        return QStringLiteral("data again");
    case TAlarmKind::Lost:
        return QStringLiteral("the line is back");
    case TAlarmKind::Duration:
        return QStringLiteral("the charge ended");
    // A notice is never raised through Judge and so never clears; the rule's own text stands in.
    case TAlarmKind::End:
        break;
    }
    return Rule.Text();
}

void TAlarmWatch::SetRules(const std::vector<TAlarmRule>& Rules) {
    // A rule that stays keeps its counts, wherever it now stands in the list. Rules are matched by
    // kind and limit, so a changed limit makes a new rule with fresh counts, and the alarm of the
    // old one leaves FActive without a Cleared event.
    std::vector<TState> States(Rules.size());
    for (std::size_t I = 0; I < Rules.size(); ++I) {
        const auto Was = std::find(FRules.begin(), FRules.end(), Rules[I]);
        if (Was != FRules.end())
            States[I] = FStates[std::size_t(Was - FRules.begin())];
    }
    // The alarms of rules that went are no longer watched.
    FActive.erase(std::remove_if(FActive.begin(), FActive.end(),
                                 [&](const TActiveAlarm& A) {
                                     return std::find(Rules.begin(), Rules.end(), A.Rule) ==
                                            Rules.end();
                                 }),
                  FActive.end());
    // Replaced last, because the lookup above needs the old rules to find the old states.
    FRules = Rules;
    FStates = std::move(States);
}

// Gives the figure a rule is compared with, or false when there is none to judge by. On false
// Sample skips the rule, so its counts stay as they were.
bool TAlarmWatch::Reading(const TAlarmRule& Rule, const TChargeSample& S, double& Value) const {
    switch (Rule.Kind) {
    case TAlarmKind::VoltageAbove:
    case TAlarmKind::VoltageBelow:
        Value = S.Voltage;
        return true;
    case TAlarmKind::CurrentAbove:
        Value = std::fabs(S.Current);
        return true;
    case TAlarmKind::TemperatureAbove:
        Value = S.Temperature;
        return true;
    case TAlarmKind::CelsiusAbove:
        Value = FCalibration.Celsius(S.Temperature);
        // NaN would fail both comparisons and so reset the counts; the rule is passed over
        // instead.
        return !std::isnan(Value);
    case TAlarmKind::Error:
        Value = S.Error;
        return true;
    case TAlarmKind::Duration:
        Value = ChargeTime(S);
        return true;
    default:
        return false;
    }
}

void TAlarmWatch::Sample(const TChargeSample& S, const QDateTime& When) {
    if (S.MadeUp)
        return;
    for (std::size_t I = 0; I < FRules.size(); ++I) {
        const TAlarmRule& Rule = FRules[I];
        double Value = 0;
        if (Rule.OnTime() || Rule.Notice() || !Reading(Rule, S, Value))
            continue;
        // For "voltage>14.8" the margin is 0.148: the rule holds above 14.8 and is released below
        // 14.652. Between the two neither is true, which breaks a count in either direction. The
        // absolute value keeps the margin on the right side of a negative limit.
        const double Past = Margin * std::fabs(Rule.Limit);
        bool Holds = false, Released = false;
        switch (Rule.Kind) {
        case TAlarmKind::VoltageBelow:
            Holds = Value < Rule.Limit;
            Released = Value > Rule.Limit + Past;
            break;
        case TAlarmKind::Error:
            // Error numbers are no scale, so there is no margin: a sample either holds the rule or
            // releases it.
            Holds = Value == 1 || Value == 2;
            Released = !Holds;
            break;
        case TAlarmKind::Duration: // a Sleep sample is no part of the charge
            Holds = S.State != SleepState && Value > Rule.Limit;
            Released = !Holds;
            break;
        default:
            Holds = Value > Rule.Limit;
            Released = Value < Rule.Limit - Past;
        }
        Judge(I, Holds, Released, Value, ChargeTime(S), When, SamplesToRaise);
    }
}

void TAlarmWatch::Line(double SilentSeconds, double LostSeconds, const QDateTime& When) {
    for (std::size_t I = 0; I < FRules.size(); ++I) {
        const TAlarmRule& Rule = FRules[I];
        if (!Rule.OnTime())
            continue;
        // A limit of 30 raises above 30 s and clears at 29.7 s or less. The comparison for
        // clearing includes equality so that a limit of 0 can clear once the time is back at 0.
        // The sample time passed on is a mere 0, and AlarmEventRow leaves that column empty for
        // these rules.
        const double Value = Rule.Kind == TAlarmKind::NoData ? SilentSeconds : LostSeconds;
        // The time itself is the hold: one look past the limit raises, one back below clears.
        Judge(I, Value > Rule.Limit, Value <= Rule.Limit * (1 - Margin), Value, 0, When, 1);
    }
}

// Moves one rule between quiet and active. Needed is the number of looks in a row that raise it; 1
// also marks a call from Line, where a single look clears as well.
void TAlarmWatch::Judge(std::size_t I, bool Holds, bool Released, double Value, double SampleTime,
                        const QDateTime& When, int Needed) {
    TState& State = FStates[I];
    const TAlarmRule& Rule = FRules[I];
    TActiveAlarm* Active = ActiveOf(Rule);
    if (!Active) {
        State.Released = 0;
        // Any look that does not hold starts the count again. With "voltage>14.8", the samples
        // 14.9, 14.7, 14.9 and 15.0 count 1, 0, 1 and 2, so the alarm is raised at the last one,
        // with 15.0 as its value.
        State.Held = Holds ? State.Held + 1 : 0;
        if (State.Held >= Needed)
            Raise(Rule, Value, SampleTime, When);
        return;
    }
    // Cleared while active, so that after the alarm ends a new one needs its full count again.
    State.Held = 0;
    State.Released = Released ? State.Released + 1 : 0;
    if (Holds && Rule.Kind != TAlarmKind::VoltageBelow)
        Active->Value = std::max(Active->Value, Value); // the worst since it was raised
    else if (Holds)
        Active->Value = std::min(Active->Value, Value);
    if (State.Released >= (Needed == 1 ? 1 : SamplesToClear)) {
        // Clear erases the entry Active points to, so the pointer must not be used after it.
        State.Released = 0;
        Clear(Rule, Value, SampleTime, When);
    }
}

void TAlarmWatch::Raise(const TAlarmRule& Rule, double Value, double SampleTime,
                        const QDateTime& When) {
    FActive.push_back({Rule, Value, When, QString(), false});
    FEvents.push_back({TAlarmEvent::Raised, Rule, Value, When, QString(), SampleTime});
}

void TAlarmWatch::Clear(const TAlarmRule& Rule, double Value, double SampleTime,
                        const QDateTime& When) {
    FActive.erase(std::remove_if(FActive.begin(), FActive.end(),
                                 [&](const TActiveAlarm& A) { return A.Rule == Rule; }),
                  FActive.end());
    FEvents.push_back({TAlarmEvent::Cleared, Rule, Value, When, QString(), SampleTime});
}

void TAlarmWatch::RunEnded(const TRunSummary& Run, const QDateTime& When) {
    // Every notice rule gets its own entry and event, with the run's duration as both value and
    // sample time.
    for (const TAlarmRule& Rule : FRules) {
        if (!Rule.Notice())
            continue;
        const QString Outcome = Run.OutcomeText();
        // A bench left alone for a night ends many charges: the latest notice of a rule stands
        // for those before it, which the events file keeps.
        int Earlier = 0;
        const auto Same = std::find_if(FActive.begin(), FActive.end(), [&](const TActiveAlarm& A) {
            return A.Rule == Rule && !A.Acknowledged;
        });
        // The new notice takes over the count of the one it replaces: the first unseen has Earlier
        // 0, the second 1, the third 2. The event below is queued for each run all the same.
        if (Same != FActive.end()) {
            Earlier = Same->Earlier + 1;
            FActive.erase(Same);
        }
        FActive.push_back({Rule, Run.Duration, When, Outcome, false, Earlier});
        FEvents.push_back({TAlarmEvent::Noticed, Rule, Run.Duration, When, Outcome, Run.Duration});
    }
}

void TAlarmWatch::Acknowledge(const QDateTime& When) {
    // Any is gathered before the flags are set, so a second acknowledgement with nothing new adds
    // no event. Notices count here too.
    bool Any = false;
    for (TActiveAlarm& A : FActive) {
        Any = Any || !A.Acknowledged;
        A.Acknowledged = true;
    }
    // Seen notices are done with; alarms stay in the bar until they clear.
    FActive.erase(std::remove_if(FActive.begin(), FActive.end(),
                                 [](const TActiveAlarm& A) { return A.Rule.Notice(); }),
                  FActive.end());
    // The default rule and the zeros only fill the event; AlarmEventRow writes none of them.
    if (Any)
        FEvents.push_back({TAlarmEvent::Acknowledged, TAlarmRule(), 0, When, QString(), 0});
}

// Notices are left out, so an unseen end of charge alone gives false.
bool TAlarmWatch::Unacknowledged() const {
    return std::any_of(FActive.begin(), FActive.end(),
                       [](const TActiveAlarm& A) { return !A.Acknowledged && !A.Rule.Notice(); });
}

std::vector<TAlarmEvent> TAlarmWatch::TakeEvents() {
    std::vector<TAlarmEvent> Taken;
    // The swap leaves FEvents empty, so each event is handed over once, in the order it happened.
    Taken.swap(FEvents);
    return Taken;
}

// The pointer leads into FActive and holds only until an entry is added or erased. A notice rule
// always gives null, as its entries belong to RunEnded and Acknowledge.
TActiveAlarm* TAlarmWatch::ActiveOf(const TAlarmRule& Rule) {
    for (TActiveAlarm& A : FActive)
        if (A.Rule == Rule && !Rule.Notice())
            return &A;
    return nullptr;
}
