// chargetool convert: a run as a spreadsheet's wide CSV or a Battery Data Format CSV, and a BDF
// CSV back into a run.
#include "tools/common.h"
#include "tools/verbs.h"

#include "chargers/chargerstore.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "runexport/bdfread.h"
#include "runexport/runexport.h"
#include "runexport/runmeta.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

const char Help[] =
    "usage: chargetool convert RUN.csv... --to wide|bdf [-o FILE] [--from S] [--to-time S]\n"
    "                          [--every K]\n"
    "       chargetool convert FILE.bdf.csv --to run [-o FILE]\n"
    "\n"
    "Writes a run (as chargetool record prints it or the monitor's run log keeps it;\n"
    "the files of one run that went on in files of its own, given together, read as\n"
    "one) to FILE, or to stdout without -o.\n"
    "\n"
    "--to wide: one row per sample, for a spreadsheet, with the header\n"
    "time_s,local_time,voltage_V,current_A,temperature_counts,state,state_name,\n"
    "error,error_name, and temperature_C after temperature_counts when the monitor\n"
    "keeps a calibration for the run's charger. local_time is the start the file's\n"
    "name gives (run-YYYYMMDD-HHMMSS.csv) plus time_s, as yyyy-MM-dd HH:mm:ss.zzz\n"
    "local time; empty when the start is not known and for Sleep rows (state 8),\n"
    "whose clock restarted. More rows than a spreadsheet opens (1048575) are\n"
    "written all the same, with a warning on stderr naming the --every that fits.\n"
    "\n"
    "--to bdf: the Battery Data Format's CSV: Test Time / s, Voltage / V,\n"
    "Current / A, Unix Time / s (when the start is known), Cycle Count / 1 (the\n"
    "run's number in the file, as chargetool summary counts them), Step Count / 1\n"
    "(one more at each change of the charger's state), the cumulative Charging and\n"
    "Discharging Capacity / Ah and Energy / Wh of the run (the summary's integrals:\n"
    "the last row of a run holds its charge_in_Ah, charge_out_Ah, energy_in_Wh and\n"
    "energy_out_Wh), and Surface Temperature T1 / degC when the charger is\n"
    "calibrated. Sleep rows (a cool-down, with no time of the charge) are left out.\n"
    "With -o, FILE.meta.json beside it holds the charger, the start, the\n"
    "calibration and the run's metadata (battery, dut, operator, notes).\n"
    "\n"
    "--from S and --to-time S keep the rows of the charge's clock from S to S\n"
    "seconds (Sleep rows never); --every K the first of every K rows.\n"
    "\n"
    "--to run: reads a Battery Data Format CSV (its columns found by their labels)\n"
    "into a run: time, voltage and current as they stand; the temperature counts\n"
    "from Surface Temperature T1 / degC through the calibration its side file\n"
    "names (a BDF written here), else 0; every row state 6 (\"Battery charge\") and\n"
    "error 0, the format having neither. A run written to BDF and read back keeps\n"
    "every sample's time, voltage and current exactly.\n"
    "\n"
    "Exit status 1, with the message on stderr, when an input cannot be read or holds\n"
    "lines that are not rows (the first of them named by their line numbers), or\n"
    "FILE cannot be written whole (an old FILE is then left as it was).\n";

// Flushes stdout first, so that rows already printed come before the message when both streams end
// in the same place. The result is the verb's exit status, to be returned at once.
int fail(const QString& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "chargetool convert: %s\n", qPrintable(message));
    return 1;
}

// Takes any finite number, negative ones included. Unlike parseCount it writes out even when it
// fails (0 for junk), so the caller must drop the value on false.
bool parseSeconds(const QString& text, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}

} // namespace

