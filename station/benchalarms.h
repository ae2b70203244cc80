// The bench's alarms at work: each cycle's events told in the Output log, kept in the run's
// events file, sent to the desktop and to the user's program; the alarms active for the bar;
// whether one waits to be acknowledged (the sound).
#pragma once

#include "alarms/alarmcommand.h"
#include "alarms/alarmnotify.h"
#include "options/options.h"
#include "station/chargerbench.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// One line of the alarm bar.
struct TShownAlarm {
    int Charger = 0;
    QString Text; // "Charger 2: temperature 341 counts above 330 since 02:14:07"
    bool Notice = false;
    bool Acknowledged = false;
};

class TBenchAlarms {
public:
    // Notifications go to the bus Bus gives, asked for at the first one.
    explicit TBenchAlarms(
        TMessageEvent Log,
        std::function<QDBusConnection()> Bus = [] { return QDBusConnection::sessionBus(); });

    // AlarmNotify and AlarmProgram (a program and its arguments, split as a command line is but
    // never run by a shell).
    void ApplyOptions(const TProgramOptions& Options);
    // Each charger's rules that are no rules, named in the log once for each text of rules.
    void TellProblems(const TBench& Bench);
    // The events of one cycle.
    void Handle(const std::vector<TBench::TChargerCycle>& Cycle);
    // Every charger's acknowledged: the sound stops, the bar keeps the alarms still active.
    static void Acknowledge(TBench& Bench, const QDateTime& Now = QDateTime::currentDateTime());

    // The bar's lines, charger by charger, each charger's in the order they came.
    static std::vector<TShownAlarm> Active(const TBench& Bench);
    // Some alarm (not a notice) is active and not acknowledged.
    static bool Unacknowledged(const TBench& Bench);

    TAlarmCommand& Command() { return FCommand; }
    // Notifications sent so far.
    int NotificationsSent() const { return FNotifier ? FNotifier->Sent() : 0; }

private:
    void Tell(const TBench::TChargerCycle& One, const TAlarmEvent& Event);

    TMessageEvent FLog;
    std::function<QDBusConnection()> FBus;
    std::unique_ptr<TDesktopNotifier> FNotifier;
    bool FNotify = true;
    TAlarmCommand FCommand;
    std::map<int, QString> FToldProblems; // by charger: the rules' text last told
    QSet<QString> FFailedFiles;           // events files that could not be written, told once
};
