// The program's command line: charge-monitor [FILE], --version, --help.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
    enum TAction { Run, PrintVersion, PrintUsage, Fail };
    TAction Action = Run;
    QString File;  // a graph data file or run log to open once the window is shown
    QString Error; // for Fail: what is wrong, one line
};

// Arguments without the program's name. --help (-h) and --version win wherever they stand
// before "--"; after it every argument is a file name.
TCommandLine ParseCommandLine(const QStringList& Arguments);

// "charge-monitor 1.0.0+g9113492 (Qt 6.4.2)", the Qt the program runs with.
QString VersionText();
QString UsageText();
