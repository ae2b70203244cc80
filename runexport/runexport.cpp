/*
 * Writes the samples of a run as a CSV, either wide with names and local times or in the Battery
 * Data Format with running sums. ExportRun picks the rows with ExportRows, writes them through
 * SaveWholeFile with WriteWideCsv or WriteBdfCsv, and adds a metadata side file for the Battery
 * Data Format. Both writers hand WriteRowBlocks a function that formats a range of rows from data
 * that no longer changes. For the sums, SplitRuns first divides the samples into runs, then a
 * TBdfCursor walks them in order, and a copy of it is kept for the start of each block.
 */
#include "runexport/runexport.h"

#include "link/cconsts.h"
#include "platform/rowblocks.h"
#include "platform/safesave.h"
#include "platform/version.h"
#include "runexport/runmeta.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Rows in a block. WriteBdfCsv keeps its cursors at this same spacing and finds them by Begin /
// BlockRows, so both uses must share one number.
constexpr qint64 BlockRows = 1 << 15;
constexpr int32_t Sleep = SleepState;

// A finite number in its shortest exact form; nothing for one that is not (a sum that
// overflowed, a reading of no temperature).
void AppendReal(std::string& Text, double Value) {
    if (!std::isfinite(Value))
        return;
    // A double in its shortest form takes at most 24 characters, so the buffer is large enough and
    // the error code needs no check.
    char Digits[32];
    Text.append(Digits, std::to_chars(Digits, Digits + sizeof Digits, Value).ptr);
}

void AppendWhole(std::string& Text, int64_t Value) {
    char Digits[24];
    Text.append(Digits, std::to_chars(Digits, Digits + sizeof Digits, Value).ptr);
}

// Two digits, or more for a year.
void AppendPadded(std::string& Text, int64_t Value, int Width) {
    char Digits[24];
    char* End = std::to_chars(Digits, Digits + sizeof Digits, Value).ptr;
    // Zeros go in front of a number shorter than Width: 7 at width 3 gives 007. A longer number is
    // not cut.
    for (int Pad = Width - int(End - Digits); Pad > 0; --Pad)
        Text += '0';
    Text.append(Digits, End);
}

// A field with a comma, a quote or a line break is put in quotes and its own quotes are doubled:
// a,"b" becomes "a,""b""". Other text passes unchanged, as UTF-8.
std::string CsvText(const QString& Text) {
    std::string Bytes = Text.toStdString();
    if (Bytes.find_first_of(",\"\r\n") == std::string::npos)
        return Bytes;
    std::string Quoted = "\"";
    for (const char C : Bytes) {
        if (C == '"')
            Quoted += '"';
        Quoted += C;
    }
    return Quoted + '"';
}

// The names of the states and errors as CSV fields, made once: no text is made a row.
struct TNames {
    std::string States[std::size(ChargerStateNames)];
    std::string UnknownState;
    std::string Errors[4];
    TNames() {
        for (std::size_t I = 0; I < std::size(States); ++I)
            States[I] = CsvText(ChargerStateText(int32_t(I)));
        // Stands for all codes outside the table, negative ones included; AppendState falls back
        // to it.
        UnknownState = CsvText(ChargerStateText(-1));
        for (int32_t E = 0; E < 4; ++E)
            Errors[E] = CsvText(ChargerErrorText(E));
    }
    void AppendState(std::string& Text, int32_t State) const {
        Text += State >= 0 && State < int32_t(std::size(States)) ? States[State] : UnknownState;
    }
    // An unknown code says its number as ChargerErrorText does ("Unknown error code, 1Fh"),
    // quoted for its comma.
    void AppendError(std::string& Text, int32_t Error) const {
        if (Error >= 0 && Error < 4) {
            Text += Errors[Error];
            return;
        }
        char Hex[16];
        // The cast lets a negative code print as its 32 bits: -1 gives FFFFFFFF.
        char* End = std::to_chars(Hex, Hex + sizeof Hex, uint32_t(Error), 16).ptr;
        std::transform(Hex, End, Hex, [](char C) { return char(std::toupper(C)); });
        Text += "\"Unknown error code, ";
        Text.append(Hex, End);
        Text += "h\"";
    }
};

