// chargetool summary [--json] FILE...: one row per run of each sample CSV.
#include "tools/common.h"
#include "tools/dumpjson.h"
#include "tools/verbs.h"

#include "alarms/alarmevents.h"
#include "chargers/chargerstore.h"
#include "graphfile/pointcsv.h"
#include "platform/lockfile.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "runexport/runmeta.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"
#include "runsummary/summaryjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

// Turns sample CSV files into one CSV row, or one JSON object, per run. The arguments are grouped
// into lists of part files, and the parts of a group are read through one callback as a single
// stream of samples, which SummarizeRuns cuts into runs. The group's charger, calibration, side
// file and alarm counts are then looked up once and printed with each of those runs. A sample file
// that cannot be opened or read, or that holds bad lines, sets the exit status to 1 and the work
// goes on; trouble with calibrations or a side file is only told.
const char Help[] =
    "usage: chargetool summary [--json] FILE...\n"
    "\n"
    "Prints one row per run of each sample CSV, as chargetool record prints it or\n"
    "the monitor's run log keeps it (time_s,voltage_V,current_A,temperature,state,\n"
    "error). The files of one run given together (run-YYYYMMDD-HHMMSS.csv and its\n"
    "-2, -3 ..., where the run log went on in a new file) are read as one, in the\n"
    "order of their parts; its rows name the first. A run is one charge, split as\n"
    "the run log splits them: a run begins at the first row, at a \"Just powered\"\n"
    "row (state 7) after a row of another state, and at the first row that is not\n"
    "Sleep (state 8) after Sleep rows. The Sleep rows after a charge are its\n"
    "cool-down: counted apart, never in its figures.\n"
    "The CSV has the header\n"
    "file,run,start,duration_s,samples,gaps,gap_s,charge_in_Ah,charge_out_Ah,\n"
    "energy_in_Wh,energy_out_Wh,v_min_V,v_max_V,v_end_V,i_max_A,t_min,t_max,outcome,\n"
    "outcome_s,charger,first_s,joined,cooldown_samples,cooldown_s,t_cooldown_end,\n"
    "t_max_C,battery,notes,alarms\n"
    "run counts from 1 in each file (in each run's files); start (local time) is\n"
    "known only for the first run of a file named as the run log names them\n"
    "(run-YYYYMMDD-HHMMSS.csv, and run-NAME-YYYYMMDD-HHMMSS.csv for the chargers\n"
    "after the first). A figure that is not finite (a sum that overflowed) is\n"
    "empty. duration_s is the charge's clock at its last row, first_s at its first;\n"
    "joined is 1 when the first row came a gap or more after the charge's start\n"
    "(the port was opened on a charge under way: charge and energy cover the\n"
    "recorded part only). A gap is a step longer than 2 s and than 3 median steps:\n"
    "no charge or energy is counted across it. samples counts every row, the\n"
    "cool-down's too; cooldown_s is the cool-down's rows times the charge's median\n"
    "step (Sleep rows carry no time), t_cooldown_end the temperature of its last\n"
    "row. t_min, t_max and t_cooldown_end are the charger's ADC counts; t_max_C is\n"
    "the highest temperature in degrees Celsius, from the calibration the monitor\n"
    "keeps for the file's charger, empty when it has none. The outcome is the first\n"
    "of the errors 1, 2, 3, else \"No result\", \"No charge\" for a run of Sleep rows\n"
    "only, or \"Running\" for a run file a running monitor is writing now. The\n"
    "charger is named from the file name: NAME, or \"Charger 1\" for the first\n"
    "charger's files; empty for a file named otherwise. battery and notes are\n"
    "what the user gave for the run (the Runs window keeps them in RUN.csv.meta.json\n"
    "beside the run's first file); a side file that cannot be read is told on\n"
    "stderr and leaves them empty. alarms is the number of alarms raised in the\n"
    "run, from the events files beside its files (RUN.csv.events.csv; none: 0).\n"
    "Of a file holding several runs (they follow one another from the file's\n"
    "start), an alarm goes to the last run begun by its local_time whose charge's\n"
    "clock covers its time_s; one without a time_s (nodata, lost) or whose time_s\n"
    "no such run covers, to the last run begun by its local_time.\n"
    "\n"
    "--json prints the same as {\"runs\": [...]}, with the seconds in each charger\n"
    "state and the samples with each error code, and battery, dut, operator and\n"
    "notes, and alarms; a charger, a t_max_C, a figure or a field not given is\n"
    "null.\n"
    "\n"
    "Exit status 1, with the message on stderr, when a file cannot be read or holds\n"
    "lines that are not sample rows (the first of them are named by their line\n"
    "numbers): the rows of the good lines are printed all the same, and the other\n"
    "files are summarised.\n";

} // namespace

