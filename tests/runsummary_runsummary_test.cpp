// The run summary: hand-computed runs to the last digit, gaps against the median step, the
// outcome, runs split at restarts as the run log splits them, the files of one run together, and
// the summary's CSV row (empty where a figure overflowed).
#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

TChargeSample S(double Time, double Voltage, double Current, double Temperature = 300,
                int32_t State = 6, int32_t Error = 0) {
    return {Time, Voltage, Temperature, Current, State, Error};
}

TRunSummary Summarize(const std::vector<TChargeSample>& Samples) {
    TRunSummer Summer;
    for (const TChargeSample& Sample : Samples)
        Summer.Add(Sample);
    return Summer.Summary();
}

// What a run's steps give: integrals in A s and W s, as worked out by hand.
struct TStepCase {
    const char* Name;
    std::vector<TChargeSample> Samples;
    int64_t Gaps;
    double GapSeconds;
    std::map<int32_t, double> StateSeconds;
    double ChargeIn, ChargeOut, EnergyIn, EnergyOut;
};

TEST(RunSummary, StepsGiveTheHandComputedIntegralsGapsAndStateTimes) {
    const TStepCase Cases[] = {
        {"constant current: 2 A at 12 V for 4 s",
         {S(0, 12, 2), S(1, 12, 2), S(2, 12, 2), S(3, 12, 2), S(4, 12, 2)},
         0,
         0,
         {{6, 4}},
         8,
         0,
         96,
         0},
        // P = (10 + t) t: 0, 11, 24, 39, 56; the trapezoids give 5.5 + 17.5 + 31.5 + 47.5.
        {"ramp of current and voltage",
         {S(0, 10, 0), S(1, 11, 1), S(2, 12, 2), S(3, 13, 3), S(4, 14, 4)},
         0,
         0,
         {{6, 4}},
         8,
         0,
         102,
         0},
        // Steps 1, 1, 1, 7, 1: the median is 1, so the 7 s step is a gap and adds nothing.
        {"a gap",
         {S(0, 10, 1), S(1, 10, 1), S(2, 10, 1), S(3, 10, 1), S(10, 10, 1), S(11, 10, 1)},
         1,
         7,
         {{6, 4}},
         4,
         0,
         40,
         0},
        // Steps 0.5, 0.5, 0.5, 2, 2.5: 2 s is never a gap, 2.5 s is beyond 3 medians and 2 s.
        {"a gap is longer than 2 s",
         {S(0, 10, 1), S(0.5, 10, 1), S(1, 10, 1), S(1.5, 10, 1), S(3.5, 10, 1), S(6, 10, 1)},
         1,
         2.5,
         {{6, 3.5}},
         3.5,
         0,
         35,
         0},
        // Steps 5, 5, 5, 15: slow sampling has no gaps; exactly 3 medians is not one either.
        {"slow sampling",
         {S(0, 10, 2), S(5, 10, 2), S(10, 10, 2), S(15, 10, 2), S(30, 10, 2)},
         0,
         0,
         {{6, 30}},
         60,
         0,
         600,
         0},
        {"slow sampling with a gap",
         {S(0, 10, 2), S(5, 10, 2), S(10, 10, 2), S(15, 10, 2), S(31, 10, 2)},
         1,
         16,
         {{6, 15}},
         30,
         0,
         300,
         0},
        // Steps 1, 1, 1, 4, 6, 9: the median is the mean of 1 and 4, so only 9 s is a gap.
        {"an even count of steps",
         {S(0, 10, 1), S(1, 10, 1), S(2, 10, 1), S(3, 10, 1), S(7, 10, 1), S(13, 10, 1),
          S(22, 10, 1)},
         1,
         9,
         {{6, 13}},
         13,
         0,
         130,
         0},
        // Steps below 2^-20 s and above 2^40 s share the end buckets, and still count.
        {"steps beyond the buckets",
         {S(0, 10, 1), S(0x1p-30, 10, 1), S(0x1p-29, 10, 1), S(0x3p-30, 10, 1), S(0x1p50, 10, 1)},
         1,
         0x1p50,
         {{6, 0x3p-30}},
         0x3p-30,
         0,
         10 * 0x3p-30,
         0},
        {"negative current",
         {S(0, 12, -3), S(1, 12, -3), S(2, 12, -3)},
         0,
         0,
         {{6, 2}},
         0,
         6,
         0,
         72},
        // 3 A to -1 A in 4 s crosses zero at 3 s: triangles of 3 x 3 / 2 and 1 x 1 / 2. The
        // power goes from 30 W to -20 W and crosses at 2.4 s: 30 x 2.4 / 2 and 20 x 1.6 / 2.
        {"sign change within a step",
         {S(0, 10, 3), S(4, 20, -1)},
         0,
         0,
         {{6, 4}},
         4.5,
         0.5,
         36,
         16},
        {"current rising from zero and falling to it",
         {S(0, 10, 0), S(2, 10, -2), S(4, 10, 0), S(6, 10, 2), S(8, 10, 0)},
         0,
         0,
         {{6, 8}},
         4,
         4,
         40,
         40},
        // A step counts for the state of the sample that begins it; the last one begins none.
        {"several states",
         {S(0, 10, 1, 300, 6), S(1, 10, 1, 300, 6), S(2, 10, 1, 300, 3), S(3, 10, 1, 300, 3),
          S(3.5, 10, 1, 300, 2), S(4, 10, 1, 300, 1)},
         0,
         0,
         {{6, 2}, {3, 1.5}, {2, 0.5}},
         4,
         0,
         40,
         0},
        // The step back from 2 to 1.5 counts for nothing, the next one goes on from 1.5.
        {"a step back in time",
         {S(0, 10, 2), S(1, 10, 2), S(2, 10, 2), S(1.5, 10, 2), S(3, 10, 2)},
         0,
         0,
         {{6, 3.5}},
         7,
         0,
         70,
         0},
        {"one sample", {S(5, 12, 1)}, 0, 0, {}, 0, 0, 0, 0},
        {"no samples", {}, 0, 0, {}, 0, 0, 0, 0},
    };
    for (const TStepCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRunSummary R = Summarize(C.Samples);
        EXPECT_EQ(R.Samples, int64_t(C.Samples.size()));
        EXPECT_EQ(R.Duration, C.Samples.empty() ? 0 : C.Samples.back().Time);
        EXPECT_EQ(R.Gaps, C.Gaps);
        EXPECT_EQ(R.GapSeconds, C.GapSeconds);
        EXPECT_EQ(R.StateSeconds, C.StateSeconds);
        EXPECT_DOUBLE_EQ(R.ChargeIn, C.ChargeIn / 3600);
        EXPECT_DOUBLE_EQ(R.ChargeOut, C.ChargeOut / 3600);
        EXPECT_DOUBLE_EQ(R.EnergyIn, C.EnergyIn / 3600);
        EXPECT_DOUBLE_EQ(R.EnergyOut, C.EnergyOut / 3600);
    }
}

