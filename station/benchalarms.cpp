/*
 * Carries the alarm events of each display cycle to the log, the desktop, the user's program and
 * the run's events file, and lists the active alarms for the bar. Handle passes each event to
 * Tell, which decides where it goes. The alarms themselves live in the chargers, so Acknowledge,
 * Active and Unacknowledged work on those. The state kept here prevents repeats: the rule text
 * last looked at for each charger and the files that failed.
 */
#include "station/benchalarms.h"

#include "alarms/alarmevents.h"
#include "alarms/alarmtell.h"

#include <QProcess>

TBenchAlarms::TBenchAlarms(TMessageEvent Log, std::function<QDBusConnection()> Bus)
    : FLog(std::move(Log)), FBus(std::move(Bus)) {
    // The callback holds this, so the object has to stay at one address while a program may still
    // end.
    FCommand.OnEnded = [this](const TAlarmCall&, const QString& How, bool Ok) {
        FLog(Ok ? mkInfo : mkError, QStringLiteral("Alarm program: ") + How + QLatin1Char('.'));
    };
}

void TBenchAlarms::ApplyOptions(const TProgramOptions& Options) {
    FNotify = Options.Switch(QStringLiteral("AlarmNotify"));
    QStringList Words = QProcess::splitCommand(Options.Text(QStringLiteral("AlarmProgram")));
    const QString Program = Words.isEmpty() ? QString() : Words.takeFirst();
    FCommand.SetCommand(Program, Words);
}

void TBenchAlarms::TellProblems(const TBench& Bench) {
    for (const auto& Charger : Bench.List()) {
        const QString Rules = Charger->Settings().Alarms;
        // A charger met for the first time gets an empty text here, so one without rules is passed
        // over. Editing the rules changes the text and has its problems told again.
        auto& Told = FToldProblems[Charger->Number()];
        if (Told == Rules)
            continue;
        Told = Rules;
        for (const QString& Problem : Charger->Alarms().Problems())
            FLog(mkWarning, QStringLiteral("%1: alarm rule %2. The other rules work.")
                                .arg(Charger->Name(), Problem));
    }
}

void TBenchAlarms::Handle(const std::vector<TBench::TChargerCycle>& Cycle) {
    for (const TBench::TChargerCycle& One : Cycle)
        for (const TAlarmEvent& Event : One.AlarmEvents)
            Tell(One, Event);
}

void TBenchAlarms::Tell(const TBench::TChargerCycle& One, const TAlarmEvent& Event) {
    const QString Name = One.Charger->Name();
    const TAlarmTelling Told = TellAlarm(Event, Name);
    // Told.Told governs the log, the desktop and the program; the events file below gets the event
    // either way.
    if (Told.Told) {
        FLog(Told.Kind, Told.Line);
        // The clearing of an alarm is not notified, though the program still runs for it.
        if (FNotify && Event.What != TAlarmEvent::Cleared) {
            if (!FNotifier)
                FNotifier = std::make_unique<TDesktopNotifier>(FBus());
            const bool Raised = Event.What == TAlarmEvent::Raised;
            FNotifier->Notify((Raised ? QStringLiteral("Alarm: ") : QStringLiteral("Notice: ")) +
                                  Name,
                              Told.Text, Raised);
        }
        FCommand.Run(AlarmCallOf(Event, Name, Told.Text));
    }
    // The charge that ended keeps its notice; the others go with the run under way, or the last.
    QString RunFile = One.RunFile.isEmpty() ? One.LastRunFile : One.RunFile;
    // An ended run may no longer be the one in One.RunFile, so its file comes from Ended; if
    // several ended in one cycle, the last is taken.
    if (Event.Rule.Kind == TAlarmKind::End && !One.Ended.empty())
        RunFile = One.Ended.back().first;
    if (RunFile.isEmpty())
        return;
    const QString Failed = AppendAlarmEvent(RunFile, Event, Name);
    // One error for each file: a full disk would otherwise add a line for each event.
    if (!Failed.isEmpty() && !FFailedFiles.contains(RunFile)) {
        FFailedFiles.insert(RunFile);
        FLog(mkError, QStringLiteral("Alarm events: %1").arg(Failed));
    }
}

void TBenchAlarms::Acknowledge(TBench& Bench, const QDateTime& Now) {
    for (const auto& Charger : Bench.List())
        Charger->Alarms().Acknowledge(Now);
}

std::vector<TShownAlarm> TBenchAlarms::Active(const TBench& Bench) {
    std::vector<TShownAlarm> Shown;
    for (const auto& Charger : Bench.List())
        for (const TActiveAlarm& A : Charger->Alarms().Active()) {
            const QString When = A.Since.time().toString(QStringLiteral("HH:mm:ss"));
            const bool Notice = A.Rule.Notice();
            // The texts go into one arg call, so a "%1" inside a charger's name is not taken for a
            // placeholder.
            QString Text = QStringLiteral("%1: %2 %3 %4")
                               .arg(Charger->Name(), AlarmText(A.Rule, A.Value, A.Outcome),
                                    Notice ? QStringLiteral("at") : QStringLiteral("since"), When);
            if (A.Earlier > 0)
                Text += A.Earlier == 1 ? QStringLiteral(" (and 1 before)")
                                       : QStringLiteral(" (and %1 before)").arg(A.Earlier);
            Shown.push_back({Charger->Number(), Text, Notice, A.Acknowledged});
        }
    return Shown;
}

bool TBenchAlarms::Unacknowledged(const TBench& Bench) {
    for (const auto& Charger : Bench.List())
        if (Charger->Alarms().Unacknowledged())
            return true;
    return false;
}
