/*
 * Turns a stream of charge samples into one summary per run, writes summaries as CSV rows, and
 * builds, parses and groups the names of run files. SummarizeRuns pulls the samples in order:
 * TRunRule says where a new run begins, TRunSummer adds the samples up, and Summary() closes each
 * run. Whether a long step is a gap depends on the median of the run's steps, so long steps are
 * held apart by bucket and judged only when a summary or a TStepJudge is asked for. File names are
 * handled as text alone, and nothing here opens a file.
 */
#include "runsummary/runsummary.h"

#include "chart/gaprule.h"
#include "link/cconsts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr double SecondsPerHour = 3600;

// The bucket of a step keeps 12 bits of its mantissa.
uint32_t BucketKey(double Step) {
    // FStepBuckets, FLongSteps and TStepJudge share this key, so a step looked up later lands in
    // the bucket it was added to. A change of the precision must reach all three.
    return TGapRule::StepKey<12>(Step);
}

// Adds to Pos and Neg the integral over Dt of a quantity going linearly from A to B: its
// positive part, and its negative part as a positive number. Where it changes sign within the
// step, the trapezoid is split at the zero crossing into two triangles.
void Integrate(double A, double B, double Dt, double& Pos, double& Neg) {
    if (A >= 0 && B >= 0) {
        Pos += (A + B) / 2 * Dt;
    } else if (A <= 0 && B <= 0) {
        // The sum is zero or negative here, so subtracting it makes Neg grow.
        Neg -= (A + B) / 2 * Dt;
    } else {
        // A and B have strictly opposite signs here, so Up + Down is not zero. From 3 to -1 over 4
        // s, Up is 3 and Down is 1: Pos gains 9 / 4 * 4 / 2 = 4.5 and Neg gains 1 / 4 * 4 / 2 =
        // 0.5, and their difference is the plain trapezoid's 4.
        const double Up = std::max(A, B), Down = -std::min(A, B);
        // The crossing divides Dt as Up : Down; each triangle is its height x its base / 2.
        Pos += Up * Up / (Up + Down) * Dt / 2;
        Neg += Down * Down / (Up + Down) * Dt / 2;
    }
}

void AppendReal(QByteArray& Out, double Value) {
    // The longest shortest-form double takes 24 characters, so 32 are enough.
    char Text[32];
    const auto End = std::to_chars(Text, Text + sizeof Text, Value).ptr; // shortest exact form
    // to_chars writes no terminating zero, so the length comes from End. It ignores the locale
    // too: the decimal point is never a comma, which would split the field.
    Out.append(Text, int(End - Text));
}

// A figure that overflowed is no figure: an empty field.
void AppendFigure(QByteArray& Out, double Value) {
    // NaN is left out here as well, which is how a figure that is not known becomes an empty
    // field.
    if (std::isfinite(Value))
        AppendReal(Out, Value);
}

void AppendText(QByteArray& Out, const QString& Text) {
    const QByteArray Bytes = Text.toUtf8();
    // Only text that would break the row is quoted, with its own quotes doubled: a"b,c becomes
    // "a""b,c".
    if (Bytes.contains(',') || Bytes.contains('"') || Bytes.contains('\n') ||
        Bytes.contains('\r')) {
        QByteArray Quoted = Bytes;
        Out.append('"').append(Quoted.replace("\"", "\"\"")).append('"');
    } else {
        Out.append(Bytes);
    }
}

} // namespace

QString ChargerStateText(int32_t State) {
    // The state is used as an index, so negative values and those past the table must be turned
    // away first.
    if (State >= 0 && State < int32_t(std::size(ChargerStateNames)))
        return QString::fromLatin1(ChargerStateNames[State]);
    return QStringLiteral("Unknown charger state!!!");
}

QString ChargerErrorText(int32_t Error) {
    // The codes and names are parallel tables: the position found in one is used in the other, so
    // their orders must match.
    for (std::size_t I = 0; I < std::size(ChargerErrorCodes); ++I)
        if (ChargerErrorCodes[I] == Error)
            return QString::fromLatin1(ChargerErrorNames[I]);
    // The cast shows a negative code as its 32 bits: -1, when not in the table, reads FFFFFFFFh.
    return QStringLiteral("Unknown error code, %1h")
        .arg(QString::number(uint32_t(Error), 16).toUpper());
}

