// chargetool dump FILE: a graph data file as JSON, loaded exactly as the Open command does.
#include "runsummary/summaryjson.h"
#include "tools/common.h"
#include "tools/dumpjson.h"
#include "tools/verbs.h"

#include "graphfile/graphfiles.h"
#include "graphfile/xyerror.h"

#include <cstdio>

namespace {

const char Help[] =
    "usage: chargetool dump FILE\n"
    "\n"
    "Loads the three graphs of a graph data file (current, voltage, temperature)\n"
    "and prints them as one JSON object: {\"graphs\": [G, G, G]}. When the load\n"
    "fails, the object also holds \"error\" with the message, the graphs show what\n"
    "was loaded, and the exit status is 1.\n";

} // namespace

int runDump(const QStringList& args) {
    VerbArgs a("dump", Help, {});
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList files = a.positional();
    if (files.size() != 1)
        return a.error(files.isEmpty() ? "FILE missing" : "one FILE only");

    // Declared outside the try block, so that graphs loaded before a failure are still there to
    // print.
    TxyGraph graphs[3];
    QByteArray failure;
    try {
        LoadGraphs(files[0], {&graphs[0], &graphs[1], &graphs[2]});
    } catch (const EGraphFileError& e) {
        // Stored as quoted JSON text, so even an empty message leaves failure non-empty and still
        // yields the "error" member and status 1.
        failure = JsonString(e.Message());
    }
    // Up to a buffer's worth of text stays in out until its destructor flushes it on return, which
    // comes before main checks stdout.
    TextOut out(stdout);
    out << "{\"graphs\": [";
    for (int i = 0; i < 3; ++i) {
        out << (i ? ",\n" : "\n");
        writeGraphJson(out, graphs[i]);
    }
    out << "\n]";
    // The graphs array is closed by now, so the error follows it as a second member of the outer
    // object.
    if (!failure.isEmpty())
        out << ",\n\"error\": " << failure;
    out << "}\n";
    return failure.isEmpty() ? 0 : 1;
}
