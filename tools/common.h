// Helpers shared by the chargetool verbs: argument parsing, usage errors, stop signals.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// The arguments of one verb: "--name value" (or "--name=value") options, flags and positionals.
struct ParsedArgs {
    QMap<QString, QString> options;
    QStringList flags;
    QStringList positional;
    bool has(const QString& name) const { return options.contains(name) || flags.contains(name); }
};

// Splits args by the option names a verb knows (valued take one value, flags none; "--help" is
// always a flag). Returns an error text, empty on success.
QString parseArgs(const QStringList& args, const QStringList& valued, const QStringList& flags,
                  ParsedArgs& out);

// Whole number in [min, max]; false for anything else (signs, fractions, overflow, junk).
bool parseCount(const QString& text, uint64_t min, uint64_t max, uint64_t& out);
// Finite real in (0, max]; false for anything else.
bool parsePositive(const QString& text, double max, double& out);

// Prints "chargetool VERB: MESSAGE (see chargetool VERB --help)" on stderr; returns BadArguments.
int usageError(const char* verb, const QString& message);

// SIGINT, SIGTERM and SIGHUP set a flag instead of ending the process; SIGPIPE is ignored.
// Blocking calls then fail with EINTR, so loops see the request at once.
void installStopSignals();
bool stopRequested();