int runSummary(const QStringList& args) {
    VerbArgs a("summary", Help, {}, {"json"});
    // Parsing gives -1 to go on; 0 or more is an exit status, for help printed or a bad argument.
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList files = a.positional();
    if (files.isEmpty())
        return a.error("FILE missing");
    const bool json = a.has("json");

    int status = 0;
    TextOut out(stdout);
    // The rows printed so far go out before the message, so the two streams read in order.
    const auto fail = [&status, &out](const QString& message) {
        // Two buffers are emptied in this order: what out still holds must reach stdout before
        // stdout itself is pushed out.
        out.flush();
        std::fflush(stdout);
        std::fprintf(stderr, "chargetool summary: %s\n", qPrintable(message));
        status = 1;
    };
    // The calibrations the monitor keeps: only t_max_C needs them, so trouble with them is told
    // and the summary goes on.
    QStringList problems;
    const TChargerList chargers = LoadChargers(&problems);
    // Taken after LoadChargers, so that a notice raised by that load is in it. It may be empty,
    // which the loop below skips. These messages bypass fail, so they leave the exit status at 0.
    problems.prepend(TakeRegistryNotice());
    for (const QString& problem : problems)
        if (!problem.isEmpty())
            std::fprintf(stderr, "chargetool summary: %s\n", qPrintable(problem));
    out << (json ? "{\"runs\": [" : SummaryCsvHeader);
    // Written before each JSON object, not after it, so no comma trails the last one: the first
    // run gets a bare line break, later ones ",\n". With no runs at all the output is still a
    // valid empty array.
    const char* separator = "\n";
    for (const QStringList& parts : GroupRunParts(files)) {
        // The rows of the run's files one after another; a file that cannot be opened or read
        // is told, and the others are read all the same.
        struct TPart {
            QString file;
            // The reader works on the file behind this pointer. Holding both by pointer keeps the
            // QFile at one address while parts move into and within the vector. Members are
            // destroyed in reverse order, so the reader goes before its file; keep them declared
            // this way round.
            std::unique_ptr<QFile> in;
            std::unique_ptr<TSampleCsvReader> reader;
            QString readError;
        };
        std::vector<TPart> opened;
        for (const QString& file : parts) {
            auto in = std::make_unique<QFile>(file);
            QString reason;
            if (!OpenRegularFile(*in, reason)) {
                fail(CannotOpenFileText(file, reason));
                continue;
            }
            auto reader = std::make_unique<TSampleCsvReader>(*in);
            opened.push_back({file, std::move(in), std::move(reader), QString()});
        }
        // Each failure has been told by now, and the front() and back() calls below need at least
        // one part.
        if (opened.empty())
            continue;
        // Kept outside the callback, so that each call resumes in the part where the last one
        // stopped.
        std::size_t reading = 0;
        // Fills sample and returns true, or returns false once the last part is used up. A part
        // that ends or throws moves the loop to the next part within the same call, so a run that
        // goes on in a second file sees no break between them.
        const auto next = [&](TChargeSample& sample) {
            for (; reading < opened.size(); ++reading) {
                TPart& part = opened[reading];
                try {
                    if (part.reader->Next(sample))
                        return true;
                } catch (const std::exception& e) {
                    // Caught here because an exception passing through SummarizeRuns would lose
                    // the runs gathered so far. The rows before the error still count; the text is
                    // kept and told after the group's rows are printed.
                    part.readError = QString::fromLocal8Bit(e.what());
                }
            }
            return false;
        };
        // The first part that opened, which is not the group's first when that one failed. Its
        // name decides the start time, the charger, the calibration and the side file for the
        // whole group.
        const QString file = opened.front().file;
        std::vector<TRunSummary> runs = SummarizeRuns(next, RunStartFromFileName(file));
        // Only the end of the last part can still be growing, so only the last run can be marked
        // as running. A part whose reading failed is not asked about.
        if (opened.back().readError.isEmpty() && IsBeingWritten(opened.back().file))
            runs.back().Running = true;
        const QString charger = RunFileCharger(file, FirstChargerDefaultName);
        const TTemperatureCalibration calibration = RunFileCalibration(chargers, file);
        TRunMeta meta;
        QString metaProblem;
        // Told without fail: a bad side file costs the battery and notes, not the exit status.
        if (!ReadRunMeta(file, meta, metaProblem))
            std::fprintf(stderr, "chargetool summary: %s\n", qPrintable(metaProblem));
        // Parts that did not open are left out, so their events files add no alarms to runs whose
        // rows lack their samples. A part that failed midway stays in.
        QStringList read;
        for (const TPart& part : opened)
            read << part.file;
        // One count for each run, in the order of runs: the loop below uses the same index for
        // both.
        const std::vector<int> alarms = AlarmsRaisedByRun(ReadRunEvents(read), runs);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (json) {
                out << separator
                    << SummaryJson(file, int(i + 1), runs[i], charger, calibration, meta,
                                   alarms[i]);
                separator = ",\n";
            } else {
                out << SummaryCsvRow(file, int(i + 1), runs[i], charger, calibration, meta,
                                     alarms[i]);
            }
        }
        // This has to wait until SummarizeRuns has drained the readers, since the bad lines are
        // counted while reading. One part can give both messages, for example three bad lines and
        // then a read error.
        for (const TPart& part : opened) {
            if (part.reader->BadLines() > 0)
                fail(BadLinesMessage(*part.reader, part.file));
            if (!part.readError.isEmpty())
                fail(QString("Cannot read file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(part.file).absoluteFilePath()),
                              part.readError));
        }
    }
    if (json)
        out << "\n]}\n";
    return status;
}
