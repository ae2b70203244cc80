// chargetool export FILE [--graph NAME]: the points of a graph data file as CSV.
#include "tools/common.h"
#include "tools/dumpjson.h"
#include "tools/verbs.h"

#include "graphfile/graphfiles.h"
#include "graphfile/pointcsv.h"
#include "graphfile/xyerror.h"

#include <QFile>

#include <cstdio>

namespace {

const char Help[] = "usage: chargetool export FILE [--graph current|voltage|temperature]\n"
                    "\n"
                    "Prints the points of a graph data file as CSV with the header\n"
                    "graph,series,x,y: every graph, or only the one named by --graph. Numbers\n"
                    "read back to the same double. When the file cannot be loaded whole, the\n"
                    "points loaded are printed, the message goes to stderr and the exit status\n"
                    "is 1.\n";

} // namespace

int runExport(const QStringList& args) {
    VerbArgs a("export", Help, {"graph"});
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList files = a.positional();
    if (files.size() != 1)
        return a.error(files.isEmpty() ? "FILE missing" : "one FILE only");
    // -1 stands for every graph, and is what WritePointsCsv gets when --graph is absent.
    int only = -1;
    if (a.has("graph")) {
        const QString name = a.value("graph");
        for (int i = 0; i < 3; ++i)
            if (name == QLatin1String(GraphNames[i]))
                only = i;
        // Still -1 here means the name matched none of the three, which must be an error: passed
        // on, it would print all graphs.
        if (only < 0)
            return a.error(QString("unknown graph '%1'").arg(name));
    }

    TxyGraph graphs[3];
    QString failure;
    try {
        // A failed load does not end the verb: the message is kept, and the points that did load
        // are printed first.
        LoadGraphs(files[0], {&graphs[0], &graphs[1], &graphs[2]});
    } catch (const EGraphFileError& e) {
        failure = e.Message();
    }
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    // The reason is taken before close(), which forgets it; the caller tells it.
    if (!WritePointsCsv(out, {&graphs[0], &graphs[1], &graphs[2]}, only) || !out.flush())
        stdoutFailed(out.errorString());
    // Hands the remaining rows to stdout before the message goes to stderr. The stream itself
    // stays open, since QFile only adopted it, and main can still check it.
    out.close();
    if (failure.isEmpty())
        return 0;
    std::fprintf(stderr, "chargetool export: %s\n", qPrintable(failure));
    return 1;
}
