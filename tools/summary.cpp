// chargetool summary [--json] FILE...: one row per run of each sample CSV.
#include "tools/common.h"
#include "tools/dumpjson.h"
#include "tools/verbs.h"

#include "chargers/chargerstore.h"
#include "graphfile/pointcsv.h"
#include "platform/lockfile.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

const char Help[] =
    "usage: chargetool summary [--json] FILE...\n"
    "\n"
    "Prints one row per run of each sample CSV, as chargetool record prints it or\n"
    "the monitor's run log keeps it (time_s,voltage_V,current_A,temperature,state,\n"
    "error). A run is one charge, split as the run log splits them: a run begins at\n"
    "the first row, at a \"Just powered\" row (state 7) after a row of another state,\n"
    "and at the first row that is not Sleep (state 8) after Sleep rows. The Sleep\n"
    "rows after a charge are its cool-down: counted apart, never in its figures.\n"
    "The CSV has the header\n"
    "file,run,start,duration_s,samples,gaps,gap_s,charge_in_Ah,charge_out_Ah,\n"
    "energy_in_Wh,energy_out_Wh,v_min_V,v_max_V,v_end_V,i_max_A,t_min,t_max,outcome,\n"
    "outcome_s,charger,first_s,joined,cooldown_samples,cooldown_s,t_cooldown_end,\n"
    "t_max_C\n"
    "run counts from 1 in each file; start (local time) is known only for the first\n"
    "run of a file named as the run log names them (run-YYYYMMDD-HHMMSS.csv, and\n"
    "run-NAME-YYYYMMDD-HHMMSS.csv for the chargers after the first). duration_s is\n"
    "the charge's clock at its last row, first_s at its first; joined is 1 when the\n"
    "first row came a gap or more after the charge's start (the port was opened on a\n"
    "charge under way: charge and energy cover the recorded part only). A gap is a\n"
    "step longer than 2 s and than 3 median steps: no charge or energy is counted\n"
    "across it. samples counts every row, the cool-down's too; cooldown_s is the\n"
    "cool-down's rows times the charge's median step (Sleep rows carry no time),\n"
    "t_cooldown_end the temperature of its last row. t_min, t_max and t_cooldown_end\n"
    "are the charger's ADC counts; t_max_C is the highest temperature in degrees\n"
    "Celsius, from the calibration the monitor keeps for the file's charger, empty\n"
    "when it has none. The outcome is the first of the errors 1, 2, 3, else\n"
    "\"No result\", \"No charge\" for a run of Sleep rows only, or \"Running\" for a\n"
    "run file the monitor is writing now. The charger is named from the file name:\n"
    "NAME, or \"Charger 1\" for the first charger's files; empty for a file named\n"
    "otherwise.\n"
    "\n"
    "--json prints the same as {\"runs\": [...]}, with the seconds in each charger\n"
    "state and the samples with each error code; a charger or a t_max_C not known\n"
    "is null.\n"
    "\n"
    "Exit status 1, with the message on stderr, when a file cannot be read or holds\n"
    "lines that are not sample rows (the first of them are named by their line\n"
    "numbers): the rows of the good lines are printed all the same, and the other\n"
    "files are summarised.\n";

// The run log's mark beside a run file it writes.
constexpr char LockSuffix[] = ".lock";

// Whether a program that runs now holds the mark beside File. Only judged, never taken over:
// the monitor looks for the marks of unfinished runs when it starts.
bool beingWritten(const QString& file) {
    return JudgeLock(file + LockSuffix) == TLockState::Live;
}

QByteArray jsonNumber(double value) {
    return std::isfinite(value) ? realText(value) : QByteArray("null");
}

QByteArray member(const char* key, const QByteArray& value) {
    return '"' + QByteArray(key) + "\": " + value;
}

