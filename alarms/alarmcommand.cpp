/*
 * Runs the user's program as a child process for each alarm call. Run starts a call at once while
 * a slot is free and otherwise queues it; Ended, reached from the process's signals, frees the
 * slot and starts the front of the queue, so the queue drains as runs finish. A process is
 * reported while it is listed in FRunning and never after.
 */
#include "alarms/alarmcommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QVariant>

#include <algorithm>

TAlarmCommand::TAlarmCommand(QObject* Parent) : QObject(Parent) {}

TAlarmCommand::~TAlarmCommand() {
    // FRunning is emptied and each process disconnected before the kill; otherwise its finished
    // signal would reach Ended, which could start a waiting call in the middle of destruction. The
    // wait can hold the caller up to 5 s a process.
    for (QProcess* P : std::exchange(FRunning, {})) {
        P->disconnect(this);
        P->kill();
        P->waitForFinished(5000);
        delete P;
    }
}

void TAlarmCommand::SetCommand(const QString& Program, const QStringList& Arguments) {
    FProgram = Program;
    FArguments = Arguments;
}

bool TAlarmCommand::Run(const TAlarmCall& Call) {
    if (FProgram.isEmpty())
        return true;
    if (int(FRunning.size()) < RunningAtMost) {
        Start(Call);
        return true;
    }
    // With 4 running and 64 waiting, the next call is refused.
    if (int(FWaiting.size()) >= WaitingAtMost) {
        ++FDropped;
        return false;
    }
    FWaiting.push_back(Call);
    return true;
}

void TAlarmCommand::Start(const TAlarmCall& Call) {
    auto* Process = new QProcess(this);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("CM_ALARM_CHARGER"), Call.Charger);
    Env.insert(QStringLiteral("CM_ALARM_RULE"), Call.Rule);
    Env.insert(QStringLiteral("CM_ALARM_VALUE"), Call.Value);
    Env.insert(QStringLiteral("CM_ALARM_TEXT"), Call.Text);
    Env.insert(QStringLiteral("CM_ALARM_TIME"), Call.Time);
    Env.insert(QStringLiteral("CM_ALARM_EVENT"), Call.Event);
    Process->setProcessEnvironment(Env);
    Process->setProgram(FProgram);
    Process->setArguments(FArguments);
    // Its output goes nowhere: a chatty program must not fill a pipe nobody reads.
    Process->setStandardOutputFile(QProcess::nullDevice());
    Process->setStandardErrorFile(QProcess::nullDevice());
    Process->setStandardInputFile(QProcess::nullDevice());
    // The timer is the process's child and goes with it. The property is set before the kill
    // because a killed process also ends as CrashExit, and the finished handler tells the two
    // apart by it.
    auto* Timer = new QTimer(Process);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, Process, [Process] {
        Process->setProperty("timedOut", true);
        Process->kill();
    });
    connect(Process, &QProcess::finished, this,
            [this, Process, Call](int Code, QProcess::ExitStatus Status) {
                if (Process->property("timedOut").toBool())
                    Ended(Process, Call,
                          QStringLiteral("killed after %1 s").arg(FTimeoutMs / 1000.0), false);
                else if (Status == QProcess::CrashExit)
                    Ended(Process, Call, QStringLiteral("ended by a signal"), false);
                else
                    Ended(Process, Call, QStringLiteral("exit status %1").arg(Code), Code == 0);
            });
    // A program that could not start emits no finished signal, so it is told here; a crash is
    // followed by finished and is left to that handler.
    connect(Process, &QProcess::errorOccurred, this,
            [this, Process, Call](QProcess::ProcessError E) {
                if (E == QProcess::FailedToStart)
                    Ended(Process, Call,
                          QStringLiteral("could not start: ") + Process->errorString(), false);
            });
    // Listed before start(), which may report a failure at once: Ended ignores a process it does
    // not find here.
    FRunning.push_back(Process);
    Process->start();
    Timer->start(FTimeoutMs);
}

void TAlarmCommand::Ended(QProcess* Process, const TAlarmCall& Call, const QString& How, bool Ok) {
    const auto Found = std::find(FRunning.begin(), FRunning.end(), Process);
    if (Found == FRunning.end())
        return; // told once
    FRunning.erase(Found);
    // Ended runs inside a signal of this process, so it cannot be deleted on the spot.
    Process->deleteLater();
    if (OnEnded)
        OnEnded(Call, How, Ok);
    // The room is checked again because OnEnded may have called Run and taken the slot.
    if (!FWaiting.empty() && int(FRunning.size()) < RunningAtMost) {
        const TAlarmCall Next = FWaiting.front();
        FWaiting.pop_front();
        Start(Next);
    }
}