// Checks the arguments first, then splits into two paths: a BDF file read back into a run, or a
// run exported as wide or BDF. Both write either to a named file or to stdout. Input trouble
// arrives as exceptions and becomes status 1 through fail(); a failed write to stdout is only
// noted, and main turns status 0 into 1 for it.
int runConvert(const QStringList& args) {
    VerbArgs a("convert", Help, {"to", "o", "from", "to-time", "every"});
    // Any status from 0 up ends the verb here: 0 after --help, BadArguments after an error. Only
    // -1 passes.
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList files = a.positional();
    if (files.isEmpty())
        return a.error("FILE missing");
    if (!a.has("to"))
        return a.error("--to wide, bdf or run wanted");
    const QString to = a.value("to");
    if (to != "wide" && to != "bdf" && to != "run")
        return a.error(QString("unknown --to '%1' (wide, bdf or run)").arg(to));
    const QString output = a.value("o");
    // An empty output name means stdout further down, so an explicit empty -o must be caught here
    // or it would silently print the result.
    if (a.has("o") && output.isEmpty())
        return a.error("-o wants a file name");

    if (to == "run") {
        if (files.size() != 1)
            return a.error("one FILE.bdf.csv only");
        // Options that only the export path reads are refused, so that nobody takes "--to run
        // --from 60" for a trimmed run.
        for (const char* option : {"from", "to-time", "every"})
            if (a.has(option))
                return a.error(QString("--%1 is for --to wide and bdf").arg(option));
        const TTemperatureCalibration calibration = BdfCalibration(files[0]);
        try {
            if (!output.isEmpty()) {
                // With a named file the opening, reading and writing are all left to this call;
                // whatever it throws ends in the handler below.
                ConvertBdfFile(files[0], output, calibration);
                return 0;
            }
            QFile in(files[0]);
            QString reason;
            if (!OpenRegularFile(in, reason))
                return fail(CannotOpenFileText(files[0], reason));
            QFile out;
            // QFile adopts the stdio stream without owning it: closing or destroying out flushes
            // it but leaves stdout open for the check main makes afterwards.
            out.open(stdout, QIODevice::WriteOnly);
            bool writeFailed = false;
            ConvertBdf(in, files[0], out, calibration, writeFailed);
            // flush() is tried only when the conversion lost nothing, so errorString() still
            // speaks of the write that failed. The function goes on to return 0; stdoutFailed is
            // what makes the process fail.
            if (writeFailed || !out.flush())
                stdoutFailed(out.errorString());
        } catch (const std::exception& e) {
            // in and out are destroyed before this handler runs, so rows still held by out have
            // been handed to stdout before the message is printed.
            return fail(QString::fromLocal8Bit(e.what()));
        }
        return 0;
    }

    TExportChoice choice;
    if (a.has("from") || a.has("to-time")) {
        choice.Ranged = true;
        // Both ends start open, so one option alone bounds one side: "--from 60" gives 60 to
        // infinity, "--to-time 60" gives minus infinity to 60.
        choice.From = -std::numeric_limits<double>::infinity();
        choice.To = std::numeric_limits<double>::infinity();
        if (a.has("from") && !parseSeconds(a.value("from"), choice.From))
            return a.error(QString("--from wants seconds, not '%1'").arg(a.value("from")));
        if (a.has("to-time") && !parseSeconds(a.value("to-time"), choice.To))
            return a.error(QString("--to-time wants seconds, not '%1'").arg(a.value("to-time")));
        // Equal ends pass: "--from 60 --to-time 60" is a range of one instant, while 90 to 60 is
        // an error.
        if (choice.From > choice.To)
            return a.error("--from comes after --to-time");
    }
    if (a.has("every")) {
        uint64_t every = 0;
        // Zero is refused, as "the first of every 0 rows" has no meaning. The upper bound, 2 to
        // the power 40, keeps the cast to qint64 below free of overflow.
        if (!parseCount(a.value("every"), 1, uint64_t(1) << 40, every))
            return a.error(
                QString("--every wants a whole number from 1, not '%1'").arg(a.value("every")));
        choice.Every = qint64(every);
    }
    const std::vector<QStringList> runs = GroupRunParts(files);
    // Several files are fine as long as they group into one run; files of two runs make two groups
    // and are refused before anything is read.
    if (runs.size() != 1)
        return a.error("the files of one run only");
    const TExportFormat format = to == "wide" ? TExportFormat::Wide : TExportFormat::Bdf;

    // Only the degrees need the chargers' calibrations: trouble with them is told, and the
    // conversion goes on.
    QStringList problems;
    const TChargerList chargers = LoadChargers(&problems);
    // The notice goes in front, so it is told before the chargers' own problems. It may be empty,
    // which is why the loop skips empty texts.
    problems.prepend(TakeRegistryNotice());
    for (const QString& problem : problems)
        if (!problem.isEmpty())
            std::fprintf(stderr, "chargetool convert: %s\n", qPrintable(problem));
    try {
        const TRunData run = ReadRun(runs.front(), FirstChargerDefaultName);
        // The run's first file stands for the whole run, here for the calibration and below for
        // the metadata, however many parts were given.
        const TTemperatureCalibration calibration = RunFileCalibration(chargers, run.Files[0]);
        // Counts the rows after --from, --to-time and --every have been applied, so the warning
        // below concerns what is really written.
        const qint64 rows = qint64(ExportRows(run, format, choice).size());
        if (format == TExportFormat::Wide && rows > SpreadsheetRowLimit)
            std::fprintf(stderr,
                         "chargetool convert: warning: %lld rows, more than a spreadsheet opens "
                         "(%lld); --every %lld keeps them within\n",
                         (long long)rows, (long long)SpreadsheetRowLimit,
                         (long long)(choice.Every * EveryForSpreadsheet(rows)));
        if (!output.isEmpty()) {
            TRunMeta meta;
            QString why;
            // Unreadable metadata is told but does not stop the export, which goes on with meta as
            // the call left it.
            if (!ReadRunMeta(run.Files[0], meta, why))
                std::fprintf(stderr, "chargetool convert: %s\n", qPrintable(why));
            ExportRun(run, format, choice, calibration, meta, output);
            return 0;
        }
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        const std::vector<qint64> chosen = ExportRows(run, format, choice);
        // Both writers get the same chosen rows and calibration and report a failed write by
        // returning false, not by throwing.
        const bool written = format == TExportFormat::Wide
                                 ? WriteWideCsv(out, run, chosen, calibration)
                                 : WriteBdfCsv(out, run, chosen, calibration);
        // As in the other direction, a failed write is only noted here; the 0 returned below
        // becomes 1 in main.
        if (!written || !out.flush())
            stdoutFailed(out.errorString());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