QString TRunSummary::OutcomeText() const {
    // An outcome goes before Running: a run that has ended in one shows it even while its file is
    // still being written.
    if (Outcome != 0)
        return ChargerErrorText(Outcome);
    if (Running)
        return QStringLiteral("Running");
    return Samples > 0 && ChargeSamples() == 0 ? QStringLiteral("No charge")
                                               : QStringLiteral("No result");
}

bool TRunRule::Begins(const TChargeSample& S) {
    // Made-up samples leave the remembered state alone, so the next real sample is compared with
    // the last real one.
    if (S.MadeUp)
        return false;
    // A run begins at the first sample, at a change of Opening, on entering JustPoweredState, and
    // on leaving SleepState. Only the change counts: several JustPoweredState samples in a row
    // begin one run. As the answer depends on the sample before, each sample must be passed once
    // and in order.
    const bool Begins = !FAny || S.Opening != FLastOpening ||
                        (S.State == JustPoweredState && FLastState != JustPoweredState) ||
                        (S.State != SleepState && FLastState == SleepState);
    FAny = true;
    FLastState = S.State;
    FLastOpening = S.Opening;
    return Begins;
}

double TRunSummer::TBucket::Typical() const {
    // Equal steps give their exact value, without the rounding of a sum: three steps of 0.1 add up
    // to slightly more than 0.3. Otherwise the mean is clamped, so that rounding cannot carry it
    // outside the steps it stands for.
    return Min == Max ? Min : std::clamp(Seconds / double(Count), Min, Max);
}

void TRunSummer::Add(const TChargeSample& S) {
    if (S.MadeUp)
        return;
    ++FSamples;
    ++FErrorCounts[S.Error];
    // A sample in SleepState belongs to the cool-down: it is counted, and the last one's
    // temperature is kept, but it touches neither the charge's extremes nor FLast. No step
    // therefore leads into the cool-down.
    if (S.State != SleepState) {
        AddCharge(S);
        return;
    }
    ++FCoolDownSamples;
    FCoolDownTemperature = S.Temperature;
}

void TRunSummer::AddCharge(const TChargeSample& S) {
    // The first charge sample sets both ends of each range, so no starting value can pass for a
    // measured one. It has no step, as there is no sample before it.
    if (FChargeSamples == 0) {
        FVoltageMin = FVoltageMax = S.Voltage;
        FTemperatureMin = FTemperatureMax = S.Temperature;
        FFirstTime = S.Time;
    } else {
        FVoltageMin = std::min(FVoltageMin, S.Voltage);
        FVoltageMax = std::max(FVoltageMax, S.Voltage);
        FTemperatureMin = std::min(FTemperatureMin, S.Temperature);
        FTemperatureMax = std::max(FTemperatureMax, S.Temperature);
        // Must come before FLast is replaced below, or the step would run from S to itself.
        Step(FLast, S);
    }
    // The largest magnitude, so a discharge current counts as much as a charge current.
    FCurrentMax = std::max(FCurrentMax, std::fabs(S.Current));
    // The first error from 1 to 3 becomes the outcome and stays. Later ones, and errors outside
    // this range, show only in FErrorCounts.
    if (FOutcome == 0 && S.Error >= 1 && S.Error <= 3) {
        FOutcome = S.Error;
        FOutcomeTime = S.Time;
    }
    FLast = S;
    ++FChargeSamples;
}

void TRunSummer::Step(const TChargeSample& From, const TChargeSample& To) {
    const double Dt = To.Time - From.Time;
    // Written so that a NaN is turned away too. A repeated or backward time adds no step, yet the
    // caller still moves FLast on, so the next step is measured from the newer sample.
    if (!(Dt > 0))
        return;
    const uint32_t Key = BucketKey(Dt);
    const auto AddTo = [&](TBucket& B) {
        B.Min = B.Count == 0 ? Dt : std::min(B.Min, Dt);
        B.Max = B.Count == 0 ? Dt : std::max(B.Max, Dt);
        ++B.Count;
        B.Seconds += Dt;
    };
    const auto Accrue = [&](TIntegrals& Sums, std::map<int32_t, double>& StateSeconds) {
        // The whole step is credited to the state it started in.
        StateSeconds[From.State] += Dt;
        AddStepSums(From, To, Dt, Sums);
    };
    ++FSteps;
    // Long steps go in here too: the median is taken over all steps, gaps included.
    AddTo(FStepBuckets[Key]);
    if (Dt <= TGapRule::LongestJoinedStep) {
        Accrue(FSums, FStateSeconds);
    } else { // a gap or not: Summary() judges
        // The median can still move with later samples, so the sums of a long step wait in its
        // bucket instead of going into FSums, from which they could not be taken out again.
        TLongSteps& Long = FLongSteps[Key];
        AddTo(Long);
        Accrue(Long.Sums, Long.StateSeconds);
    }
}

