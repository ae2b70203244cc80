// The rules a charger is watched by, as the user writes them and the registry keeps them: rules
// separated by ";", each one of
//     voltage>V  voltage<V  current>A  temperature>X  temperature_C>X
//     error  end  nodata>S  lost>S  duration>S
// (V volts, A amperes of |current|, X ADC counts or degrees Celsius, S seconds). Spaces around
// the parts are allowed and names are taken in any case; the text the rules are stored as is
// their own form ("temperature>330;nodata>30;error;end").
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

enum class TAlarmKind {
    VoltageAbove,
    VoltageBelow,
    CurrentAbove,
    TemperatureAbove, // ADC counts
    CelsiusAbove,     // degrees, of a calibrated charger
    Error,            // the charger reports error 1 or 2
    End,              // a notice when a charge ends, with its outcome
    NoData,           // an open port silent for Limit seconds
    Lost,             // the line lost, or being opened again, for Limit seconds
    Duration          // a charge longer than Limit seconds
};

struct TAlarmRule {
    TAlarmKind Kind = TAlarmKind::Error;
    double Limit = 0;

    // A notice (end) rather than an alarm: shown apart, amber, and never held.
    bool Notice() const { return Kind == TAlarmKind::End; }
    // Judged on the line's state over time, not on the samples.
    bool OnTime() const { return Kind == TAlarmKind::NoData || Kind == TAlarmKind::Lost; }
    // The rule in its stored form: "voltage>14.8".
    QString Text() const;
    bool operator==(const TAlarmRule& Other) const {
        return Kind == Other.Kind && Limit == Other.Limit;
    }
};

struct TAlarmRules {
    std::vector<TAlarmRule> Rules;
    // Each part of the text that is no rule, with why ("'volts>3': no such rule").
    QStringList Problems;

    // Every rule of the text that is one; the others named in Problems. Two rules alike are one.
    static TAlarmRules Parse(const QString& Text);
    // The stored form of the rules, ";" between them.
    QString Text() const;
};
