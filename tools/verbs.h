// The verbs of chargetool. Each takes the arguments after the verb and returns the exit status.
#pragma once

#include <QStringList>

int runSimulate(const QStringList& args);
int runRecord(const QStringList& args);
int runDump(const QStringList& args);
int runExport(const QStringList& args);
int runImport(const QStringList& args);
int runSummary(const QStringList& args);
int runConvert(const QStringList& args);
#ifdef CM_REPORT
int runReport(const QStringList& args);
#endif
int runUpload(const QStringList& args);

// Exit status for bad arguments: the message goes to stderr.
inline constexpr int BadArguments = 2;