// The mean of the two middle steps (the middle one for an odd count), each as its bucket's.
double TRunSummer::MedianStep() const {
    return TGapRule::MedianStep(
        FStepBuckets, FSteps, [](const auto& Entry) { return Entry.second.Count; },
        [](const auto& Entry) { return Entry.second.Typical(); });
}

void AddStepSums(const TChargeSample& From, const TChargeSample& To, double Dt, TStepSums& Sums) {
    // The sign of the current decides between in and out. The sums are in ampere-seconds and
    // watt-seconds; Summary() turns them into hours.
    Integrate(From.Current, To.Current, Dt, Sums.ChargeIn, Sums.ChargeOut);
    // Power is taken as linear between its values at the two samples, not as the product of two
    // linear courses.
    Integrate(From.Voltage * From.Current, To.Voltage * To.Current, Dt, Sums.EnergyIn,
              Sums.EnergyOut);
}

bool TStepJudge::Counts(double Step) const {
    if (!(Step > 0))
        return false;
    // A long step is judged by its bucket, not by its own length, so the verdict agrees with the
    // one Summary() gives for that bucket. A short step is no gap, whatever the median.
    return Step <= TGapRule::LongestJoinedStep ||
           !std::binary_search(FGapBuckets.begin(), FGapBuckets.end(), BucketKey(Step));
}

double TRunSummer::GapThreshold() const {
    return TGapRule::Threshold(MedianStep());
}

TStepJudge TRunSummer::StepJudge() const {
    TStepJudge Judge;
    const double Threshold = GapThreshold();
    // The sorted order matters: Counts() finds the keys by binary search. The judge holds for the
    // steps added so far, and later ones may shift the threshold.
    for (const auto& [Key, Steps] : FLongSteps) // in key order: sorted
        if (Steps.Typical() > Threshold)
            Judge.FGapBuckets.push_back(Key);
    return Judge;
}

TRunSummary TRunSummer::Summary() const {
    TRunSummary R;
    R.Start = FStart;
    R.Running = FRunning;
    R.Samples = FSamples;
    R.CoolDownSamples = FCoolDownSamples;
    R.CoolDownTemperature = FCoolDownTemperature;
    // Without charge samples the members behind these figures were never set from a sample, so the
    // summary keeps its defaults.
    if (FChargeSamples > 0) {
        // Counted from the charge's time 0, not from the first sample seen.
        R.Duration = FLast.Time;
        R.FirstTime = FFirstTime;
        R.VoltageMin = FVoltageMin;
        R.VoltageMax = FVoltageMax;
        R.VoltageEnd = FLast.Voltage;
        R.CurrentMax = FCurrentMax;
        R.TemperatureMin = FTemperatureMin;
        R.TemperatureMax = FTemperatureMax;
    }
    R.Outcome = FOutcome;
    R.OutcomeTime = FOutcomeTime;
    R.ErrorCounts = FErrorCounts;
    R.StateSeconds = FStateSeconds;
    // Sums and R.StateSeconds are copies, completed below with the long steps that are no gaps.
    // The members stay as they are, so a summary can be taken in the middle of a run and again
    // later.
    TIntegrals Sums = FSums;
    const double Median = MedianStep();
    const double Threshold = TGapRule::Threshold(Median);
    // The charge's start, time 0, a gap or more before its first sample: it was not seen.
    R.Joined = FChargeSamples > 0 && FFirstTime > Threshold;
    // An estimate, as cool-down samples make no steps: 30 samples at a median step of 2 s give 60
    // s.
    R.CoolDownSeconds = double(FCoolDownSamples) * Median;
    for (const auto& [Key, Steps] : FLongSteps) {
        // A bucket is a gap as a whole or not at all. A gap adds to the count and length of the
        // gaps, but nothing to charge, energy or the time in a state.
        if (Steps.Typical() > Threshold) {
            R.Gaps += Steps.Count;
            R.GapSeconds += Steps.Seconds;
            continue;
        }
        Sums.ChargeIn += Steps.Sums.ChargeIn;
        Sums.ChargeOut += Steps.Sums.ChargeOut;
        Sums.EnergyIn += Steps.Sums.EnergyIn;
        Sums.EnergyOut += Steps.Sums.EnergyOut;
        for (const auto& [State, Seconds] : Steps.StateSeconds)
            R.StateSeconds[State] += Seconds;
    }
    // 7200 ampere-seconds give 2 Ah.
    R.ChargeIn = Sums.ChargeIn / SecondsPerHour;
    R.ChargeOut = Sums.ChargeOut / SecondsPerHour;
    R.EnergyIn = Sums.EnergyIn / SecondsPerHour;
    R.EnergyOut = Sums.EnergyOut / SecondsPerHour;
    return R;
}