TEST(RunSummary, ExtremesOutcomeAndErrorCounts) {
    const TRunSummary R =
        Summarize({S(0, 12.5, 1, 310, 6, 0), S(1, 14.25, -4, 305, 6, 0), S(2, 13, 3, 320, 6, 3),
                   S(3, 12, 0.5, 300, 6, 1), S(4, 11.75, 2, 315, 6, 3)});
    EXPECT_EQ(R.VoltageMin, 11.75);
    EXPECT_EQ(R.VoltageMax, 14.25);
    EXPECT_EQ(R.VoltageEnd, 11.75);
    EXPECT_EQ(R.CurrentMax, 4);
    EXPECT_EQ(R.TemperatureMin, 300);
    EXPECT_EQ(R.TemperatureMax, 320);
    EXPECT_EQ(R.Outcome, 3);
    EXPECT_EQ(R.OutcomeTime, 2);
    EXPECT_EQ(R.OutcomeText(), "Charge completed well");
    EXPECT_EQ(R.ErrorCounts, (std::map<int32_t, int64_t>{{0, 2}, {1, 1}, {3, 2}}));

    const TRunSummary One = Summarize({S(7, 12.5, -1.5, 290)});
    EXPECT_EQ(One.Duration, 7);
    EXPECT_EQ(One.VoltageMin, 12.5);
    EXPECT_EQ(One.VoltageMax, 12.5);
    EXPECT_EQ(One.VoltageEnd, 12.5);
    EXPECT_EQ(One.CurrentMax, 1.5);
    EXPECT_EQ(One.TemperatureMin, 290);
    EXPECT_EQ(One.TemperatureMax, 290);
    EXPECT_EQ(One.OutcomeText(), "No result");

    const TRunSummary None = Summarize({});
    EXPECT_EQ(None.VoltageMin, 0);
    EXPECT_EQ(None.TemperatureMax, 0);
    EXPECT_TRUE(None.ErrorCounts.empty());
    EXPECT_EQ(None.OutcomeText(), "No result");
}

