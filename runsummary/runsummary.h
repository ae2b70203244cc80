// The summary of a run: what an engineer asks of a charge (how long, how much charge and energy
// went in and out, how hot it got, how it ended), computed from its samples in one pass. The
// sums run as the samples come, so the summary of a run being recorded costs the same whatever
// its length. chargetool summary, the Runs window and the Messages window's Run page share it.
#pragma once

#include "link/ctypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct TRunSummary {
    QDateTime Start;     // local date and time of the first sample; invalid when not known
    double Duration = 0; // seconds: the time of the last sample
    int64_t Samples = 0;
    int64_t Gaps = 0;                       // steps longer than max(2 s, 3 x the median step)
    double GapSeconds = 0;                  // their total length
    std::map<int32_t, double> StateSeconds; // by charger state; gaps count for no state
    double ChargeIn = 0;  // Ah: trapezoid integral of the positive part of the current
    double ChargeOut = 0; // Ah: of the negative part, as a positive number
    double EnergyIn = 0;  // Wh: the same with voltage x current
    double EnergyOut = 0;
    double VoltageMin = 0, VoltageMax = 0, VoltageEnd = 0; // V; 0 without samples
    double CurrentMax = 0;                                 // A: the largest |current|
    double TemperatureMin = 0, TemperatureMax = 0;         // ADC counts
    int32_t Outcome = 0;    // the first error code 1, 2 or 3 of the run; 0 when none came
    double OutcomeTime = 0; // its sample's time
    bool Running = false;   // the run is still being recorded
    std::map<int32_t, int64_t> ErrorCounts; // samples with each error code

    // The outcome's name ("Charge completed well", ...), else "Running" or "No result".
    QString OutcomeText() const;
};

// The running sums of one run. Add each sample of the run in order; Summary() at any time.
class TRunSummer {
public:
    void Add(const TChargeSample& Sample);
    // Costs the same whatever the number of samples added.
    TRunSummary Summary() const;
    int64_t Samples() const;
    void SetStart(const QDateTime& Start);
    void SetRunning(bool Running);
    // private: the state of the sums
};

// The start of a run named by the run log: "run-YYYYMMDD-HHMMSS[-N].csv" gives that local time;
// any other name gives an invalid QDateTime.
QDateTime RunStartFromFileName(const QString& FileName);

// The runs of a sequence of samples (Next gives the next one, false at the end), split as the run
// log splits them: a time-0 sample that follows one whose time was not 0 begins the next run.
// The first run's Start is Start; the others' is not known. No samples give one empty run.
std::vector<TRunSummary> SummarizeRuns(const std::function<bool(TChargeSample&)>& Next,
                                       const QDateTime& Start = {});

// chargetool summary's CSV (the Runs window's Export Summary writes the same): the header, and
// the row of run Run (from 1) of File, each with its line end.
extern const char SummaryCsvHeader[];
QByteArray SummaryCsvRow(const QString& File, int Run, const TRunSummary& Summary);
