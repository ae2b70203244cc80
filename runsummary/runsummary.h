// The summary of a run: what an engineer asks of a charge (how long, how much charge and energy
// went in and out, how hot it got, how it ended), computed from its samples in one pass. The
// sums run as the samples come, so the summary of a run being recorded costs the same whatever
// its length. chargetool summary, the Runs window and the Messages window's Run page share it.
//
// Steps: a step goes from one sample to the next. A step that does not move forward in time
// (bad data, a repeated time) counts for nothing. A step longer than max(2 s, 3 x the median
// step) is a gap: it counts for no state, and no charge or energy is integrated across it.
//
// The median step is kept in a histogram of buckets of relative width 2^-12: a bucket holds the
// steps whose doubles agree in all but the last 40 bits (about 4 significant digits), so a run
// has at most a bounded number of them whatever its data (steps below 2^-20 s share the lowest
// bucket, steps over 2^40 s the highest). The median (the mean of the two middle steps for an
// even count) is taken as the mean of the steps of the bucket it falls in: exact when that
// bucket's steps are all equal (a clocked sampler's steps are), else within 2^-12 of the true
// value. Steps over 2 s are kept per bucket as well, with their sums, and judged against the
// threshold in Summary(): a step within 2^-12 of the threshold may be judged as the other steps
// of its bucket are. Steps of at most 2 s are never gaps; their sums are added as they come.
#pragma once

#include "calibration/calibration.h"
#include "link/ctypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The charger's states that the run rules rest on.
inline constexpr int32_t JustPoweredState = 7;
inline constexpr int32_t SleepState = 8;

// Where a run begins: one run is one charge. A run begins at the first sample, at a sample of
// another opening of the port, at a "Just powered" sample after one of any other state, and at
// the first sample that is not Sleep after Sleep. So the Sleep samples after a charge, its
// cool-down, end its run, and Sleep samples with no charge before them (a charger asleep when
// the port opened) are a run of their own, with no charge. The link's made-up samples (Reset)
// belong to no run. The run log, chargetool summary, the Runs window and the replays of a run
// share this rule.
class TRunRule {
public:
    // True when S begins a new run; give it every sample in order.
    bool Begins(const TChargeSample& S);

private:
    bool FAny = false;
    int32_t FLastState = 0;
    uint32_t FLastOpening = 0;
};

struct TRunSummary {
    QDateTime Start;      // local date and time of the first sample; invalid when not known
    double Duration = 0;  // seconds: the charge's clock at its last sample (not the cool-down's)
    double FirstTime = 0; // seconds: the charge's clock at its first sample
    // The first sample came later than a gap after the charge's start: the port was opened on a
    // charge under way, so charge and energy cover the recorded part only.
    bool Joined = false;
    int64_t Samples = 0;                    // every sample of the run, its cool-down's too
    int64_t Gaps = 0;                       // steps longer than max(2 s, 3 x the median step)
    double GapSeconds = 0;                  // their total length
    std::map<int32_t, double> StateSeconds; // by charger state; gaps count for no state
    double ChargeIn = 0;  // Ah: trapezoid integral of the positive part of the current
    double ChargeOut = 0; // Ah: of the negative part, as a positive number
    double EnergyIn = 0;  // Wh: the same with voltage x current
    double EnergyOut = 0;
    double VoltageMin = 0, VoltageMax = 0, VoltageEnd = 0; // V; 0 without samples
    double CurrentMax = 0;                                 // A: the largest |current|
    double TemperatureMin = 0, TemperatureMax = 0;         // ADC counts, as the charger sent
    // The Sleep samples after the charge, apart from its figures. Their rows carry no time (each
    // restarts the charger's clock), so their length is their count times the charge's median
    // step.
    int64_t CoolDownSamples = 0;
    double CoolDownSeconds = 0;
    double CoolDownTemperature = 0; // ADC counts, at the last of them; 0 without
    int32_t Outcome = 0;    // the first error code 1, 2 or 3 of the charge; 0 when none came
    double OutcomeTime = 0; // its sample's time
    bool Running = false;   // the run is still being recorded
    std::map<int32_t, int64_t> ErrorCounts; // samples with each error code

    // Samples of the charge itself.
    int64_t ChargeSamples() const { return Samples - CoolDownSamples; }
    // The outcome's name ("Charge completed well", ...), else "Running", "No charge" for a run
    // of Sleep samples only, or "No result".
    QString OutcomeText() const;
};