TEST(RunSummary, OutcomeIsTheFirstOfTheEndingErrors) {
    const struct {
        std::vector<int32_t> Errors;
        int32_t Outcome;
        double Time;
        const char* Text;
    } Cases[] = {
        {{0, 0, 0}, 0, 0, "No result"},          {{0, 4, 255, 0}, 0, 0, "No result"},
        {{0, 1, 3}, 1, 1, "Over voltage error"}, {{0, 0, 2, 0, 1}, 2, 2, "Timeout error"},
        {{3}, 3, 0, "Charge completed well"},
    };
    for (const auto& C : Cases) {
        TRunSummer Summer;
        for (std::size_t I = 0; I < C.Errors.size(); ++I)
            Summer.Add(S(double(I), 12, 1, 300, 6, C.Errors[I]));
        const TRunSummary R = Summer.Summary();
        EXPECT_EQ(R.Outcome, C.Outcome);
        EXPECT_EQ(R.OutcomeTime, C.Time);
        EXPECT_EQ(R.OutcomeText(), C.Text);
    }
}

// The summary of a run being recorded, asked for after each sample, is that of the samples so
// far; the run reads "Running" until an outcome comes.
TEST(RunSummary, ARunBeingRecordedIsSummarisedAsItGoes) {
    const std::vector<TChargeSample> Run = {S(0, 10, 1), S(1, 10, 1), S(2, 10, 1),
                                            S(9, 10, 1, 300, 6, 3), S(10, 10, -1)};
    TRunSummer Live;
    Live.SetRunning(true);
    const QDateTime Start(QDate(2026, 12, 14), QTime(7, 14, 33));
    Live.SetStart(Start);
    for (std::size_t N = 1; N <= Run.size(); ++N) {
        SCOPED_TRACE(N);
        Live.Add(Run[N - 1]);
        const TRunSummary R = Live.Summary();
        const TRunSummary Whole =
            Summarize(std::vector<TChargeSample>(Run.begin(), Run.begin() + long(N)));
        EXPECT_EQ(Live.Samples(), int64_t(N));
        EXPECT_EQ(R.Start, Start);
        EXPECT_TRUE(R.Running);
        EXPECT_EQ(R.Gaps, Whole.Gaps);
        EXPECT_EQ(R.ChargeIn, Whole.ChargeIn);
        EXPECT_EQ(R.ChargeOut, Whole.ChargeOut);
        EXPECT_EQ(R.StateSeconds, Whole.StateSeconds);
        EXPECT_EQ(R.OutcomeText(), N < 4 ? "Running" : "Charge completed well");
    }
    Live.SetRunning(false);
    EXPECT_FALSE(Live.Summary().Running);
}

// Steps that vary around 1 s: the median is known to within its bucket, far from the threshold
// the judgement is exact.
TEST(RunSummary, GapsAreJudgedAgainstTheMedianOfVariedSteps) {
    TRunSummer Summer;
    double T = 0;
    Summer.Add(S(T, 10, 1));
    for (int I = 0; I < 1001; ++I) {
        T += 0.95 + 0.0001 * I; // 0.95 ... 1.05 s, the median 1 s
        Summer.Add(S(T, 10, 1));
    }
    const double Counted = T;
    for (const double Step : {2.9, 3.1, 2.95, 3.05, 40.0}) {
        T += Step;
        Summer.Add(S(T, 10, 1));
    }
    const TRunSummary R = Summer.Summary();
    // The steps are differences of times near 1000 s: equal to the sums to about 1e-13 s.
    EXPECT_EQ(R.Gaps, 3);
    EXPECT_NEAR(R.GapSeconds, 3.1 + 3.05 + 40, 1e-9);
    EXPECT_NEAR(R.StateSeconds.at(6), Counted + 2.9 + 2.95, 1e-9);
    EXPECT_NEAR(R.ChargeIn, (Counted + 2.9 + 2.95) / 3600, 1e-12);
}

// A sequence of samples summarised as runs.
std::vector<TRunSummary> SummarizeAll(const std::vector<TChargeSample>& Samples,
                                      const QDateTime& Start = {}) {
    std::size_t Taken = 0;
    return SummarizeRuns(
        [&](TChargeSample& Sample) {
            if (Taken == Samples.size())
                return false;
            Sample = Samples[Taken++];
            return true;
        },
        Start);
}

TChargeSample Opened(TChargeSample Sample, uint32_t Opening) {
    Sample.Opening = Opening;
    return Sample;
}

TChargeSample MadeUp() {
    TChargeSample Reset = S(0, 0, 0, 0, SleepState);
    Reset.MadeUp = true;
    return Reset;
}