// Built at the first call and constant from then on, so the blocks can share it.
const TNames& Names() {
    static const TNames Made;
    return Made;
}

// Local date and time of the run's start plus a time, made without a call into the time zone a
// row: the offsets from UTC over the run's span are looked up once.
class TLocalTimes {
public:
    TLocalTimes(const QDateTime& Start, double LongestTime) {
        if (!Start.isValid())
            return;
        FKnown = true;
        FStartMs = Start.toMSecsSinceEpoch();
        const QTimeZone Zone = QTimeZone::systemTimeZone();
        const QDateTime StartUtc = Start.toUTC();
        // The first entry begins before any time, so std::prev in Append has an entry to step back
        // to, even for a time before the start.
        FOffsets.push_back({INT64_MIN, qint64(Start.offsetFromUtc()) * 1000});
        if (Zone.hasTransitions() && std::isfinite(LongestTime) && LongestTime > 0) {
            // The cap keeps the milliseconds well within a qint64, however large a time the
            // samples hold.
            const QDateTime End =
                StartUtc.addMSecs(qint64(std::min(LongestTime, MostSeconds) * 1000));
            for (const QTimeZone::OffsetData& T : Zone.transitions(StartUtc, End))
                FOffsets.push_back({T.atUtc.toMSecsSinceEpoch(), qint64(T.offsetFromUtc) * 1000});
        }
    }

    // "yyyy-MM-dd HH:mm:ss.zzz"; nothing when the start is not known or the time is no time.
    void Append(std::string& Text, double Seconds) const {
        if (!FKnown || !std::isfinite(Seconds) || std::fabs(Seconds) > MostSeconds)
            return;
        const int64_t Utc = FStartMs + int64_t(std::llround(Seconds * 1000));
        // Finds the first offset that begins after Utc; the one before it is in force. A time
        // exactly at a change takes the new offset.
        const auto After =
            std::upper_bound(FOffsets.begin(), FOffsets.end(), Utc,
                             [](int64_t Ms, const TOffset& O) { return Ms < O.FromUtcMs; });
        const int64_t Local = Utc + std::prev(After)->OffsetMs;
        // A remainder keeps the sign of its dividend, so a day is added to get a time of day
        // before 1970 too. Local = -1 gives Ms = 86399999 and Days = -1, which is 1969-12-31
        // 23:59:59.999.
        const int64_t Ms = ((Local % 86400000) + 86400000) % 86400000;
        const int64_t Days = (Local - Ms) / 86400000;
        int64_t Year, Month, Day;
        CivilFromDays(Days, Year, Month, Day);
        AppendPadded(Text, Year, 4);
        Text += '-';
        AppendPadded(Text, Month, 2);
        Text += '-';
        AppendPadded(Text, Day, 2);
        Text += ' ';
        AppendPadded(Text, Ms / 3600000, 2);
        Text += ':';
        AppendPadded(Text, Ms / 60000 % 60, 2);
        Text += ':';
        AppendPadded(Text, Ms / 1000 % 60, 2);
        Text += '.';
        AppendPadded(Text, Ms % 1000, 3);
    }

private:
    static constexpr double MostSeconds = 1e11; // some 3000 years: beyond, no date is meant

    // The proleptic Gregorian date of a day counted from 1970-01-01.
    static void CivilFromDays(int64_t Days, int64_t& Year, int64_t& Month, int64_t& Day) {
        // Days are counted anew from 0000-03-01, so a leap day falls at the end of its year;
        // 146097 days make an era of 400 years. Day 0 gives Z = 719468, Era = 4, Doe = 135080, Yoe
        // = 369, Doy = 306 and Mp = 10, so Day = 1, Month = 1 and Year = 369 + 1600 + 1 = 1970.
        const int64_t Z = Days + 719468;
        // Division rounds toward zero, so a negative Z is shifted first to land in the era below.
        const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
        const int64_t Doe = Z - Era * 146097;
        const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
        const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
        const int64_t Mp = (5 * Doy + 2) / 153;
        Day = Doy - (153 * Mp + 2) / 5 + 1;
        Month = Mp < 10 ? Mp + 3 : Mp - 9;
        Year = Yoe + Era * 400 + (Month <= 2 ? 1 : 0);
    }

