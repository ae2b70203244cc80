// chargetool import RUN.csv OUT.dat: a recorded run as the graph data file the monitor saves.
#include "tools/common.h"
#include "tools/verbs.h"

#include "runlog/replay.h"

#include <cstdio>
#include <stdexcept>

namespace {

const char Help[] =
    "usage: chargetool import RUN.csv OUT.dat\n"
    "\n"
    "Reads a run as chargetool record prints it or the monitor's run log keeps it\n"
    "(time_s,voltage_V,current_A,temperature,state,error) and writes OUT.dat, the\n"
    "graph data file that Save Graph Data would write had those samples arrived\n"
    "live: a row of time 0 clears the graphs, as a restart of the charger does.\n"
    "OUT.dat opens in the monitor with File > Open Graphs Data.\n"
    "\n"
    "Exit status 1, with the message on stderr and no OUT.dat written, when RUN.csv\n"
    "cannot be read or holds a line that is not a sample row (the first of them\n"
    "are named by their line numbers), or when OUT.dat cannot be written whole: an\n"
    "OUT.dat already there is then left as it was. OUT.dat must be a regular file\n"
    "other than RUN.csv.\n";

} // namespace

// Checks the arguments and turns the outcome of ImportRun() into an exit status: BadArguments for
// a bad command line, 1 for a failed import, 0 for success or --help.
int runImport(const QStringList& args) {
    VerbArgs a("import", Help, {});
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList files = a.positional();
    // None or one name gives the first message, three or more the second. The order matters below:
    // files[0] is the run, files[1] the file to write.
    if (files.size() != 2)
        return a.error(files.size() < 2 ? "RUN.csv and OUT.dat wanted"
                                        : "only RUN.csv and OUT.dat");
    try {
        // A normal return counts as success, so a failure has to arrive as an exception. Uncaught,
        // it would end the process through std::terminate instead of with a message and status 1.
        ImportRun(files[0], files[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chargetool import: %s\n", e.what());
        return 1;
    }
    return 0;
}
