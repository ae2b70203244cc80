// The program of the user's choice that an alarm runs: the way to an e-mail, a pager or a lab
// chat through the tools a lab already has. It runs without a shell, so nothing in a rule, a
// charger's name or a reading is ever a command; the alarm comes in the environment:
// CM_ALARM_CHARGER, CM_ALARM_RULE, CM_ALARM_VALUE, CM_ALARM_TEXT, CM_ALARM_TIME (ISO 8601) and
// CM_ALARM_EVENT (raised, cleared, notice). It is killed after a time-out, and how it ended is
// told. The window never waits for it; at most a few run at once, the others wait in a bounded
// line, and those beyond it are counted.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

struct TAlarmCall {
    QString Charger, Rule, Value, Text, Time, Event;
};

class TAlarmCommand : public QObject {
    Q_OBJECT
public:
    static constexpr int RunningAtMost = 4;
    static constexpr int WaitingAtMost = 64;

    explicit TAlarmCommand(QObject* Parent = nullptr);
    ~TAlarmCommand() override; // those still running are killed

    // The program and its arguments; an empty program runs nothing.
    void SetCommand(const QString& Program, const QStringList& Arguments);
    QString Program() const { return FProgram; }
    // Milliseconds a run may take before it is killed.
    void SetTimeoutMs(int Ms) { FTimeoutMs = Ms; }

    // Runs the program for the alarm (or queues it); false when the line was full and it was
    // dropped (counted in Dropped()).
    bool Run(const TAlarmCall& Call);
    int Running() const { return int(FRunning.size()); }
    int Waiting() const { return int(FWaiting.size()); }
    int Dropped() const { return FDropped; }

    // How each run ended: "exit status 0", "killed after 30 s", "could not start: …".
    std::function<void(const TAlarmCall& Call, const QString& Ended, bool Ok)> OnEnded;

private:
    void Start(const TAlarmCall& Call);
    void Ended(QProcess* Process, const TAlarmCall& Call, const QString& How, bool Ok);

    QString FProgram;
    QStringList FArguments;
    int FTimeoutMs = 30000;
    std::vector<QProcess*> FRunning;
    std::deque<TAlarmCall> FWaiting;
    int FDropped = 0;
};
