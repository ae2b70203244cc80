#include "app/MainForm.h"
#include "ui/comsetup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    InstallPortSetupDialog();
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