QByteArray runJson(const QString& file, int run, const TRunSummary& r, const QString& charger,
                   const TTemperatureCalibration& calibration) {
    QByteArrayList m;
    m << member("file", jsonString(file)) << member("run", QByteArray::number(run));
    m << member("start", r.Start.isValid() ? jsonString(r.Start.toString("yyyy-MM-dd'T'HH:mm:ss"))
                                           : QByteArray("null"));
    m << member("duration_s", jsonNumber(r.Duration))
      << member("samples", QByteArray::number(r.Samples))
      << member("gaps", QByteArray::number(r.Gaps)) << member("gap_s", jsonNumber(r.GapSeconds))
      << member("charge_in_Ah", jsonNumber(r.ChargeIn))
      << member("charge_out_Ah", jsonNumber(r.ChargeOut))
      << member("energy_in_Wh", jsonNumber(r.EnergyIn))
      << member("energy_out_Wh", jsonNumber(r.EnergyOut))
      << member("v_min_V", jsonNumber(r.VoltageMin)) << member("v_max_V", jsonNumber(r.VoltageMax))
      << member("v_end_V", jsonNumber(r.VoltageEnd)) << member("i_max_A", jsonNumber(r.CurrentMax))
      << member("t_min", jsonNumber(r.TemperatureMin))
      << member("t_max", jsonNumber(r.TemperatureMax))
      << member("outcome", jsonString(r.OutcomeText()))
      << member("outcome_s", r.Outcome != 0 ? jsonNumber(r.OutcomeTime) : QByteArray("null"))
      << member("charger", charger.isEmpty() ? QByteArray("null") : jsonString(charger))
      << member("first_s", jsonNumber(r.FirstTime)) << member("joined", r.Joined ? "true" : "false")
      << member("cooldown_samples", QByteArray::number(r.CoolDownSamples))
      << member("cooldown_s", jsonNumber(r.CoolDownSeconds))
      << member("t_cooldown_end", jsonNumber(r.CoolDownTemperature));
    // Arrays with the codes: two states share the name "No used", and unknown states and
    // errors share theirs.
    QByteArrayList states;
    for (const auto& [state, seconds] : r.StateSeconds)
        states << "{" + member("state", QByteArray::number(state)) + ", " +
                      member("name", jsonString(ChargerStateText(state))) + ", " +
                      member("seconds", jsonNumber(seconds)) + "}";
    QByteArrayList errors;
    for (const auto& [error, count] : r.ErrorCounts)
        errors << "{" + member("error", QByteArray::number(error)) + ", " +
                      member("name", jsonString(ChargerErrorText(error))) + ", " +
                      member("samples", QByteArray::number(count)) + "}";
    m << member("states", "[" + states.join(", ") + "]")
      << member("errors", "[" + errors.join(", ") + "]");
    m << member("t_max_C", jsonNumber(RunMaxCelsius(r, calibration)));
    return "{" + m.join(", ") + "}";
}

} // namespace

int runSummary(const QStringList& args) {
    VerbArgs a("summary", Help, {}, {"json"});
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
        out.flush();
        std::fflush(stdout);
        std::fprintf(stderr, "chargetool summary: %s\n", qPrintable(message));
        status = 1;
    };
    // The calibrations the monitor keeps: only t_max_C needs them, so trouble with them is told
    // and the summary goes on.
    QStringList problems;
    const TChargerList chargers = LoadChargers(&problems);
    problems.prepend(TakeRegistryNotice());
    for (const QString& problem : problems)
        if (!problem.isEmpty())
            std::fprintf(stderr, "chargetool summary: %s\n", qPrintable(problem));
    out << (json ? "{\"runs\": [" : SummaryCsvHeader);
    const char* separator = "\n";
    for (const QString& file : files) {
        QFile in(file);
        QString reason;
        if (!OpenRegularFile(in, reason)) {
            fail(CannotOpenFileText(file, reason));
            continue;
        }
        TSampleCsvReader reader(in);
        QString readError;
        const auto next = [&](TChargeSample& sample) {
            try {
                return reader.Next(sample);
            } catch (const std::exception& e) {
                readError = QString::fromLocal8Bit(e.what());
                return false;
            }
        };
        std::vector<TRunSummary> runs = SummarizeRuns(next, RunStartFromFileName(file));
        if (readError.isEmpty() && beingWritten(file))
            runs.back().Running = true;
        const QString charger = RunFileCharger(file, FirstChargerDefaultName);
        const TTemperatureCalibration calibration = RunFileCalibration(chargers, file);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (json) {
                out << separator << runJson(file, int(i + 1), runs[i], charger, calibration);
                separator = ",\n";
            } else {
                out << SummaryCsvRow(file, int(i + 1), runs[i], charger, calibration);
            }
        }
        if (reader.BadLines() > 0)
            fail(BadLinesMessage(reader, file));
        if (!readError.isEmpty())
            fail(QString("Cannot read file \"%1\". %2")
                     .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()), readError));
    }
    if (json)
        out << "\n]}\n";
    return status;
}