// The charge and energy of steps as a summary adds them: A s and W s, the positive part and the
// negative part (as a positive number) apart.
struct TStepSums {
    double ChargeIn = 0, ChargeOut = 0, EnergyIn = 0, EnergyOut = 0;
};
// Adds the step from From to To, Dt long, as the summary integrates it (trapezoids, split where
// the current or the power changes sign).
void AddStepSums(const TChargeSample& From, const TChargeSample& To, double Dt, TStepSums& Sums);

// Which steps of a run count towards its charge and energy: those that move forward and are no
// gap, judged as the run's summary judged them (TRunSummer::StepJudge).
class TStepJudge {
public:
    bool Counts(double Step) const;

private:
    friend class TRunSummer;
    std::vector<uint32_t> FGapBuckets; // sorted: the buckets of steps over 2 s taken for gaps
};

// The running sums of one run. Add each sample of the run in order; Summary() at any time.
// Sleep samples count as the cool-down; made-up samples are left out.
class TRunSummer {
public:
    void Add(const TChargeSample& Sample);
    // Costs the same whatever the number of samples added: it walks the step buckets only.
    TRunSummary Summary() const;
    int64_t Samples() const { return FSamples; }
    // The steps Summary() counts now: a run's cumulative charge and energy step by step, summed
    // in order with AddStepSums over the steps it counts, ends on the summary's figures (to the
    // last bit where no step over 2 s counts, the order of the sums being the same then).
    TStepJudge StepJudge() const;
    void SetStart(const QDateTime& Start) { FStart = Start; }
    void SetRunning(bool Running) { FRunning = Running; }

private:
    using TIntegrals = TStepSums;
    // The steps of one bucket.
    struct TBucket {
        int64_t Count = 0;
        double Seconds = 0, Min = 0, Max = 0;
        double Typical() const; // the step the bucket stands for
    };
    // The steps over 2 s of one bucket, with what they would add if they are not gaps.
    struct TLongSteps : TBucket {
        TIntegrals Sums;
        std::map<int32_t, double> StateSeconds;
    };

    void AddCharge(const TChargeSample& Sample);
    void Step(const TChargeSample& From, const TChargeSample& To);
    double MedianStep() const;
    double GapThreshold() const;

    QDateTime FStart;
    bool FRunning = false;
    int64_t FSamples = 0;
    int64_t FChargeSamples = 0;
    int64_t FCoolDownSamples = 0;
    double FCoolDownTemperature = 0;
    double FFirstTime = 0;
    TChargeSample FLast{}; // of the charge
    double FVoltageMin = 0, FVoltageMax = 0;
    double FCurrentMax = 0;
    double FTemperatureMin = 0, FTemperatureMax = 0;
    int32_t FOutcome = 0;
    double FOutcomeTime = 0;
    std::map<int32_t, int64_t> FErrorCounts;
    int64_t FSteps = 0;                       // steps that moved forward
    std::map<uint32_t, TBucket> FStepBuckets; // all of them, for the median
    std::map<int32_t, double> FStateSeconds;  // steps of at most 2 s
    TIntegrals FSums;                         // steps of at most 2 s
    std::map<uint32_t, TLongSteps> FLongSteps;
};

// What the user tells of a run beside its samples: the battery, the device under test, who ran
// it, free notes. Kept in the run's side file (runexport/runmeta.h), carried into its summary.
struct TRunMeta {
    QString Battery;
    QString Device;
    QString Operator;
    QString Notes;
    bool IsEmpty() const {
        return Battery.isEmpty() && Device.isEmpty() && Operator.isEmpty() && Notes.isEmpty();
    }
    bool operator==(const TRunMeta& Other) const {
        return Battery == Other.Battery && Device == Other.Device && Operator == Other.Operator &&
               Notes == Other.Notes;
    }
    bool operator!=(const TRunMeta& Other) const { return !(*this == Other); }
};

// The files kept beside a run file under its name, "<run file><suffix>": its metadata and the
// events of its alarms. They go wherever the run file goes.
inline constexpr char RunMetaSuffix[] = ".meta.json";
inline constexpr char RunEventsSuffix[] = ".events.csv";
// The side files of RunFile (a path or a name), whether they exist or not.
QStringList RunSideFiles(const QString& RunFile);

