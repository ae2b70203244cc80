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
    // Every window, a modal dialog too: the last one closed ends the event loop.
    QObject::connect(&Ends, &TEndRequests::Requested, &frmMain,
                     [] { QApplication::closeAllWindows(); });
    frmMain.show();
    if (Shown)
        Shown(frmMain);
    return QApplication::exec();
}
