#include "app/MainForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