// The parts of a run file's name as the run log makes it: "run-YYYYMMDD-HHMMSS[-N].csv" for the
// first charger, "run-<tag>-YYYYMMDD-HHMMSS[-N].csv" for the others (tag: RunFileTag of the
// charger's name). A path is allowed; only its file name counts. Any other name gives an invalid
// Start.
struct TRunFileName {
    QString Charger; // the tag; empty for the first charger
    QDateTime Start; // local time, to the second
    int Part = 1;    // N, where a run went on in a file of its own
};
TRunFileName ParseRunFileName(const QString& FileName);

// A charger's name made fit for a file name on every system: letters, digits, spaces, '-' and
// '_' kept, any other character '_', spaces trimmed, at most 40 characters; never empty.
QString RunFileTag(const QString& ChargerName);

// "run-[<Tag>-]<Stamp>[-<Part>].csv", Stamp as "yyyyMMdd-HHmmss"; an empty Tag for the first
// charger.
QString RunFileName(const QString& Tag, const QString& Stamp, int Part);

// The files of each run among Files (paths or names): a run that went on in files of its own
// (the -2, -3 ... of one charger's start, in one folder) is one list, its files in the order of
// their parts; any other file is a list of its own, and so is a part given twice. The lists
// come in the order of their first file in Files.
std::vector<QStringList> GroupRunParts(const QStringList& Files);

// The start of a run named by the run log (ParseRunFileName's Start).
QDateTime RunStartFromFileName(const QString& FileName);

// The name the first charger has until it is given another; its run files carry no tag.
inline constexpr char FirstChargerDefaultName[] = "Charger 1";

// The charger of a run file, named from the file's name: the tag, or FirstCharger for a file of
// the first charger (named by the run log, without a tag); empty for a file the run log did not
// name.
QString RunFileCharger(const QString& FileName, const QString& FirstCharger);

// The runs of a sequence of samples (Next gives the next one, false at the end), split by
// TRunRule as the run log splits them. The first run's Start is Start; the others' is not known.
// No samples give one empty run.
std::vector<TRunSummary> SummarizeRuns(const std::function<bool(TChargeSample&)>& Next,
                                       const QDateTime& Start = {});

// What a run file stands for among its runs: the first with a charge, else the first. A file
// the run log wrote holds one run; one written before a run was a charge may begin with the
// previous charge's cool-down, and then its charge takes the file's Start.
TRunSummary FileRunSummary(const std::vector<TRunSummary>& Runs);
// Which of Runs that is (0 for none).
std::size_t FileRunIndex(const std::vector<TRunSummary>& Runs);

// The texts the Values table shows for a charger state and for an error code.
QString ChargerStateText(int32_t State);
QString ChargerErrorText(int32_t Error);

// The run's highest temperature in degrees (the summary's t_max_C; t_max stays counts): from its
// lowest count where the temperature falls with the counts. NaN without samples, without a
// calibration, or when that reading gives no temperature.
double RunMaxCelsius(const TRunSummary& Summary, const TTemperatureCalibration& Calibration);

// chargetool summary's CSV (the Runs window's Export Summary writes the same): the header, and
// the row of run Run (from 1) of File, each with its line end. Numbers read back to the same
// double, and a figure that is not finite (a sum that overflowed) is empty; start is
// "yyyy-MM-ddTHH:mm:ss" local time, empty when not known; outcome_s is empty without an outcome;
// charger (RunFileCharger) is the first of the columns added later, so that readers of the older
// columns find theirs where they were: then first_s, joined (0 or 1), cooldown_samples, cooldown_s,
// t_cooldown_end and t_max_C (RunMaxCelsius with the calibration of the run's charger, empty when
// it has none), then battery and notes from the run's metadata (empty when not given), then alarms,
// the alarms raised in the run (AlarmsRaisedByRun, alarms/alarmevents.h); text fields are quoted
// when they hold a comma, a quote or a line end.
extern const char SummaryCsvHeader[];
QByteArray SummaryCsvRow(const QString& File, int Run, const TRunSummary& Summary,
                         const QString& Charger,
                         const TTemperatureCalibration& Calibration = TTemperatureCalibration(),
                         const TRunMeta& Meta = TRunMeta(), int Alarms = 0);
