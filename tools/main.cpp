// chargetool: one executable, one verb per job.
#include "tools/common.h"
#include "tools/verbs.h"

#include "platform/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#ifdef CM_REPORT
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// name is matched whole against the command line; run gets the arguments after the verb, and its
// result becomes the exit status of the process.
struct Verb {
    const char* name;
    int (*run)(const QStringList&);
    const char* summary;
};

const Verb verbs[] = {
    {"simulate", runSimulate, "a simulated charger on a pseudo-terminal"},
    {"record", runRecord, "the monitor without windows: samples as CSV"},
    {"dump", runDump, "a graph data file as JSON"},
    {"export", runExport, "the points of a graph data file as CSV"},
    {"import", runImport, "a recorded run as a graph data file"},
    {"summary", runSummary, "one row per run of recorded runs: charge, energy, outcome"},
    {"convert", runConvert, "a run as a spreadsheet's CSV or Battery Data Format, and back"},
#ifdef CM_REPORT
    {"report", runReport, "the PDF report of a run, or of runs compared"},
#endif
    {"upload", runUpload, "recorded runs into the lab's archive (PostgreSQL)"},
};

void usage(FILE* out) {
    std::fprintf(out, "usage: chargetool VERB [ARGS...]   (chargetool VERB --help)\n\nverbs:\n");
    for (const Verb& v : verbs)
        std::fprintf(out, "  %-9s %s\n", v.name, v.summary);
}

#ifdef CM_REPORT
// The verb: the first argument that is not an option.
bool VerbIs(int argc, char** argv, const char* verb) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            return std::strcmp(argv[i], verb) == 0;
    return false;
}
#endif

} // namespace

int main(int argc, char** argv) {
    // A report paints text and graphs: Qt Gui's application, on no display.
    std::unique_ptr<QCoreApplication> application;
#ifdef CM_REPORT
    if (VerbIs(argc, argv, "report")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notes on the platform (no runtime folder, fonts looked for) are none of the
        // user's: stderr keeps the report's own messages.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!application)
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // Options before the verb are chargetool's own; all after it belong to the verb.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "chargetool: %s (try chargetool --help)\n",
                     qPrintable(parseError(parser)));
        return BadArguments;
    }
    if (parser.isSet(version)) {
        std::printf("chargetool %s (Qt %s)\n", qPrintable(ProgramVersion()), qVersion());
        return stdoutWritten(nullptr) ? 0 : 1;
    }
    QStringList args = parser.positionalArguments();
    if (parser.isSet(help) || args.value(0) == "help") {
        usage(stdout);
        return stdoutWritten(nullptr) ? 0 : 1;
    }
    if (args.isEmpty()) {
        usage(stderr);
        return BadArguments;
    }
    const QString verb = args.takeFirst();
    for (const Verb& v : verbs)
        if (verb == v.name) {
            // Output that did not arrive is a failure, whatever the verb made of its input.
            const int status = v.run(args);
            return stdoutWritten(v.name) || status != 0 ? status : 1;
        }
    std::fprintf(stderr, "chargetool: unknown verb '%s' (try chargetool --help)\n",
                 qPrintable(verb));
    return BadArguments;
}
