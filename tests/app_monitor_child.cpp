// The program as it runs (its port, options and run log folder from the registry), with its port
// opened once it is shown, as the user would open it: for the tests that end it from outside.
#include "app/MainForm.h"
#include "app/monitor.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return RunMonitor([](TfrmMain& w) { w.btnOpenCloseClick(); });
}
