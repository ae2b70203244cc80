// The program as it runs (its port, options and run log folder from the registry), with its port
// opened once it is shown, as the user would open it: for the tests that end it from outside.
//   app_monitor_child [FILE]  FILE is opened at start, as `charge-monitor FILE` opens it: before
//                             the main loop runs.
// A line "open FILE" on stdin opens FILE from the main loop, as File → Open Run Log does. Each
// progress dialog and message box that shows prints "shown <its class>"; a progress dialog is
// made to show at its first step, and then waits for a line on stdin, so that the test can ask
// the program to end knowing that the dialog's own loop runs next. Each open that returns prints
// "opened <points of the voltage graph's first curve>".
#include "app/MainForm.h"
#include "app/monitor.h"
#include "chart/xygraph.h"
#include "ui/GraphForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSocketNotifier>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// False at the end of the input.
bool readLine(std::string& line) {
    line.clear();
    char c;
    while (::read(0, &c, 1) == 1) {
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void open(TfrmMain& window, const QString& file) {
    window.OpenFromCommandLine(file);
    const TSeries* curve = window.VoltageGraph->graph->FindSeries(1);
    std::printf("opened %d\n", curve ? curve->PointCount() : 0);
    std::fflush(stdout);
}

class Watch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* progress = qobject_cast<QProgressDialog*>(watched);
        // Titled as the file command begins: from its first step on, the dialog shows.
        if (progress && event->type() == QEvent::WindowTitleChange)
            if (auto* bar = progress->findChild<QProgressBar*>())
                connect(bar, &QProgressBar::valueChanged, progress, [progress](int value) {
                    if (value > progress->minimum())
                        progress->setMinimumDuration(0);
                });
        if (event->type() == QEvent::Show && progress) {
            say("shown QProgressDialog");
            std::string go;
            readLine(go);
        } else if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
            say("shown QMessageBox");
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Watch watch;
    app.installEventFilter(&watch);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    TfrmMain* window = nullptr;
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!readLine(line))
            commands.setEnabled(false);
        if (window && line.rfind("open ", 0) == 0)
            open(*window, QString::fromLocal8Bit(line.substr(5).c_str()));
    });
    return RunMonitor([&](TfrmMain& w) {
        window = &w;
        w.btnOpenCloseClick();
        if (!file.isEmpty())
            open(w, file);
    });
}
