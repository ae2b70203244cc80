// A file command at work: a wait cursor, the display cycle held until the command ends (it runs
// to its end before the next tick), and a progress dialog once it has taken half a second. The
// command is cancelled when the system asks the program to end.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QProgressDialog;
class QTimer;
class QWidget;

// Thrown by TFileWork::Progress once the system has asked the program to end.
class EWorkCancelled : public std::runtime_error {
public:
    EWorkCancelled() : std::runtime_error("Cancelled: the program is ending") {}
};

class TFileWork {
public:
    // Total: how far the work goes, in the units later given to Progress (bytes, points).
    TFileWork(QWidget* Window, QTimer* Cycle, const QString& Text, qint64 Total);
    ~TFileWork();
    TFileWork(const TFileWork&) = delete;
    TFileWork& operator=(const TFileWork&) = delete;

    // Done of Total; the dialog shows itself when the work looks longer than half a second.
    // Throws EWorkCancelled once the program is asked to end (also by a signal its dialog's loop
    // takes in), so that the command stops here and the program can end.
    void Progress(qint64 Done);
    std::function<void(qint64)> Reporter() {
        return [this](qint64 Done) { Progress(Done); };
    }

private:
    QTimer* FCycle;
    bool FCycleWasOn;
    qint64 FTotal;
    std::unique_ptr<QProgressDialog> FDialog;
};
