/*
 * Parses the command line twice, before and after the QApplication is created, then prints a text,
 * reports an error or hands over to RunMonitor, whose result becomes the exit status.
 */
#include "app/MainForm.h"
#include "app/commandline.h"
#include "app/monitor.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // Asked before the application object exists, so that they work without a display.
    QStringList Raw;
    for (int I = 1; I < argc; ++I)
        Raw << QString::fromLocal8Bit(argv[I]);
    const TCommandLine Asked = ParseCommandLine(Raw);
    // A Fail is passed over here: an option such as -platform is still in Raw and looks unknown to
    // the parser.
    if (Asked.Action == TCommandLine::PrintVersion || Asked.Action == TCommandLine::PrintUsage) {
        const QString Text = Asked.Action == TCommandLine::PrintVersion
                                 ? VersionText() + QLatin1Char('\n')
                                 : UsageText();
        std::fputs(Text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    // Qt's own options are gone from the arguments now.
    const TCommandLine Line = ParseCommandLine(QCoreApplication::arguments().mid(1));
    if (Line.Action == TCommandLine::Fail) {
        std::fprintf(stderr, "charge-monitor: %s\nTry 'charge-monitor --help'.\n",
                     Line.Error.toLocal8Bit().constData());
        return 2;
    }
    // Line can be captured by reference because RunMonitor calls this before its event loop
    // starts, while main is still waiting.
    return RunMonitor([&Line](TfrmMain& Window) {
        if (!Line.File.isEmpty())
            Window.OpenFromCommandLine(Line.File);
    });
}
