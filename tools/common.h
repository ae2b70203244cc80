// Helpers shared by the chargetool verbs: argument parsing, usage errors, stop signals.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>

// The parser's error as a clause of a one-line message: "Unknown option 'x'." gives
// "unknown option 'x'".
QString parseError(const QCommandLineParser& parser);

// The arguments of one verb, read by QCommandLineParser: "--name value" (or "--name=value") for
// the options that take a value, bare flags, positionals, and "--help" for every verb. Option
// names are given without their dashes. A valued option may be given once, a repeated one as
// often as the user likes.
class VerbArgs {
public:
    VerbArgs(const char* verb, const char* help, const QStringList& valued,
             const QStringList& flags = {}, const QStringList& repeated = {});
    // -1 when the verb goes on; else its exit status, 0 once the help is printed on stdout, or
    // BadArguments once the one-line error is printed on stderr.
    int parse(const QStringList& args);

    bool has(const QString& name) const { return FParser.isSet(name); }
    QString value(const QString& name) const { return FParser.value(name); }
    // Every value of an option given more than once, in order.
    QStringList values(const QString& name) const { return FParser.values(name); }
    QStringList positional() const { return FParser.positionalArguments(); }
    // The one-line error about these arguments (usageError).
    int error(const QString& message) const;

private:
    const char* FVerb;
    const char* FHelp;
    QStringList FValued;
    QStringList FRepeated;
    QCommandLineParser FParser;
};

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

// Sends what is left of stdout; false when anything written to it was lost (a full disk, a
// reader gone), which is told once on stderr: "chargetool VERB: cannot write to stdout: REASON"
// (no verb: "chargetool: ..."), the reason the first failed write gave.
bool stdoutWritten(const char* verb);
// A write to stdout that failed, with the system's reason, for stdoutWritten to tell.
void stdoutFailed(const QString& reason);