    struct TOffset {
        int64_t FromUtcMs;
        int64_t OffsetMs;
    };
    bool FKnown = false;
    int64_t FStartMs = 0;
    std::vector<TOffset> FOffsets; // by the time they begin
};

// All samples are looked at, not just the last, as the clock may start again with a later run. A
// time that is not a number is passed over, because std::max keeps its first argument when the
// comparison fails.
double LongestTime(const TRunData& Run) {
    double Longest = 0;
    for (const TChargeSample& S : Run.Samples)
        Longest = std::max(Longest, S.Time);
    return Longest;
}

QString Native(const QString& FileName) {
    return QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}

// What a BDF row holds beyond its sample, as the rows before it make it: taken through the
// samples in order from the first (a copy at a block's first row lets the block be made apart).
class TBdfCursor {
public:
    explicit TBdfCursor(const std::vector<TRunPart>& Parts) : FParts(&Parts) {}

    // Takes the samples up to and with Index.
    void MoveTo(const TRunData& Run, qint64 Index) {
        // The cursor goes forward only: an Index already passed changes nothing, so rows must be
        // asked for in rising order.
        for (; FNext <= Index; ++FNext)
            Take(Run.Samples[std::size_t(FNext)]);
    }

    int Cycle = 0;       // the run's number, from 1
    int FirstCycle = 0;  // the run of the first row: the start is its start
    int64_t Step = 0;    // from 1
    double TestTime = 0; // of the last sample taken
    TStepSums Sums;      // of the run, A s and W s

private:
    void Take(const TChargeSample& S) {
        // The rule sees sleep samples too, just as in SplitRuns, so both count the same runs and
        // Cycle - 1 is this run's index in the parts.
        if (FRule.Begins(S)) {
            ++Cycle;
            // Forgetting the last sample keeps a step from being summed across the border of two
            // runs.
            FHasLast = false;
            FNewRun = true;
            Sums = TStepSums();
            // When the first run ends at 3600 s and the next has samples at 0 and 10 s, their test
            // times are 3600 and 3610 s.
            if (Step > 0)
                FOffset = TestTime; // a later run goes on from where the one before ended
        }
        // A sleep sample adds no step, time or sum and does not become FLast, so the next awake
        // sample is measured from the last awake one.
        if (S.State == Sleep)
            return;
        if (FHasLast) {
            const double Dt = S.Time - FLast.Time;
            // The run's own judge says whether the time between two samples counts; a gap it
            // refuses adds nothing to the sums.
            if ((*FParts)[std::size_t(Cycle - 1)].Judge.Counts(Dt))
                AddStepSums(FLast, S, Dt, Sums);
        }
        // The first awake sample opens step 1; after it a new run or a change of state opens the
        // next. States A, A, B give steps 1, 1, 2, and a new run opens a step even in the same
        // state.
        if (Step == 0) {
            FirstCycle = Cycle;
            ++Step;
        } else if (FNewRun || S.State != FLast.State) {
            ++Step;
        }
        TestTime = Cycle > FirstCycle ? FOffset + S.Time : S.Time;
        FLast = S;
        FHasLast = true;
        FNewRun = false;
    }

    // Belongs to the caller and must outlive the cursor and its copies.
    const std::vector<TRunPart>* FParts;
    qint64 FNext = 0;
    TRunRule FRule;
    TChargeSample FLast{};
    bool FHasLast = false;
    bool FNewRun = false;
    double FOffset = 0;
};

} // namespace

