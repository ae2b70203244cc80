/*
 * Reads a verb's options, turns bad input into one-line messages on stderr, and keeps two pieces
 * of process-wide state: whether a stop was asked for, and why writing to stdout first failed. A
 * verb builds its argument reader, calls parse() and goes on only at -1. Lost output is noted
 * where it is noticed, and main asks for the verdict after the verb returns.
 */
#include "tools/common.h"
#include "tools/verbs.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

QString parseError(const QCommandLineParser& parser) {
    QString message = parser.errorText();
    if (message.endsWith('.'))
        message.chop(1);
    // A message that was only a full stop is empty by now, and message[0] needs a character to
    // exist.
    if (!message.isEmpty())
        message[0] = message[0].toLower();
    return message;
}

VerbArgs::VerbArgs(const char* verb, const char* help, const QStringList& valued,
                   const QStringList& flags, const QStringList& repeated)
    : FVerb(verb), FHelp(help), FValued(valued), FRepeated(repeated) {
    // "-name" reads as "--name", so a mistyped option is named whole in the error.
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    FParser.addOption(QCommandLineOption("help"));
    for (const QString& name : valued)
        FParser.addOption(QCommandLineOption(name, QString(), "value"));
    for (const QString& name : flags)
        FParser.addOption(QCommandLineOption(name));
    for (const QString& name : repeated)
        FParser.addOption(QCommandLineOption(name, QString(), "value"));
}

int VerbArgs::parse(const QStringList& args) {
    // QCommandLineParser takes the first entry for the program's name and skips it, so the verb
    // fills that place.
    if (!FParser.parse(QStringList(FVerb) + args))
        return error(parseError(FParser));
    // The parser itself accepts repeats and value() would give the last one, so a second --to is
    // refused here, even beside --help.
    for (const QString& name : FValued)
        if (FParser.values(name).size() > 1)
            return error(QString("option --%1 given twice").arg(name));
    if (FParser.isSet("help")) {
        std::fputs(FHelp, stdout);
        return 0;
    }
    return -1;
}

int VerbArgs::error(const QString& message) const {
    return usageError(FVerb, message);
}

bool parseCount(const QString& text, uint64_t min, uint64_t max, uint64_t& out) {
    // toULongLong alone would take " 5" and "+5"; wanting a digit first rules out spaces and
    // signs.
    if (text.isEmpty() || !text[0].isDigit())
        return false;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value < min || value > max)
        return false;
    out = value;
    return true;
}

bool parsePositive(const QString& text, double max, double& out) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0 || value > max)
        return false;
    out = value;
    return true;
}

int usageError(const char* verb, const QString& message) {
    std::fprintf(stderr, "chargetool %s: %s (see chargetool %s --help)\n", verb,
                 qPrintable(message), verb);
    return BadArguments;
}

namespace {

// A signal handler may portably write little else than a volatile sig_atomic_t, so the handler
// only sets this.
volatile std::sig_atomic_t stopFlag = 0;

void onStopSignal(int) {
    stopFlag = 1;
}

} // namespace

void installStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a pending sleep or wait returns with EINTR
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE and can be reported instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() {
    return stopFlag != 0;
}

namespace {

QString& stdoutFailure() {
    static QString reason;
    return reason;
}

} // namespace

void stdoutFailed(const QString& reason) {
    // An empty reason stands for "no failure", so a failure without one gets a text; later reasons
    // never replace the first.
    if (stdoutFailure().isEmpty())
        stdoutFailure() = reason.isEmpty() ? QString("a write failed") : reason;
}

bool stdoutWritten(const char* verb) {
    static bool told = false;
    // fflush reports what fails now and sets errno; ferror catches an earlier failed write, whose
    // errno may be long overwritten.
    if (std::fflush(stdout) != 0)
        stdoutFailed(QString::fromLocal8Bit(std::strerror(errno)));
    else if (std::ferror(stdout))
        stdoutFailed(QString());
    if (stdoutFailure().isEmpty())
        return true;
    if (!told)
        std::fprintf(stderr, "chargetool%s%s: cannot write to stdout: %s\n", verb ? " " : "",
                     verb ? verb : "", qPrintable(stdoutFailure()));
    told = true;
    return false;
}
