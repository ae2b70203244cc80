#include "tools/common.h"
#include "tools/verbs.h"

#include <cmath>
#include <csignal>
#include <cstdio>

QString parseArgs(const QStringList& args, const QStringList& valued, const QStringList& flags,
                  ParsedArgs& out) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith("--") || arg == "--") {
            out.positional << arg;
            continue;
        }
        const int eq = arg.indexOf('=');
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (name == "--help" || flags.contains(name)) {
            if (eq >= 0)
                return QString("option %1 takes no value").arg(name);
            out.flags << name;
        } else if (valued.contains(name)) {
            if (out.options.contains(name))
                return QString("option %1 given twice").arg(name);
            if (eq >= 0)
                out.options[name] = arg.mid(eq + 1);
            else if (i + 1 < args.size())
                out.options[name] = args[++i];
            else
                return QString("option %1 needs a value").arg(name);
        } else {
            return QString("unknown option %1").arg(name);
        }
    }
    return {};
}

bool parseCount(const QString& text, uint64_t min, uint64_t max, uint64_t& out) {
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
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() {
    return stopFlag != 0;
}
