#include "app/FileWork.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int Steps = 1000;

} // namespace

TFileWork::TFileWork(QWidget* Window, QTimer* Cycle, const QString& Text, qint64 Total)
    : Cycle(Cycle), CycleWasOn(Cycle && Cycle->isActive()), Total(qMax<qint64>(Total, 1)),
      Dialog(std::make_unique<QProgressDialog>(Text, QString(), 0, Steps, Window)) {
    if (CycleWasOn)
        Cycle->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Dialog->setObjectName(QStringLiteral("FileProgress"));
    Dialog->setWindowTitle(QApplication::applicationName());
    Dialog->setWindowModality(Qt::WindowModal); // no other command meanwhile
    Dialog->setMinimumDuration(500);
    Dialog->setAutoClose(false);
    Dialog->setAutoReset(false);
    Dialog->setValue(0);
}

TFileWork::~TFileWork() {
    Dialog.reset();
    QApplication::restoreOverrideCursor();
    if (CycleWasOn)
        Cycle->start();
}

void TFileWork::Progress(qint64 Done) {
    Dialog->setValue(int(std::clamp<qint64>(Done * Steps / Total, 0, Steps - 1)));
}
