// A monitor to be killed: opens the port DEVICE, logs its run into FOLDER, and after each display
// cycle prints how many points the voltage graph shows and the time of the last one.
#include "app/MainForm.h"
#include "chart/xygraph.h"
#include "link/commun.h"
#include "serial/comport.h"
#include "ui/GraphForm.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    TfrmMain w;
    w.show();
    w.RefreshTimer->stop();
    w.Options.SetValue("RunLogFolder", QString::fromLocal8Bit(argv[2]));
    w.ApplyOptions();
    w.Communicator->Port().SetPort(QString::fromLocal8Bit(argv[1]));
    w.btnOpenCloseClick();
    QTimer cycle;
    QObject::connect(&cycle, &QTimer::timeout, [&] {
        w.RefreshDisplay();
        const TSeries* s = w.VoltageGraph->graph->FindSeries(1);
        const int n = s ? s->PointCount() : 0;
        std::printf("%d %.17g\n", n, n ? s->Points().back().x : 0.0);
        std::fflush(stdout);
    });
    cycle.start(50);
    return app.exec();
}