std::vector<qint64> ExportRows(const TRunData& Run, TExportFormat Format,
                               const TExportChoice& Choice) {
    std::vector<qint64> Rows;
    // Every is a divisor below, so zero and negative values count as 1.
    const qint64 Every = std::max<qint64>(Choice.Every, 1);
    qint64 Taken = 0;
    for (std::size_t I = 0; I < Run.Samples.size(); ++I) {
        const TChargeSample& S = Run.Samples[I];
        if (S.State == Sleep && (Format == TExportFormat::Bdf || Choice.Ranged))
            continue;
        // Both ends belong to the range. The test is written as a negation so that a time that is
        // not a number is left out too.
        if (Choice.Ranged && !(S.Time >= Choice.From && S.Time <= Choice.To))
            continue;
        // Counts only the samples that passed the tests above: with Every = 3, the first, fourth
        // and seventh of them are taken.
        if (Taken++ % Every == 0)
            Rows.push_back(qint64(I));
    }
    return Rows;
}

qint64 EveryForSpreadsheet(qint64 Rows) {
    // Rounded up, so that the thinned rows fit: exactly the limit gives 1, one row more gives 2.
    // No rows give 1, which ExportRows can divide by.
    return std::max<qint64>(1, (Rows + SpreadsheetRowLimit - 1) / SpreadsheetRowLimit);
}

QString Ordinal(qint64 Number) {
    // 11, 12 and 13 take "th" in every hundred: 112th, but 122nd.
    const qint64 Tens = Number % 100, Ones = Number % 10;
    const char* Suffix = "th";
    if (Tens < 11 || Tens > 13)
        Suffix = Ones == 1 ? "st" : Ones == 2 ? "nd" : Ones == 3 ? "rd" : "th";
    return QString::number(Number) + QLatin1String(Suffix);
}