TEST(RunSummary, ARunIsACharge) {
    const TChargeSample Powered = S(0, 12.2, 0, 290, JustPoweredState);
    const TChargeSample Asleep = S(0, 13.2, 0, 328, SleepState);
    const struct {
        const char* Name;
        std::vector<TChargeSample> Samples;
        std::vector<int64_t> RunSamples; // every sample of each run, its cool-down's too
    } Cases[] = {
        {"a cycle and the next: the Sleep samples end the charge they follow",
         {Powered, Powered, S(1, 13, 2), S(2, 14, 1, 330, 6, 3), Asleep, Asleep, Powered,
          S(1, 13, 2)},
         {6, 2}},
        {"asleep when the port opened: a run of its own, then the charge",
         {Asleep, Asleep, Powered, S(1, 13, 2)},
         {2, 2}},
        {"a charge after Sleep without Just powered", {Asleep, S(0.5, 13, 2), S(1, 13, 2)}, {1, 2}},
        {"powered again in the middle of a charge",
         {S(5, 13, 2), S(6, 13, 2), Powered, S(1, 12, 1)},
         {2, 2}},
        {"Just powered samples in a row are one start", {Powered, Powered, Powered}, {3}},
        {"another opening of the port",
         {Opened(S(5, 13, 2), 1), Opened(S(6, 13, 2), 1), Opened(S(9, 13, 2), 2)},
         {2, 1}},
        {"the link's own reset frame belongs to no run and splits none",
         {S(5, 13, 2), MadeUp(), S(6, 13, 2)},
         {2}},
        {"a time that restarts at 0 without a state saying so is no new charge",
         {S(5, 13, 2), S(0, 13, 2), S(1, 13, 2)},
         {3}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::vector<TRunSummary> Runs = SummarizeAll(C.Samples);
        std::vector<int64_t> Counts;
        for (const TRunSummary& R : Runs)
            Counts.push_back(R.Samples);
        EXPECT_EQ(Counts, C.RunSamples);
    }
}

TEST(RunSummary, TheCoolDownIsApartFromTheChargesFigures) {
    // Steps of 1 s; the Sleep samples come at time 0 with a battery colder and no voltage read.
    std::vector<TChargeSample> Samples = {S(0, 12.2, 0, 290, JustPoweredState)};
    for (int T = 1; T <= 10; ++T)
        Samples.push_back(S(T, 12 + 0.1 * T, 2, 300 + T, 6, T == 10 ? 3 : 0));
    for (int K = 0; K < 4; ++K)
        Samples.push_back(S(0, 0, 0, 320 - K, SleepState));
    const std::vector<TRunSummary> Runs = SummarizeAll(Samples);
    ASSERT_EQ(Runs.size(), 1u);
    const TRunSummary& R = Runs[0];
    EXPECT_EQ(R.Samples, 15);
    EXPECT_EQ(R.ChargeSamples(), 11);
    EXPECT_EQ(R.Duration, 10);
    EXPECT_EQ(R.FirstTime, 0);
    EXPECT_FALSE(R.Joined);
    EXPECT_EQ(R.VoltageMin, 12.1);
    EXPECT_EQ(R.VoltageEnd, 13);
    EXPECT_EQ(R.TemperatureMin, 290);
    EXPECT_EQ(R.TemperatureMax, 310);
    EXPECT_DOUBLE_EQ(R.ChargeIn, 2 * 9.0 / 3600 + 1.0 / 3600); // 0 A to 2 A, then 2 A
    EXPECT_EQ(R.OutcomeText(), "Charge completed well");
    EXPECT_EQ(R.CoolDownSamples, 4);
    EXPECT_EQ(R.CoolDownSeconds, 4); // four samples at the charge's step of 1 s
    EXPECT_EQ(R.CoolDownTemperature, 317);
    EXPECT_EQ(R.ErrorCounts, (std::map<int32_t, int64_t>{{0, 14}, {3, 1}}));

    const std::vector<TRunSummary> Asleep = SummarizeAll({S(0, 13, 0, 300, SleepState)});
    EXPECT_EQ(Asleep[0].OutcomeText(), "No charge");
    EXPECT_EQ(Asleep[0].ChargeSamples(), 0);
    EXPECT_EQ(Asleep[0].VoltageMin, 0);
    EXPECT_EQ(Asleep[0].CoolDownSamples, 1);
}

TEST(RunSummary, AChargeJoinedUnderWaySaysWhereItWasJoined) {
    // The port opened at 107 s of the charge: a gap from its start, unlike one frame's step.
    const struct {
        double First;
        bool Joined;
    } Cases[] = {{107, true}, {0.5, false}, {2, false}, {2.5, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.First);
        const TRunSummary R =
            SummarizeAll({S(C.First, 13, 2), S(C.First + 0.5, 13, 2), S(C.First + 1, 13, 2)})[0];
        EXPECT_EQ(R.FirstTime, C.First);
        EXPECT_EQ(R.Joined, C.Joined);
        EXPECT_EQ(R.Duration, C.First + 1);
    }
}

TEST(RunSummary, AFileStandsForItsCharge) {
    const QDateTime Start(QDate(2026, 12, 14), QTime(7, 14, 33));
    // A file of an older monitor began with the previous charge's cool-down.
    const std::vector<TRunSummary> Older =
        SummarizeAll({S(0, 13, 0, 330, SleepState), S(0, 13, 0, 329, SleepState),
                      S(0, 12, 0, 290, JustPoweredState), S(1, 13, 2), S(2, 13, 2)},
                     Start);
    ASSERT_EQ(Older.size(), 2u);
    const TRunSummary File = FileRunSummary(Older);
    EXPECT_EQ(File.ChargeSamples(), 3);
    EXPECT_EQ(File.TemperatureMax, 300);
    EXPECT_EQ(File.Start, Start);
    EXPECT_EQ(FileRunSummary(SummarizeAll({S(0, 13, 0, 330, SleepState)}, Start)).OutcomeText(),
              "No charge");
    EXPECT_EQ(FileRunSummary({}).Samples, 0);
}

TEST(RunSummary, RunsOfOneSequenceTakeTheirOwnFigures) {
    const QDateTime Start(QDate(2026, 12, 14), QTime(7, 14, 33));
    const std::vector<TRunSummary> Runs = SummarizeAll(
        {S(5, 12, 1), S(6, 12, 1), S(7, 12, 1, 300, 6, 3), S(0, 12, 0, 300, 8), S(1, 12, 2),
         S(2, 12, 2), S(0, 11, 0, 300, 7), S(1, 11, -1), S(3, 11, -1, 300, 3)},
        Start);
    ASSERT_EQ(Runs.size(), 3u);
    const struct {
        int64_t Samples;
        double Duration, ChargeIn, ChargeOut;
        const char* Outcome;
    } Expected[] = {{4, 7, 2, 0, "Charge completed well"},
                    {2, 2, 2, 0, "No result"},
                    {3, 3, 0, 2.5, "No result"}};
    for (std::size_t I = 0; I < Runs.size(); ++I) {
        SCOPED_TRACE(I + 1);
        EXPECT_EQ(Runs[I].Samples, Expected[I].Samples);
        EXPECT_EQ(Runs[I].Duration, Expected[I].Duration);
        EXPECT_DOUBLE_EQ(Runs[I].ChargeIn, Expected[I].ChargeIn / 3600);
        EXPECT_DOUBLE_EQ(Runs[I].ChargeOut, Expected[I].ChargeOut / 3600);
        EXPECT_EQ(Runs[I].OutcomeText(), Expected[I].Outcome);
        EXPECT_EQ(Runs[I].Start, I == 0 ? Start : QDateTime());
        EXPECT_FALSE(Runs[I].Running);
    }

    const std::vector<TRunSummary> Empty = SummarizeRuns([](TChargeSample&) { return false; });
    ASSERT_EQ(Empty.size(), 1u);
    EXPECT_EQ(Empty[0].Samples, 0);
    EXPECT_FALSE(Empty[0].Start.isValid());
}

TEST(RunSummary, StartComesFromTheRunFileName) {
    const QDateTime Start(QDate(2026, 12, 14), QTime(7, 14, 33));
    const struct {
        const char* Name;
        QDateTime Start;
    } Cases[] = {
        {"run-20261214-071433.csv", Start},
        {"run-20261214-071433-2.csv", Start},
        {"/data/Charge Monitor/run-20261214-071433-17.csv", Start},
        {"C:\\Runs\\run-20261214-071433.csv", Start},
        {"run-20261314-071433.csv", {}}, // month 13
        {"run-20261214-071433.txt", {}},
        {"run-20261214-0714.csv", {}},
        {"myrun-20261214-071433.csv", {}},
        {"run-20261214-071433-.csv", {}},
        {"samples.csv", {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QDateTime Got = RunStartFromFileName(QString::fromUtf8(C.Name));
        EXPECT_EQ(Got.isValid(), C.Start.isValid());
        if (C.Start.isValid()) {
            EXPECT_EQ(Got, C.Start);
            EXPECT_EQ(Got.timeSpec(), Qt::LocalTime);
        }
    }
}

TEST(RunSummary, RunFileNamesOfEveryChargerReadBack) {
    const QDateTime Start(QDate(2026, 12, 14), QTime(7, 14, 33));
    const struct {
        const char* Charger;
        const char* Tag;
        int Part;
        const char* File;
    } Cases[] = {
        {"", "", 1, "run-20261214-071433.csv"},
        {"", "", 3, "run-20261214-071433-3.csv"},
        {"Charger 2", "Charger 2", 1, "run-Charger 2-20261214-071433.csv"},
        {"Bay/4: left*", "Bay_4_ left_", 2, "run-Bay_4_ left_-20261214-071433-2.csv"},
        {"20261214-071433", "20261214-071433", 1, "run-20261214-071433-20261214-071433.csv"},
        {"Zelle Ä", "Zelle Ä", 1, "run-Zelle Ä-20261214-071433.csv"},
        {"  ../..  ", "_____", 1, "run-_____-20261214-071433.csv"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        const QString Tag = QString::fromUtf8(C.Charger).isEmpty()
                                ? QString()
                                : RunFileTag(QString::fromUtf8(C.Charger));
        EXPECT_EQ(Tag, QString::fromUtf8(C.Tag));
        const QString File = RunFileName(Tag, QStringLiteral("20261214-071433"), C.Part);
        EXPECT_EQ(File, QString::fromUtf8(C.File));
        const TRunFileName Parts = ParseRunFileName(QStringLiteral("/runs/") + File);
        EXPECT_EQ(Parts.Charger, Tag);
        EXPECT_EQ(Parts.Start, Start);
        EXPECT_EQ(Parts.Part, C.Part);
        // The first charger's files name it by the name it is given.
        EXPECT_EQ(RunFileCharger(File, QStringLiteral("Bench A")),
                  Tag.isEmpty() ? QStringLiteral("Bench A") : Tag);
    }
    // A file the run log did not name has no charger.
    for (const char* Other : {"samples.csv", "run-x.csv", "run-Charger 2-2026.csv"})
        EXPECT_EQ(RunFileCharger(QString::fromUtf8(Other), QStringLiteral("Bench A")), QString())
            << Other;
    EXPECT_EQ(RunFileTag(QStringLiteral("   ")), QStringLiteral("_"));
    EXPECT_EQ(RunFileTag(QString(60, QLatin1Char('x'))).size(), 40);
}

TEST(RunSummary, CsvRowReadsBackToTheSameNumbers) {
    TRunSummary R;
    R.Start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    R.Duration = 5400.5;
    R.Samples = 10802;
    R.Gaps = 2;
    R.GapSeconds = 12.25;
    R.ChargeIn = 0.1;
    R.ChargeOut = 1.0 / 3;
    R.EnergyIn = 1e-5;
    R.EnergyOut = 0;
    R.VoltageMin = 11.5;
    R.VoltageMax = 14.399999999999999;
    R.VoltageEnd = 13.8;
    R.CurrentMax = 2.5;
    R.TemperatureMin = 280;
    R.TemperatureMax = 512;
    R.Outcome = 3;
    R.OutcomeTime = 5300;
    R.FirstTime = 107.25;
    R.Joined = true;
    R.CoolDownSamples = 12;
    R.CoolDownSeconds = 6;
    R.CoolDownTemperature = 318;
    EXPECT_EQ(std::string(SummaryCsvRow("run-20260102-030405.csv", 1, R, "Charger 1").constData()),
              "run-20260102-030405.csv,1,2026-01-02T03:04:05,5400.5,10802,2,12.25,0.1,"
              "0.3333333333333333,1e-05,0,11.5,14.399999999999999,13.8,2.5,280,512,"
              "Charge completed well,5300,Charger 1,107.25,1,12,6,318,,,,0\n");

    // No start, no outcome, no charger; text with a comma and a quote is quoted.
    const TRunSummary Empty;
    EXPECT_EQ(std::string(SummaryCsvRow("a,\"b\".csv", 2, Empty, QString()).constData()),
              "\"a,\"\"b\"\".csv\",2,,0,0,0,0,0,0,0,0,0,0,0,0,0,0,No result,,,0,0,0,0,0,,,,0\n");
    EXPECT_EQ(
        std::string(SummaryCsvRow("f.csv", 1, Empty, "Bay \"4\", left").constData()),
        "f.csv,1,,0,0,0,0,0,0,0,0,0,0,0,0,0,0,No result,,\"Bay \"\"4\"\", left\",0,0,0,0,0,,,,0\n");
    // The older columns stay where they were; the newer ones come after them: the degrees, then
    // the run's metadata, then the alarms.
    EXPECT_EQ(std::string(SummaryCsvHeader),
              "file,run,start,duration_s,samples,gaps,gap_s,charge_in_Ah,charge_out_Ah,"
              "energy_in_Wh,energy_out_Wh,v_min_V,v_max_V,v_end_V,i_max_A,t_min,t_max,outcome,"
              "outcome_s,charger,first_s,joined,cooldown_samples,cooldown_s,t_cooldown_end,t_max_C,"
              "battery,notes,alarms\n");
}

// t_max stays the counts; t_max_C is the highest temperature, which a thermistor reaches at the
// run's lowest count.
TEST(RunSummary, CsvRowEndsWithTheHighestTemperatureInDegrees) {
    TTemperatureCalibration ntc;
    ntc.Kind = TCalibrationKind::Ntc; // 10 kOhm, beta 3950, 10 kOhm series, 1023 full scale
    TTemperatureCalibration linear;
    linear.Kind = TCalibrationKind::Linear;
    linear.Gain = 0.5;
    linear.Offset = -20;
    TRunSummary R;
    R.Samples = 3;
    R.TemperatureMin = 280;
    R.TemperatureMax = 512;
    const auto last = [](const QByteArray& row) { return row.trimmed().split(',').value(25); };
    const auto tMax = [](const QByteArray& row) { return row.split(',').value(16); };
    EXPECT_EQ(last(SummaryCsvRow("f.csv", 1, R, "Charger 1")), "");
    EXPECT_EQ(last(SummaryCsvRow("f.csv", 1, R, "Charger 1", linear)), "236");
    // 280 counts: 3768.5 Ohm, 321.86 K.
    EXPECT_NEAR(last(SummaryCsvRow("f.csv", 1, R, "Charger 1", ntc)).toDouble(), 48.71, 0.01);
    EXPECT_EQ(tMax(SummaryCsvRow("f.csv", 1, R, "Charger 1", ntc)), "512");
    EXPECT_NEAR(RunMaxCelsius(R, ntc), 48.71, 0.01);
    // A run without samples, or one whose extreme reading gives no temperature (a shorted
    // thermistor), has no degrees.
    EXPECT_EQ(last(SummaryCsvRow("f.csv", 1, TRunSummary(), "Charger 1", linear)), "");
    R.TemperatureMin = 0;
    EXPECT_EQ(last(SummaryCsvRow("f.csv", 1, R, "Charger 1", ntc)), "");
    EXPECT_EQ(last(SummaryCsvRow("f.csv", 1, R, "Charger 1", linear)), "236");
}

// Finite rows of huge values overflow the sums: such a figure is no figure, an empty field.
TEST(RunSummary, FiguresThatOverflowAreEmptyFields) {
    const TChargeSample Rows[] = {
        {0, 1e300, 300, 1e300, 6, 0}, {1, 1e300, 301, -1e300, 6, 0}, {2, 1e300, 302, 1e300, 6, 3}};
    std::size_t Next = 0;
    const std::vector<TRunSummary> Runs = SummarizeRuns([&](TChargeSample& S) {
        if (Next == std::size(Rows))
            return false;
        S = Rows[Next++];
        return true;
    });
    ASSERT_EQ(Runs.size(), 1u);
    const TRunSummary& R = Runs[0];
    EXPECT_FALSE(std::isfinite(R.ChargeIn));
    EXPECT_FALSE(std::isfinite(R.EnergyIn));
    const QList<QByteArray> Names = QByteArray(SummaryCsvHeader).trimmed().split(',');
    const QList<QByteArray> Fields = SummaryCsvRow("f.csv", 1, R, "Charger 1").trimmed().split(',');
    ASSERT_EQ(Fields.size(), Names.size());
    const struct {
        const char* Name;
        double Value;
    } Figures[] = {{"duration_s", R.Duration},   {"gap_s", R.GapSeconds},
                   {"charge_in_Ah", R.ChargeIn}, {"charge_out_Ah", R.ChargeOut},
                   {"energy_in_Wh", R.EnergyIn}, {"energy_out_Wh", R.EnergyOut},
                   {"v_max_V", R.VoltageMax},    {"i_max_A", R.CurrentMax},
                   {"outcome_s", R.OutcomeTime}, {"cooldown_s", R.CoolDownSeconds}};
    for (const auto& F : Figures) {
        SCOPED_TRACE(F.Name);
        const QByteArray& Text = Fields[int(Names.indexOf(F.Name))];
        if (std::isfinite(F.Value))
            EXPECT_EQ(Text.toDouble(), F.Value);
        else
            EXPECT_TRUE(Text.isEmpty()) << Text.constData();
    }
    EXPECT_EQ(Fields[int(Names.indexOf("v_max_V"))], "1e+300");

    TRunSummary Worst;
    Worst.Samples = 1;
    for (double* Figure : {&Worst.Duration, &Worst.ChargeIn, &Worst.EnergyOut, &Worst.FirstTime,
                           &Worst.CoolDownSeconds})
        *Figure = std::numeric_limits<double>::quiet_NaN();
    Worst.GapSeconds = -std::numeric_limits<double>::infinity();
    const QByteArray Row = SummaryCsvRow("f.csv", 1, Worst, "Charger 1");
    EXPECT_FALSE(Row.contains("nan")) << Row.constData();
    EXPECT_FALSE(Row.contains("inf")) << Row.constData();
    EXPECT_EQ(Row.split(',').size(), Names.size());
}

// The files of one run (its -2, -3 ... of one charger's start in one folder) go together, in
// the order of their parts, whatever the order they are given in.
TEST(RunSummary, ThePartsOfARunGoTogether) {
    const struct {
        const char* What;
        QStringList Files;
        std::vector<QStringList> Runs;
    } Cases[] = {
        {"one file", {"run-20261214-071433.csv"}, {{"run-20261214-071433.csv"}}},
        {"as a shell sorts them",
         {"a/run-20261214-071433-2.csv", "a/run-20261214-071433-3.csv", "a/run-20261214-071433.csv",
          "a/run-20261214-080000.csv"},
         {{"a/run-20261214-071433.csv", "a/run-20261214-071433-2.csv",
           "a/run-20261214-071433-3.csv"},
          {"a/run-20261214-080000.csv"}}},
        {"no first part",
         {"run-20261214-071433-3.csv", "run-20261214-071433-2.csv"},
         {{"run-20261214-071433-2.csv", "run-20261214-071433-3.csv"}}},
        {"other chargers and folders apart",
         {"a/run-20261214-071433.csv", "a/run-Charger 2-20261214-071433-2.csv",
          "b/run-20261214-071433-2.csv", "a/run-20261214-071433-2.csv"},
         {{"a/run-20261214-071433.csv", "a/run-20261214-071433-2.csv"},
          {"a/run-Charger 2-20261214-071433-2.csv"},
          {"b/run-20261214-071433-2.csv"}}},
        {"a file given twice, and files not named by the run log",
         {"run-20261214-071433.csv", "notes.csv", "run-20261214-071433.csv", "notes.csv"},
         {{"run-20261214-071433.csv"}, {"notes.csv"}, {"run-20261214-071433.csv"}, {"notes.csv"}}},
        {"nothing", {}, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(GroupRunParts(C.Files), C.Runs);
    }
}

TEST(RunSummary, StateAndErrorTextsAreTheValuesTables) {
    EXPECT_EQ(ChargerStateText(6), "Battery charge");
    EXPECT_EQ(ChargerStateText(9), "Unknown charger state!!!");
    EXPECT_EQ(ChargerStateText(-1), "Unknown charger state!!!");
    EXPECT_EQ(ChargerErrorText(0), "No error");
    EXPECT_EQ(ChargerErrorText(16), "Unknown error code, 10h");
}

} // namespace

// The run's metadata comes after every figure, so that the older readers find theirs; notes of
// several lines and commas stay one field; the alarms come last.
TEST(RunSummary, CsvRowEndsWithTheBatteryAndTheNotes) {
    TRunMeta meta;
    meta.Battery = "LFP 12 V 7 Ah";
    meta.Device = "not in the CSV";
    meta.Notes = "cell 3 \"warm\",\nreplaced";
    const QByteArray row = SummaryCsvRow("f.csv", 1, TRunSummary(), "Charger 1", {}, meta);
    EXPECT_TRUE(row.endsWith(",,LFP 12 V 7 Ah,\"cell 3 \"\"warm\"\",\nreplaced\",0\n"))
        << row.constData();
    EXPECT_TRUE(QByteArray(SummaryCsvHeader).endsWith(",t_max_C,battery,notes,alarms\n"));
    EXPECT_TRUE(SummaryCsvRow("f.csv", 1, TRunSummary(), "Charger 1", {}, meta, 7)
                    .endsWith("replaced\",7\n"));
    EXPECT_FALSE(row.contains("not in the CSV"));
}
