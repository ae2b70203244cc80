// The lab's topics and payloads: where a station's live data goes on the broker, and the JSON
// each message carries. Pure functions, shared by the publisher, the listener and the tests.
#pragma once

#include "link/ctypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

// Every topic of the lab begins with this level.
inline constexpr char LabTopicRoot[] = "chargemonitor";
// A level is cut to this many UTF-8 bytes, at a character.
inline constexpr int TopicLevelMaxBytes = 100;

// A name made safe for one topic level: trimmed; "/", "+", "#", NUL, control characters
// (U+0001-U+001F, U+007F-U+009F), Unicode non-characters and lone surrogates become "_", so does
// a leading "$"; at most TopicLevelMaxBytes bytes of UTF-8, cut before a character that does not
// fit; an empty name is "_".
QString TopicLevel(const QString& Name);

// chargemonitor/<station>/status
QByteArray StationTopic(const QString& Station);
// chargemonitor/<station>/<charger>/<Kind>, Kind one of status, samples, latest, alarm, run.
QByteArray ChargerTopic(const QString& Station, const QString& Charger, const char* Kind);

// A time as the payloads carry it: ISO 8601 with milliseconds and the offset from UTC.
QByteArray LabTime(const QDateTime& Time);

// An alarm of a charger as the lab tells it.
struct TLabAlarm {
    QString Rule; // its stored form, "voltage>14.8"
    QString Text; // what the monitor shows
    QDateTime Since;
    bool Acknowledged = false;
    bool Notice = false; // a notice (a charge ended) rather than an alarm
    bool operator==(const TLabAlarm& Other) const;
};

// One charger of a station as its status, latest and alarm messages tell it.
struct TLabChargerState {
    QString Name;
    QString State; // LabChargerStateName
    QString Port;
    QString RunFile; // the run file's name, empty while none is written
    QDateTime Since; // the state began
    std::vector<TLabAlarm> Alarms;
    double ChargeAh = NAN; // charge in of the run so far, when known
};

// A charger's line as the lab names it: "open", "closed", "reconnecting", "no data" (open but
// silent for more than LabNoDataAfterMs), "line lost".
inline constexpr int64_t LabNoDataAfterMs = 5000;
QString LabChargerStateName(bool Open, bool Reconnecting, bool LineLost, int64_t SilentMs);

// {"name":...,"state":"online"|"offline","since":ISO or null,"version":...,"chargers":[...]}
QByteArray StationStatusPayload(const QString& Station, bool Online, const QDateTime& Since,
                                const QString& Version, const QStringList& Chargers);
// {"name":...,"station":...,"state":...,"port":...,"run":file or null,"since":ISO,"alarms":N}
QByteArray ChargerStatusPayload(const QString& Station, const TLabChargerState& State);
// [{"rule":...,"text":...,"since":ISO,"acknowledged":bool,"notice":bool}, ...], [] for none.
QByteArray AlarmPayload(const std::vector<TLabAlarm>& Alarms);
// {"run":file or null,"t":[...],"v":[...],"i":[...],"temp":[...],"state":[...],"error":[...]}
// of Samples[From, To); t is the charge's clock (ChargeTime).
QByteArray SamplesPayload(const QString& RunFile, const std::vector<TChargeSample>& Samples,
                          std::size_t From, std::size_t To);
// {"run":...,"t":...,"v":...,"i":...,"temp":...,"state":...,"error":...,"ah":...,"time":ISO}
QByteArray LatestPayload(const QString& RunFile, const TChargeSample& Sample, double ChargeAh,
                         const QDateTime& Time);
