/*
 * Turns the argument list into a TCommandLine that tells the caller to run, print or fail, and
 * composes the texts to print. The parser itself prints nothing and does not exit, so main can
 * call it twice, before and after Qt has taken its own options out of the list.
 */
#include "app/commandline.h"

#include "platform/version.h"

namespace {

TCommandLine Failed(const QString& Error) {
    TCommandLine Line;
    Line.Action = TCommandLine::Fail;
    Line.Error = Error;
    return Line;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& Arguments) {
    const int End = Arguments.indexOf(QStringLiteral("--"));
    // Without "--", indexOf gives -1 and the whole list is searched for options.
    const QStringList Options = End < 0 ? Arguments : Arguments.mid(0, End);
    TCommandLine Line;
    // Tested before --version and before the file loop, so "--version -x --help" gives the usage
    // text, not an error.
    if (Options.contains(QStringLiteral("--help")) || Options.contains(QStringLiteral("-h"))) {
        Line.Action = TCommandLine::PrintUsage;
        return Line;
    }
    if (Options.contains(QStringLiteral("--version"))) {
        Line.Action = TCommandLine::PrintVersion;
        return Line;
    }
    QStringList Files;
    for (int I = 0; I < Arguments.size(); ++I) {
        const QString& Argument = Arguments[I];
        if (I == End)
            continue;
        // A lone "-" counts as a file name, and so does "-x" after "--"; a second "--" is also
        // one, as only the first is skipped.
        if ((End < 0 || I < End) && Argument.startsWith(QLatin1Char('-')) && Argument != "-")
            return Failed(QStringLiteral("unknown option '%1'").arg(Argument));
        Files << Argument;
    }
    if (Files.size() > 1)
        return Failed(QStringLiteral("one file at a time, not %1").arg(Files.size()));
    if (!Files.isEmpty())
        Line.File = Files.first();
    return Line;
}

QString VersionText() {
    return QStringLiteral("charge-monitor %1 (Qt %2)")
        .arg(ProgramVersion(), QLatin1String(qVersion()));
}

QString UsageText() {
    return QStringLiteral(
        "usage: charge-monitor [FILE]\n"
        "       charge-monitor --version | --help\n"
        "\n"
        "Shows the voltage, current and temperature a battery charger reports on a serial line,\n"
        "and records them in the run log.\n"
        "\n"
        "  FILE       open a graph data file (as File > Open Graphs Data) or a run log (as\n"
        "             File > Open Run Log) once the window is shown; which one it is, is told\n"
        "             by the file's contents\n"
        "  --version  print the program's version and the Qt it runs with\n"
        "  -h, --help print this text\n"
        "\n"
        "Qt's own options (-platform, -style, ...) are taken as well.\n");
}
