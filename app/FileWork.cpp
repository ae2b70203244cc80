/*
 * Stops the given timer from constructor to destructor, and in between scales the work done to the
 * dialog's steps, leaving by an exception when the program has to end.
 */
#include "app/FileWork.h"

#include "platform/endrequests.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int Steps = 1000;

} // namespace

// A Total of 0 becomes 1, as Progress divides by it. The null button text leaves the dialog
// without a Cancel button.
TFileWork::TFileWork(QWidget* Window, QTimer* Cycle, const QString& Text, qint64 Total)
    : FCycle(Cycle), FCycleWasOn(Cycle && Cycle->isActive()), FTotal(qMax<qint64>(Total, 1)),
      FDialog(std::make_unique<QProgressDialog>(Text, QString(), 0, Steps, Window)) {
    if (FCycleWasOn)
        Cycle->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDialog->setObjectName(QStringLiteral("FileProgress"));
    FDialog->setWindowTitle(QApplication::applicationName());
    FDialog->setWindowModality(Qt::WindowModal); // no other command meanwhile
    FDialog->setMinimumDuration(500);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setValue(0);
}

TFileWork::~TFileWork() {
    FDialog.reset();
    QApplication::restoreOverrideCursor();
    // A timer that was not running at the start stays stopped.
    if (FCycleWasOn)
        FCycle->start();
}

void TFileWork::Progress(qint64 Done) {
    if (TEndRequests::Asked())
        throw EWorkCancelled();
    // Held below the maximum: 500 of 2000 shows step 250, and 2000 of 2000 shows 999.
    FDialog->setValue(int(std::clamp<qint64>(Done * Steps / FTotal, 0, Steps - 1)));
    if (TEndRequests::Asked()) // taken in by the dialog's loop
        throw EWorkCancelled();
}