TRunFileName ParseRunFileName(const QString& FileName) {
    // The charger's part is greedy, so a charger name that holds a stamp itself is kept whole and
    // the last stamp is the start. A name without a charger matches too, leaving it empty.
    static const QRegularExpression Name(
        QStringLiteral(R"(^run-(?:(.+)-)?(\d{8}-\d{6})(?:-(\d+))?\.csv$)"));
    // Either kind of slash ends the folder. With none, both searches give -1 and the whole name is
    // kept.
    const QString Base = FileName.mid(
        std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\'))) +
        1);
    const QRegularExpressionMatch Match = Name.match(Base);
    TRunFileName Parts;
    if (!Match.hasMatch())
        return Parts;
    Parts.Charger = Match.captured(1);
    // Eight and six digits that form no real date, such as month 13, leave Start invalid although
    // the name matched; callers test Start for this reason.
    Parts.Start = QDateTime::fromString(Match.captured(2), QStringLiteral("yyyyMMdd-HHmmss"));
    if (Match.hasCaptured(3))
        Parts.Part = Match.captured(3).toInt();
    return Parts;
}

QString RunFileTag(const QString& ChargerName) {
    QString Tag;
    for (const QChar C : ChargerName)
        Tag += C.isLetterOrNumber() || C == QLatin1Char(' ') || C == QLatin1Char('-') ||
                       C == QLatin1Char('_')
                   ? C
                   : QLatin1Char('_');
    // Trimmed again after the cut, which may leave a space at the end.
    Tag = Tag.trimmed().left(40).trimmed();
    // Never empty, since RunFileName leaves an empty tag out and the name would then carry no
    // charger. "A/B: 1" gives "A_B_ 1".
    return Tag.isEmpty() ? QStringLiteral("_") : Tag;
}

QString RunFileName(const QString& Tag, const QString& Stamp, int Part) {
    QString Name = QStringLiteral("run-");
    if (!Tag.isEmpty())
        Name += Tag + QLatin1Char('-');
    Name += Stamp;
    // The first part carries no number: parts 1 and 2 of tag A end in the stamp alone and in the
    // stamp followed by -2.
    if (Part > 1)
        Name += QStringLiteral("-%1").arg(Part);
    return Name + QStringLiteral(".csv");
}