QString ExportFileName(const QString& RunFile, TExportFormat Format, qint64 Every) {
    QString Base = QFileInfo(RunFile).completeBaseName();
    // Any other ending stays part of the name: a.csv gives a.bdf.csv, while a.txt gives
    // a.txt.bdf.csv.
    if (QFileInfo(RunFile).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
        Base = QFileInfo(RunFile).fileName();
    // The prefix goes only when ParseRunFileName finds a start in the name; another name that
    // happens to begin with run- keeps it.
    if (ParseRunFileName(RunFile).Start.isValid() && Base.startsWith(QLatin1String("run-")))
        Base.remove(0, 4);
    if (Every > 1)
        Base += QStringLiteral("-every-") + Ordinal(Every);
    return Base + (Format == TExportFormat::Wide ? QStringLiteral(".wide.csv")
                                                 : QStringLiteral(".bdf.csv"));
}

// The order must be that of the fields in WriteWideCsv, which adds the Celsius field under the
// same condition.
QByteArray WideCsvHeader(bool Celsius) {
    QByteArray Header = "time_s,local_time,voltage_V,current_A,temperature_counts,";
    if (Celsius)
        Header += "temperature_C,";
    return Header + "state,state_name,error,error_name\n";
}

// The order must be that of the fields in WriteBdfCsv. ConvertBdf finds time, voltage, current and
// temperature by these very texts, so a label changed here alone could no longer be read back.
QStringList BdfLabels(bool UnixTime, bool Celsius) {
    QStringList Labels{"Test Time / s", "Voltage / V", "Current / A"};
    if (UnixTime)
        Labels << "Unix Time / s";
    Labels << "Cycle Count / 1"
           << "Step Count / 1"
           << "Charging Capacity / Ah"
           << "Discharging Capacity / Ah"
           << "Charging Energy / Wh"
           << "Discharging Energy / Wh";
    if (Celsius)
        Labels << "Surface Temperature T1 / degC";
    return Labels;
}

// The result is never empty: samples in which the rule finds no run, or no samples at all, give
// one part from index 0. Close needs a part to fill, so it is called only once there is one.
std::vector<TRunPart> SplitRuns(const TRunData& Run) {
    std::vector<TRunPart> Parts;
    TRunRule Rule;
    TRunSummer Summer;
    Summer.SetStart(Run.Start);
    const auto Close = [&] {
        Parts.back().Summary = Summer.Summary();
        Parts.back().Judge = Summer.StepJudge();
    };
    for (std::size_t I = 0; I < Run.Samples.size(); ++I) {
        const TChargeSample& S = Run.Samples[I];
        if (Rule.Begins(S)) {
            if (!Parts.empty()) {
                Close();
                // A later run's summer gets no start, since Run.Start is that of the first.
                // Samples before the first run begins stay in the first part's sums, as nothing is
                // renewed there.
                Summer = TRunSummer();
            }
            Parts.push_back({qint64(I), {}, {}});
        }
        Summer.Add(S);
    }
    if (Parts.empty())
        Parts.push_back({0, {}, {}});
    Close();
    return Parts;
}

bool WriteWideCsv(QIODevice& Out, const TRunData& Run, const std::vector<qint64>& Rows,
                  const TTemperatureCalibration& Calibration,
                  const std::function<void(qint64)>& Progress) {
    const bool Celsius = Calibration.Calibrated();
    const QByteArray Header = WideCsvHeader(Celsius);
    if (Out.write(Header) != Header.size())
        return false;
    const TNames& Name = Names();
    const TLocalTimes Local(Run.Start, LongestTime(Run));
    const auto Format = [&](qint64 Begin, qint64 End, std::string& Text) {
        // An estimate of the row length that spares regrowing the text; longer rows still fit.
        Text.reserve(std::size_t(End - Begin) * 120);
        for (qint64 R = Begin; R < End; ++R) {
            const TChargeSample& S = Run.Samples[std::size_t(Rows[std::size_t(R)])];
            AppendReal(Text, S.Time);
            Text += ',';
            // A sleep sample gets no local time, but its comma is still written, so the columns
            // stay in place.
            if (S.State != Sleep)
                Local.Append(Text, S.Time);
            Text += ',';
            AppendReal(Text, S.Voltage);
            Text += ',';
            AppendReal(Text, S.Current);
            Text += ',';
            AppendReal(Text, S.Temperature);
            Text += ',';
            if (Celsius) {
                AppendReal(Text, Calibration.Celsius(S.Temperature));
                Text += ',';
            }
            AppendWhole(Text, S.State);
            Text += ',';
            Name.AppendState(Text, S.State);
            Text += ',';
            AppendWhole(Text, S.Error);
            Text += ',';
            Name.AppendError(Text, S.Error);
            Text += '\n';
        }
    };
    return WriteRowBlocks(Out, qint64(Rows.size()), BlockRows, Format, Progress);
}

bool WriteBdfCsv(QIODevice& Out, const TRunData& Run, const std::vector<qint64>& Rows,
                 const TTemperatureCalibration& Calibration,
                 const std::function<void(qint64)>& Progress) {
    const bool Celsius = Calibration.Calibrated();
    const bool UnixTime = Run.Start.isValid();
    const QByteArray Header = BdfLabels(UnixTime, Celsius).join(QLatin1Char(',')).toUtf8() + '\n';
    if (Out.write(Header) != Header.size())
        return false;
    const double StartSeconds = UnixTime ? double(Run.Start.toMSecsSinceEpoch()) / 1000 : 0;
    // The running sums through every sample, kept at each block's first row.
    const std::vector<TRunPart> Parts = SplitRuns(Run);
    std::vector<TBdfCursor> AtBlocks;
    {
        TBdfCursor Cursor(Parts);
        for (std::size_t R = 0; R < Rows.size(); ++R) {
            // The copy is taken before the move to row R, so it stands after row R - 1. The
            // block's own first MoveTo then takes the samples up to its first row, and no sample
            // is taken twice or left out.
            if (R % BlockRows == 0)
                AtBlocks.push_back(Cursor);
            // The samples between two rows are taken as well, so thinning the rows does not change
            // the sums.
            Cursor.MoveTo(Run, Rows[R]);
        }
    }
    // The sums are in A s and W s: 7200 A s are written as 2 Ah.
    constexpr double PerHour = 3600;
    const auto Format = [&](qint64 Begin, qint64 End, std::string& Text) {
        Text.reserve(std::size_t(End - Begin) * 160);
        TBdfCursor Cursor = AtBlocks[std::size_t(Begin / BlockRows)];
        for (qint64 R = Begin; R < End; ++R) {
            const qint64 Index = Rows[std::size_t(R)];
            Cursor.MoveTo(Run, Index);
            const TChargeSample& S = Run.Samples[std::size_t(Index)];
            AppendReal(Text, Cursor.TestTime);
            Text += ',';
            AppendReal(Text, S.Voltage);
            Text += ',';
            AppendReal(Text, S.Current);
            Text += ',';
            if (UnixTime) {
                // The start is known for the first run alone, so rows of later runs leave this
                // field empty.
                if (Cursor.Cycle == Cursor.FirstCycle)
                    AppendReal(Text, StartSeconds + S.Time);
                Text += ',';
            }
            AppendWhole(Text, Cursor.Cycle);
            Text += ',';
            AppendWhole(Text, Cursor.Step);
            for (const double Sum : {Cursor.Sums.ChargeIn, Cursor.Sums.ChargeOut,
                                     Cursor.Sums.EnergyIn, Cursor.Sums.EnergyOut}) {
                Text += ',';
                AppendReal(Text, Sum / PerHour);
            }
            if (Celsius) {
                Text += ',';
                AppendReal(Text, Calibration.Celsius(S.Temperature));
            }
            Text += '\n';
        }
    };
    return WriteRowBlocks(Out, qint64(Rows.size()), BlockRows, Format, Progress);
}

qint64 ExportRun(const TRunData& Run, TExportFormat Format, const TExportChoice& Choice,
                 const TTemperatureCalibration& Calibration, const TRunMeta& Meta,
                 const QString& FileName, const std::function<void(qint64)>& Progress) {
    const std::vector<qint64> Rows = ExportRows(Run, Format, Choice);
    const TSaveResult Saved = SaveWholeFile(
        FileName,
        [&](QIODevice& Out) {
            // Both writers return false when Out refuses a write; the error text then tells
            // SaveWholeFile of the failure, and an empty text means success.
            const bool Written = Format == TExportFormat::Wide
                                     ? WriteWideCsv(Out, Run, Rows, Calibration, Progress)
                                     : WriteBdfCsv(Out, Run, Rows, Calibration, Progress);
            return Written ? QString() : Out.errorString();
        },
        Run.Files);
    if (!Saved.Ok())
        throw std::runtime_error(
            WithDamageNote(CannotCreateFileText(FileName, Saved.Reason), Saved).toStdString());
    if (Format == TExportFormat::Bdf) {
        QJsonObject Known;
        Known.insert("format", "Battery Data Format CSV");
        Known.insert("source", QFileInfo(Run.Files.value(0)).fileName());
        if (!Run.Charger.isEmpty())
            Known.insert("charger", Run.Charger);
        if (Run.Start.isValid())
            Known.insert("start", Run.Start.toString(Qt::ISODate));
        // BdfCalibration reads this key, which lets a conversion back turn the degrees into counts
        // again.
        if (Calibration.Calibrated())
            Known.insert("temperature_calibration", Calibration.Text());
        Known.insert("program", QStringLiteral("Charge Monitor ") + ProgramVersion());
        // The data file is already in place here, so the error says that only the metadata is
        // lacking.
        try {
            WriteRunMeta(FileName, Meta, Known);
        } catch (const std::runtime_error& E) {
            throw std::runtime_error(QStringLiteral("%1 is written, but not its metadata: %2")
                                         .arg(Native(FileName), QString::fromLocal8Bit(E.what()))
                                         .toStdString());
        }
    }
    return qint64(Rows.size());
}
