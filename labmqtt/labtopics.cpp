/*
 * Names of stations and chargers become MQTT topics here, and their states, alarms and samples
 * become JSON payloads. Both topic functions pass names through TopicLevel, which makes any name a
 * single valid level. The payload functions put the JSON text together by hand from small helpers
 * that expect values already encoded. The keys come in a fixed order, so equal states give equal
 * bytes; TLabLive relies on that when it compares payloads to find out whether a status or alarm
 * list changed.
 */
#include "labmqtt/labtopics.h"

#include "runsummary/summaryjson.h"

#include <QByteArrayList>

namespace {

// Code points a broker refuses in a topic, or that would read as part of its syntax.
bool Unsafe(char32_t Code) {
    // Surrogates count only when they stand alone, as TopicLevel joins pairs first. The mask finds
    // the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    return Code == '/' || Code == '+' || Code == '#' || Code < 0x20 ||
           (Code >= 0x7F && Code <= 0x9F) || (Code >= 0xD800 && Code <= 0xDFFF) ||
           (Code >= 0xFDD0 && Code <= 0xFDEF) || (Code & 0xFFFE) == 0xFFFE || Code > 0x10FFFF;
}

// Value goes in as it is and must be valid JSON already; Key is not escaped.
QByteArray Member(const char* Key, const QByteArray& Value) {
    return '"' + QByteArray(Key) + "\":" + Value;
}

QByteArray OptionalText(const QString& Text) {
    return Text.isEmpty() ? QByteArray("null") : JsonString(Text);
}

// Quoted without escaping, since an ISO time has no character that needs it.
QByteArray TimeOrNull(const QDateTime& Time) {
    return Time.isValid() ? '"' + LabTime(Time) + '"' : QByteArray("null");
}

// Takes the half-open range From to To, with From <= To <= Samples.size(); an empty range gives
// []. The 8 bytes a value are only a first reservation, and the text grows beyond it when needed.
template <typename TValue>
QByteArray Array(const std::vector<TChargeSample>& Samples, std::size_t From, std::size_t To,
                 TValue Value) {
    QByteArray Out = "[";
    Out.reserve(int(To - From) * 8 + 2);
    for (std::size_t At = From; At < To; ++At) {
        if (At > From)
            Out += ',';
        Out += Value(Samples[At]);
    }
    return Out + ']';
}

} // namespace

// " Bay/3 " becomes "Bay_3", and a name with nothing left becomes "_", so a level is never empty.
// Different names can give the same level, "A/B" and "A+B" both "A_B"; the status payloads carry
// the name itself.
QString TopicLevel(const QString& Name) {
    const QString Trimmed = Name.trimmed();
    QString Safe;
    int Bytes = 0;
    for (qsizetype At = 0; At < Trimmed.size(); ++At) {
        char32_t Code = Trimmed[At].unicode();
        QString Character(Trimmed[At]);
        // A character beyond 0xFFFF takes two UTF-16 units: both are read as one code point and
        // the second is skipped. A lone half keeps its surrogate value, which Unsafe refuses.
        if (QChar::isHighSurrogate(Code) && At + 1 < Trimmed.size() &&
            Trimmed[At + 1].isLowSurrogate()) {
            Code = QChar::surrogateToUcs4(Trimmed[At], Trimmed[At + 1]);
            Character += Trimmed[++At];
        }
        // '$' matters only at the start of the level, so "$a$" becomes "_a$".
        if (Unsafe(Code) || (Safe.isEmpty() && Code == '$'))
            Character = QStringLiteral("_");
        // The limit counts UTF-8 bytes and is checked by whole characters, so none is cut in half.
        // The first that does not fit ends the level, even if a shorter one follows.
        const int Size = int(Character.toUtf8().size());
        if (Bytes + Size > TopicLevelMaxBytes)
            break;
        Safe += Character;
        Bytes += Size;
    }
    return Safe.isEmpty() ? QStringLiteral("_") : Safe;
}

QByteArray StationTopic(const QString& Station) {
    return QByteArray(LabTopicRoot) + '/' + TopicLevel(Station).toUtf8() + "/status";
}

// Kind is not passed through TopicLevel, so it must be a plain level such as "status".
QByteArray ChargerTopic(const QString& Station, const QString& Charger, const char* Kind) {
    return QByteArray(LabTopicRoot) + '/' + TopicLevel(Station).toUtf8() + '/' +
           TopicLevel(Charger).toUtf8() + '/' + Kind;
}