namespace {

bool AreDigits(QStringView Text) {
    // Empty text must fail, as all_of holds for no characters: a name ending in a dash has no part
    // number.
    return !Text.isEmpty() &&
           std::all_of(Text.begin(), Text.end(), [](QChar C) { return C.isDigit(); });
}

// "YYYYMMDD-HHMMSS" at the end of Text, as digits only.
bool EndsWithStamp(QStringView Text) {
    // The length is tested first, as the indexing after it needs it: 8 digits, a dash and 6 digits
    // make 15. Whatever stands before the stamp is not looked at.
    return Text.size() >= 15 && Text[Text.size() - 7] == QLatin1Char('-') &&
           AreDigits(Text.right(6)) && AreDigits(Text.right(15).left(8));
}

// The name of a run file without its part: what its parts share. Empty for a name the run log
// does not give. Cheap, so that a folder of thousands of runs is grouped without a parse of each
// start.
QString RunNameStem(const QString& File) {
    const QStringView Base = QStringView(File).mid(
        std::max(File.lastIndexOf(QLatin1Char('/')), File.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (!Base.startsWith(QLatin1String("run-")) || !Base.endsWith(QLatin1String(".csv")))
        return QString();
    // Drops the 4 characters of "run-" and the 4 of ".csv".
    const QStringView Stem = Base.mid(4, Base.size() - 8);
    const qsizetype Dash = Stem.lastIndexOf(QLatin1Char('-'));
    // The last number is a part only when a whole stamp stands before it. In A-YYYYMMDD-HHMMSS the
    // last dash lies inside the stamp, what is left of it does not end in one, and the whole stem
    // is returned.
    if (Dash > 0 && AreDigits(Stem.mid(Dash + 1)) && EndsWithStamp(Stem.left(Dash)))
        return Stem.left(Dash).toString();
    return EndsWithStamp(Stem) ? Stem.toString() : QString();
}

} // namespace

std::vector<QStringList> GroupRunParts(const QStringList& Files) {
    // Only files whose names share a stem may be parts of one run: those are parsed.
    QHash<QString, int> Stems;
    std::vector<QString> StemOf;
    StemOf.reserve(std::size_t(Files.size()));
    for (const QString& File : Files) {
        StemOf.push_back(RunNameStem(File));
        if (!StemOf.back().isEmpty())
            ++Stems[StemOf.back()];
    }
    std::vector<QStringList> Runs;
    std::vector<std::vector<int>> Parts; // the part numbers of each run's files
    QHash<QString, std::size_t> RunOf;   // by folder, charger and start
    for (qsizetype I = 0; I < Files.size(); ++I) {
        const QString& File = Files[I];
        const QString& Stem = StemOf[std::size_t(I)];
        QString Key;
        int Part = 1;
        // A file whose stem is its own skips the parse, keeps an empty Key and becomes a run by
        // itself.
        if (!Stem.isEmpty() && Stems.value(Stem) > 1) {
            const TRunFileName Name = ParseRunFileName(File);
            // The folder is part of the key, so files of the same name in two folders stay apart.
            // An invalid start leaves the key empty, and the file stands alone.
            if (Name.Start.isValid())
                Key = QDir::cleanPath(QFileInfo(File).absolutePath()) + QLatin1Char('\n') + Stem;
            Part = Name.Part;
        }
        const auto It = Key.isEmpty() ? RunOf.cend() : RunOf.constFind(Key);
        // A part number the run already has opens another run for that file. RunOf keeps pointing
        // at the first one, which later parts go on joining.
        if (It == RunOf.cend() ||
            std::find(Parts[*It].begin(), Parts[*It].end(), Part) != Parts[*It].end()) {
            // Must come before the push below: the size is then the index the new run will get.
            if (!Key.isEmpty() && It == RunOf.cend())
                RunOf.insert(Key, Runs.size());
            Runs.push_back({File});
            Parts.push_back({Part});
            continue;
        }
        QStringList& Run = Runs[*It];
        std::vector<int>& Numbers = Parts[*It];
        // Files may come in any order: parts 3, 1, 2 leave Numbers as 3, then 1 3, then 1 2 3. Run
        // and Numbers take the insertion at the same place, so their indexes keep matching.
        const auto At = std::upper_bound(Numbers.begin(), Numbers.end(), Part);
        Run.insert(int(At - Numbers.begin()), File);
        Numbers.insert(At, Part);
    }
    return Runs;
}

QStringList RunSideFiles(const QString& RunFile) {
    return {RunFile + QLatin1String(RunMetaSuffix), RunFile + QLatin1String(RunEventsSuffix)};
}

QDateTime RunStartFromFileName(const QString& FileName) {
    return ParseRunFileName(FileName).Start;
}

QString RunFileCharger(const QString& FileName, const QString& FirstCharger) {
    const TRunFileName Parts = ParseRunFileName(FileName);
    // Empty means the name is not that of a run; a run file that names no charger is
    // FirstCharger's.
    if (!Parts.Start.isValid())
        return QString();
    return Parts.Charger.isEmpty() ? FirstCharger : Parts.Charger;
}

std::vector<TRunSummary> SummarizeRuns(const std::function<bool(TChargeSample&)>& Next,
                                       const QDateTime& Start) {
    std::vector<TRunSummary> Runs;
    TRunSummer Summer;
    Summer.SetStart(Start);
    TRunRule Rule;
    TChargeSample S{};
    while (Next(S)) {
        // Begins() stands first because it has to see every sample; behind the other test it would
        // be skipped at times. The count keeps the first sample from closing an empty run.
        if (Rule.Begins(S) && Summer.Samples() > 0) {
            Runs.push_back(Summer.Summary());
            // The new summer is not given Start, which holds for the first run only.
            Summer = TRunSummer();
        }
        Summer.Add(S);
    }
    // Pushed even when no sample came, so the result has at least one summary.
    Runs.push_back(Summer.Summary());
    return Runs;
}

std::size_t FileRunIndex(const std::vector<TRunSummary>& Runs) {
    const auto Charged = std::find_if(Runs.begin(), Runs.end(),
                                      [](const TRunSummary& R) { return R.ChargeSamples() > 0; });
    // Falls back to the first run when none has charge samples. An empty list gives 0 as well, so
    // test for that before indexing.
    return Charged == Runs.end() ? 0 : std::size_t(Charged - Runs.begin());
}

TRunSummary FileRunSummary(const std::vector<TRunSummary>& Runs) {
    if (Runs.empty())
        return TRunSummary();
    TRunSummary File = Runs[FileRunIndex(Runs)];
    // A later run has no start of its own, so it takes the first run's, the one from the file
    // name.
    if (!File.Start.isValid())
        File.Start = Runs.front().Start;
    return File;
}

// SummaryCsvRow writes its fields by position, so a column added or moved here must be changed
// there in the same place.
const char SummaryCsvHeader[] =
    "file,run,start,duration_s,samples,gaps,gap_s,charge_in_Ah,charge_out_Ah,energy_in_Wh,"
    "energy_out_Wh,v_min_V,v_max_V,v_end_V,i_max_A,t_min,t_max,outcome,outcome_s,charger,first_s,"
    "joined,cooldown_samples,cooldown_s,t_cooldown_end,t_max_C,battery,notes,alarms\n";

double RunMaxCelsius(const TRunSummary& Summary, const TTemperatureCalibration& Calibration) {
    // The temperature range was never set from a sample then; NaN makes the field empty instead of
    // giving the degrees of a default value.
    if (Summary.ChargeSamples() == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return Calibration.HighestCelsius(Summary.TemperatureMin, Summary.TemperatureMax);
}

namespace {

// t_max_C: the last field, empty where the run's temperature is not known in degrees.
void AppendMaxCelsius(QByteArray& Row, const TRunSummary& R,
                      const TTemperatureCalibration& Calibration) {
    Row.append(',');
    AppendFigure(Row, RunMaxCelsius(R, Calibration));
}

} // namespace

QByteArray SummaryCsvRow(const QString& File, int Run, const TRunSummary& R, const QString& Charger,
                         const TTemperatureCalibration& Calibration, const TRunMeta& Meta,
                         int Alarms) {
    QByteArray Row;
    AppendText(Row, File);
    Row.append(',').append(QByteArray::number(Run)).append(',');
    if (R.Start.isValid())
        Row.append(R.Start.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1());
    Row.append(',');
    AppendFigure(Row, R.Duration);
    Row.append(',').append(QByteArray::number(R.Samples));
    Row.append(',').append(QByteArray::number(R.Gaps));
    // In the header's order, from gap_s to t_max.
    for (const double Value :
         {R.GapSeconds, R.ChargeIn, R.ChargeOut, R.EnergyIn, R.EnergyOut, R.VoltageMin,
          R.VoltageMax, R.VoltageEnd, R.CurrentMax, R.TemperatureMin, R.TemperatureMax}) {
        Row.append(',');
        AppendFigure(Row, Value);
    }
    Row.append(',');
    AppendText(Row, R.OutcomeText());
    Row.append(',');
    // Empty without an outcome, so that no time is shown for something that did not happen.
    if (R.Outcome != 0)
        AppendFigure(Row, R.OutcomeTime);
    Row.append(',');
    AppendText(Row, Charger);
    Row.append(',');
    AppendFigure(Row, R.FirstTime);
    Row.append(R.Joined ? ",1," : ",0,").append(QByteArray::number(R.CoolDownSamples));
    for (const double Value : {R.CoolDownSeconds, R.CoolDownTemperature}) {
        Row.append(',');
        AppendFigure(Row, Value);
    }
    AppendMaxCelsius(Row, R, Calibration);
    Row.append(',');
    AppendText(Row, Meta.Battery);
    Row.append(',');
    AppendText(Row, Meta.Notes);
    Row.append(',').append(QByteArray::number(Alarms));
    Row.append('\n');
    return Row;
}
