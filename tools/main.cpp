// chargetool: one executable, one verb per job.
#include "tools/verbs.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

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
};

void usage(FILE* out) {
    std::fprintf(out, "usage: chargetool VERB [ARGS...]   (chargetool VERB --help)\n\nverbs:\n");
    for (const Verb& v : verbs)
        std::fprintf(out, "  %-9s %s\n", v.name, v.summary);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        usage(stderr);
        return BadArguments;
    }
    const QString verb = args.takeFirst();
    if (verb == "--help" || verb == "-h" || verb == "help") {
        usage(stdout);
        return 0;
    }
    for (const Verb& v : verbs)
        if (verb == v.name)
            return v.run(args);
    std::fprintf(stderr, "chargetool: unknown verb '%s' (try chargetool --help)\n",
                 qPrintable(verb));
    return BadArguments;
}
