/*
 * Translates alarm rules between text and values, both ways through one table of names and signs.
 * Parse splits the text at semicolons and keeps what it can: a bad part becomes an entry in
 * Problems and the parts after it are still read. What Text writes, Parse takes back as the same
 * rule.
 */
#include "alarms/alarmrules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct TRuleName {
    TAlarmKind Kind;
    const char* Name;
    char Sign; // '>', '<', or 0 for a rule without a limit
};

// Name and sign together pick the kind, since "voltage" stands here twice. A new kind needs its
// row, or NameOf falls back to the first one.
constexpr TRuleName RuleNames[] = {
    {TAlarmKind::VoltageAbove, "voltage", '>'},
    {TAlarmKind::VoltageBelow, "voltage", '<'},
    {TAlarmKind::CurrentAbove, "current", '>'},
    {TAlarmKind::TemperatureAbove, "temperature", '>'},
    {TAlarmKind::CelsiusAbove, "temperature_C", '>'},
    {TAlarmKind::Error, "error", 0},
    {TAlarmKind::End, "end", 0},
    {TAlarmKind::NoData, "nodata", '>'},
    {TAlarmKind::Lost, "lost", '>'},
    {TAlarmKind::Duration, "duration", '>'},
};

const TRuleName& NameOf(TAlarmKind Kind) {
    for (const TRuleName& R : RuleNames)
        if (R.Kind == Kind)
            return R;
    return RuleNames[0]; // not reached: every kind has its name
}

// Seconds of the time rules are a wait, so they are not below 0; the others may be.
bool LimitAllowed(TAlarmKind Kind, double Limit) {
    // Text such as "inf" or "nan" converts to a double without an error, so it is refused here.
    if (!std::isfinite(Limit))
        return false;
    switch (Kind) {
    case TAlarmKind::NoData:
    case TAlarmKind::Lost:
    case TAlarmKind::Duration:
    // The current is compared by its absolute value, so a limit below 0 would always hold.
    case TAlarmKind::CurrentAbove:
        return Limit >= 0;
    default:
        return true;
    }
}

QString Why(const QString& Part, const char* Reason) {
    return QStringLiteral("'%1': %2").arg(Part, QLatin1String(Reason));
}

} // namespace

QString TAlarmRule::Text() const {
    const TRuleName& Name = NameOf(Kind);
    if (!Name.Sign)
        return QLatin1String(Name.Name);
    return QLatin1String(Name.Name) + QLatin1Char(Name.Sign) +
           QString::number(Limit, 'g', QLocale::FloatingPointShortest);
}

TAlarmRules TAlarmRules::Parse(const QString& Text) {
    static const QRegularExpression Form(
        QStringLiteral(R"(^\s*([A-Za-z_]+)\s*(?:([<>])\s*(\S+))?\s*$)"));
    TAlarmRules Result;
    for (const QString& Part : Text.split(QLatin1Char(';'))) {
        // A doubled or trailing semicolon is no problem worth telling.
        if (Part.trimmed().isEmpty())
            continue;
        // "voltage > 14.8" captures the name, ">" and "14.8"; "end" leaves the last two empty.
        // Sign and limit come together or not at all.
        const QRegularExpressionMatch M = Form.match(Part);
        if (!M.hasMatch()) {
            Result.Problems << Why(Part.trimmed(), "not a rule (name, then > or < and a number)");
            continue;
        }
        const QString Name = M.captured(1);
        const QString Sign = M.captured(2);
        // The sign has to fit too: "error>1" and a bare "voltage" both find nothing.
        const auto Found = std::find_if(std::begin(RuleNames), std::end(RuleNames), [&](auto& R) {
            return Name.compare(QLatin1String(R.Name), Qt::CaseInsensitive) == 0 &&
                   (R.Sign ? Sign == QLatin1Char(R.Sign) : Sign.isEmpty());
        });
        if (Found == std::end(RuleNames)) {
            Result.Problems << Why(Part.trimmed(), "no such rule");
            continue;
        }
        TAlarmRule Rule{Found->Kind, 0};
        if (Found->Sign) {
            bool Ok = false;
            // The conversion ignores the user's locale: "14.8" is taken and "14,8" is not.
            Rule.Limit = M.captured(3).toDouble(&Ok);
            if (!Ok || !LimitAllowed(Rule.Kind, Rule.Limit)) {
                Result.Problems << Why(Part.trimmed(), "its limit is no number the rule takes");
                continue;
            }
        }
        // Compared after conversion, so "voltage>14.80" repeats "voltage>14.8". The watch finds an
        // active alarm by its rule, so two equal rules would share one.
        if (std::find(Result.Rules.begin(), Result.Rules.end(), Rule) == Result.Rules.end())
            Result.Rules.push_back(Rule);
    }
    return Result;
}

QString TAlarmRules::Text() const {
    QStringList Parts;
    for (const TAlarmRule& Rule : Rules)
        Parts << Rule.Text();
    return Parts.join(QLatin1Char(';'));
}
