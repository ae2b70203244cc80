// chargetool report RUN.csv... [-o FILE.pdf]: the PDF report of a run, or of runs compared.
#include "tools/common.h"
#include "tools/verbs.h"

#include "chargers/chargerstore.h"
#include "lab/labsettings.h"
#include "platform/registry.h"
#include "report/report.h"

#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace {

const char Help[] =
    "usage: chargetool report RUN.csv... [-o FILE.pdf]\n"
    "\n"
    "Writes the PDF report of a run (as chargetool record prints it or the monitor's\n"
    "run log keeps it; the files of one run that went on in files of its own, given\n"
    "together, are one run), or of several runs compared: for each run its charger,\n"
    "the station (the lab's name of this bench), its start, the battery, device under\n"
    "test, operator and notes given for it (RUN.csv.meta.json), its summary as\n"
    "chargetool summary makes it in true units (temperatures in degrees Celsius where\n"
    "the monitor keeps a calibration for its charger, else the charger's counts),\n"
    "the time in each charger state, its gaps and the alarms of its events file\n"
    "(RUN.csv.events.csv); then the voltage, current and temperature of every run\n"
    "as the monitor draws them, a curve a run, gaps left as gaps. The page is A4, or\n"
    "Letter where the locale uses it (LC_PAPER is not read: the locale's country).\n"
    "Without -o the report is RUN.pdf (the first run's name) in the working folder.\n"
    "No display is needed.\n"
    "\n"
    "Exit status 1, with the message on stderr, when a run cannot be read or holds\n"
    "lines that are not sample rows, or FILE.pdf cannot be written whole (an old\n"
    "file is then left as it was).\n";

} // namespace

// Reads settings and chargers, then the runs, and writes the PDF last. Bad arguments end through
// a.error(), a failed read or write with status 1.
int runReport(const QStringList& args) {
    VerbArgs a("report", Help, {"o"});
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList files = a.positional();
    if (files.isEmpty())
        return a.error("RUN.csv missing");
    if (a.has("o") && a.value("o").isEmpty())
        return a.error("-o wants a file name");
    // Only the last suffix and the folder are dropped: "runs/a.b.csv" gives "a.b.pdf" in the
    // working folder. With several runs the first file given names the report.
    const QString output =
        a.has("o") ? a.value("o") : QFileInfo(files[0]).completeBaseName() + QStringLiteral(".pdf");
    QStringList problems;
    const TChargerList chargers = LoadChargers(&problems);
    const TLabSettings lab = LoadLabSettings(&problems);
    // Taken after both loads but put in front, so it is told first. It may be empty, hence the
    // check in the loop. None of these problems stops the report.
    problems.prepend(TakeRegistryNotice());
    for (const QString& problem : problems)
        if (!problem.isEmpty())
            std::fprintf(stderr, "chargetool report: %s\n", qPrintable(problem));
    try {
        // Files that are parts of one run are joined first, so they make one curve and not
        // several. The calibration is looked up for each file by the lambda, among the chargers
        // loaded above.
        TReportInput input =
            ReadReportRuns(GroupRunParts(files), FirstChargerDefaultName,
                           [&](const QString& file) { return RunFileCalibration(chargers, file); });
        input.Station = lab.StationName();
        input.Locale = QLocale::system();
        // Saved only when every run has been read, so a bad run file never gets as far as the
        // output.
        SaveReport(input, output);
    } catch (const std::exception& e) {
        // Reading and saving tell their failures by exceptions, and both end here with the reason
        // on stderr.
        std::fprintf(stderr, "chargetool report: %s\n", e.what());
        return 1;
    }
    return 0;
}
