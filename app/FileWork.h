// A file command at work: a wait cursor, the display cycle held until the command ends (it runs
// to its end before the next tick), and a progress dialog once it has taken half a second.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QTimer;
class QWidget;

class TFileWork {
public:
    // Total: how far the work goes, in the units later given to Progress (bytes, points).
    TFileWork(QWidget* Window, QTimer* Cycle, const QString& Text, qint64 Total);
    ~TFileWork();
    TFileWork(const TFileWork&) = delete;
    TFileWork& operator=(const TFileWork&) = delete;

    // Done of Total; the dialog shows itself when the work looks longer than half a second.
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