// Qt writes no offset for a local time in ISO form. Giving the time its own offset explicitly
// keeps the clock reading and adds it, as in 12:00:00.000+02:00.
QByteArray LabTime(const QDateTime& Time) {
    return Time.toOffsetFromUtc(Time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
}

bool TLabAlarm::operator==(const TLabAlarm& Other) const {
    return Rule == Other.Rule && Text == Other.Text && Since == Other.Since &&
           Acknowledged == Other.Acknowledged && Notice == Other.Notice;
}

// The first condition that holds wins, so a port closed during a reconnect reads "reconnecting"
// and not "closed". Silence counts only for an open port, and exactly LabNoDataAfterMs is still
// "open".
QString LabChargerStateName(bool Open, bool Reconnecting, bool LineLost, int64_t SilentMs) {
    if (Reconnecting)
        return QStringLiteral("reconnecting");
    if (LineLost)
        return QStringLiteral("line lost");
    if (!Open)
        return QStringLiteral("closed");
    return SilentMs > LabNoDataAfterMs ? QStringLiteral("no data") : QStringLiteral("open");
}

QByteArray StationStatusPayload(const QString& Station, bool Online, const QDateTime& Since,
                                const QString& Version, const QStringList& Chargers) {
    QByteArrayList Names;
    for (const QString& Name : Chargers)
        Names << JsonString(Name);
    return '{' + Member("name", JsonString(Station)) + ',' +
           Member("state", Online ? "\"online\"" : "\"offline\"") + ',' +
           Member("since", TimeOrNull(Since)) + ',' + Member("version", JsonString(Version)) + ',' +
           Member("chargers", '[' + Names.join(',') + ']') + '}';
}

// Only the number of alarms goes in here; the alarms themselves are in AlarmPayload. A change of
// that number therefore changes the status too.
QByteArray ChargerStatusPayload(const QString& Station, const TLabChargerState& S) {
    return '{' + Member("name", JsonString(S.Name)) + ',' + Member("station", JsonString(Station)) +
           ',' + Member("state", JsonString(S.State)) + ',' + Member("port", JsonString(S.Port)) +
           ',' + Member("run", OptionalText(S.RunFile)) + ',' +
           Member("since", TimeOrNull(S.Since)) + ',' +
           Member("alarms", QByteArray::number(qulonglong(S.Alarms.size()))) + '}';
}

// No alarms give "[]" and not an empty payload, which as a retained message would make the broker
// delete the topic's state instead of replacing it.
QByteArray AlarmPayload(const std::vector<TLabAlarm>& Alarms) {
    QByteArrayList Items;
    for (const TLabAlarm& A : Alarms)
        Items << '{' + Member("rule", JsonString(A.Rule)) + ',' +
                     Member("text", JsonString(A.Text)) + ',' +
                     Member("since", TimeOrNull(A.Since)) + ',' +
                     Member("acknowledged", A.Acknowledged ? "true" : "false") + ',' +
                     Member("notice", A.Notice ? "true" : "false") + '}';
    return '[' + Items.join(',') + ']';
}

// One array for each quantity, all over the same range: the values at one index of the six arrays
// belong to one sample.
QByteArray SamplesPayload(const QString& RunFile, const std::vector<TChargeSample>& Samples,
                          std::size_t From, std::size_t To) {
    const auto Number = [](double Value) { return JsonNumber(Value); };
    const auto Whole = [](int32_t Value) { return QByteArray::number(Value); };
    return '{' + Member("run", OptionalText(RunFile)) + ',' +
           Member("t", Array(Samples, From, To,
                             [&](const TChargeSample& S) { return Number(ChargeTime(S)); })) +
           ',' +
           Member("v", Array(Samples, From, To,
                             [&](const TChargeSample& S) { return Number(S.Voltage); })) +
           ',' +
           Member("i", Array(Samples, From, To,
                             [&](const TChargeSample& S) { return Number(S.Current); })) +
           ',' +
           Member("temp", Array(Samples, From, To,
                                [&](const TChargeSample& S) { return Number(S.Temperature); })) +
           ',' +
           Member("state", Array(Samples, From, To,
                                 [&](const TChargeSample& S) { return Whole(S.State); })) +
           ',' +
           Member("error", Array(Samples, From, To,
                                 [&](const TChargeSample& S) { return Whole(S.Error); })) +
           '}';
}

// The charge in Ah is not part of the sample, so the caller passes it. "t" is the charge's own
// clock, while "time" is the time the caller gives.
QByteArray LatestPayload(const QString& RunFile, const TChargeSample& S, double ChargeAh,
                         const QDateTime& Time) {
    return '{' + Member("run", OptionalText(RunFile)) + ',' +
           Member("t", JsonNumber(ChargeTime(S))) + ',' + Member("v", JsonNumber(S.Voltage)) + ',' +
           Member("i", JsonNumber(S.Current)) + ',' + Member("temp", JsonNumber(S.Temperature)) +
           ',' + Member("state", QByteArray::number(S.State)) + ',' +
           Member("error", QByteArray::number(S.Error)) + ',' + Member("ah", JsonNumber(ChargeAh)) +
           ',' + Member("time", TimeOrNull(Time)) + '}';
}
