#include "app/monitor.h"

#include "app/MainForm.h"
#include "platform/endrequests.h"
#include "ui/comsetup.h"

#include <QApplication>

int RunMonitor(const std::function<void(TfrmMain&)>& Shown) {
    QApplication::setApplicationName(ApplicationTitle);
    InstallPortSetupDialog();
    TEndRequests Ends; // caught until the window, and with it the run file, is closed
    TfrmMain frmMain;
    // Taken in by whatever loop runs: the main loop, a dialog's, a progress dialog's while a file
    // opens, or one of these before the main loop. Every window closes, a modal dialog too, and
    // every loop is left; one that begins after this returns at once, so nothing waits for a user
    // (the file command that ran is cancelled, without an error box).
    QObject::connect(&Ends, &TEndRequests::Requested, &frmMain, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    frmMain.show();
    if (Shown)
        Shown(frmMain);
    if (TEndRequests::Asked()) // while Shown ran (`charge-monitor FILE`): the main loop never runs
        return 0;
    return QApplication::exec();
}
