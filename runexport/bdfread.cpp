/*
 * Turns a Battery Data Format CSV into the sample CSV of a run. ConvertBdfFile checks the target,
 * opens the source and lets SaveWholeFile call ConvertBdf, which takes lines from TLines, cuts
 * them with SplitFields and parses the numbers with Real. Finished rows gather in a block that
 * goes to Out when it is large enough and once more at the end. Lines that are no rows are counted
 * and reported by an exception after the good rows were written, so a throw means failure even
 * though Out holds data.
 */
#include "runexport/bdfread.h"

#include "platform/regularfile.h"
#include "platform/safesave.h"
#include "runexport/runmeta.h"
#include "runlog/samplecsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QList>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t BatteryCharge = 6;
// How many bad line numbers a message names; the others are given as a count.
constexpr int ReportedLines = 5;
// Bytes gathered before a write (1 MiB): Out gets few large writes, and memory stays bounded
// however long the file is.
constexpr qint64 WriteBlock = 1 << 20;

QString Native(const QString& FileName) {
    return QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}

// Blanks outside the quotes go first, then one pair of quotes; blanks inside the quotes stay, and
// doubled quotes inside stay doubled. The result is a view into the caller's text.
std::string_view Trimmed(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
        Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r'))
        Text.remove_suffix(1);
    if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"')
        Text = Text.substr(1, Text.size() - 2);
    return Text;
}

// The fields of a line; a comma inside quotes belongs to its field.
void SplitFields(std::string_view Line, std::vector<std::string_view>& Fields) {
    Fields.clear();
    bool Quoted = false;
    std::size_t Begin = 0;
    for (std::size_t I = 0; I < Line.size(); ++I) {
        if (Line[I] == '"')
            Quoted = !Quoted;
        else if (Line[I] == ',' && !Quoted) {
            Fields.push_back(Trimmed(Line.substr(Begin, I - Begin)));
            Begin = I + 1;
        }
    }
    // The last field has no comma after it, so it is added here; an empty line still gives one
    // empty field.
    Fields.push_back(Trimmed(Line.substr(Begin)));
}

// The whole text must be one number: 3.7V and an empty text are refused, and so are inf and nan,
// which from_chars reads. Value may have been set even when the answer is false, so use it only
// after true.
bool Real(std::string_view Text, double& Value) {
    // from_chars takes no leading plus sign.
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    const auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return !Text.empty() && Res.ec == std::errc() && Res.ptr == Text.data() + Text.size() &&
           std::isfinite(Value);
}

// The lines of the stream, each at most BdfLongestLine bytes (a longer one is Overlong).
class TLines {
public:
    explicit TLines(QIODevice& In) : FIn(In) {}
    enum TKind { Line, Overlong, End };
    // Text points into FLine and holds until the next call; the fields cut from it end with it.
    // Number counts overlong lines too, so it stays the line's number in the file.
    TKind Next(std::string_view& Text) {
        const QByteArray Got = FIn.readLine(BdfLongestLine + 2);
        // A blank line still comes with its line feed, so no bytes at all mean the end or a read
        // error; atEnd tells them apart.
        if (Got.isEmpty()) {
            if (!FIn.atEnd())
                throw std::runtime_error(FIn.errorString().toStdString());
            return End;
        }
        ++Number;
        FLine = Got;
        // The last line may lack a line feed and is whole all the same.
        const bool Whole = FLine.endsWith('\n') || FIn.atEnd();
        if (!Whole) { // skip to its end
            // The rest is read in pieces of bounded size and dropped, so a huge line takes no more
            // memory than a long one.
            while (!FIn.atEnd() && !FIn.readLine(BdfLongestLine + 2).endsWith('\n')) {
            }
            return Overlong;
        }
        if (FLine.endsWith('\n'))
            FLine.chop(1);
        Text = std::string_view(FLine.constData(), std::size_t(FLine.size()));
        return Text.size() > std::size_t(BdfLongestLine) ? Overlong : Line;
    }
    qint64 Number = 0;

private:
    QIODevice& FIn;
    QByteArray FLine;
};

QString LinesText(const QList<qint64>& Lines) {
    QStringList Numbers;
    for (const qint64 N : Lines)
        Numbers << QString::number(N);
    return Numbers.join(QStringLiteral(", "));
}

} // namespace

qint64 ConvertBdf(QIODevice& In, const QString& FileName, QIODevice& Out,
                  const TTemperatureCalibration& Calibration, bool& WriteFailed) {
    WriteFailed = false;
    TLines Lines(In);
    std::string_view Text;
    std::vector<std::string_view> Fields;
    // The header: the first line that is not empty.
    TLines::TKind Kind;
    while ((Kind = Lines.Next(Text)) == TLines::Line && Trimmed(Text).empty()) {
    }
    if (Kind == TLines::End)
        throw std::runtime_error(QStringLiteral("\"%1\" is empty: no Battery Data Format header")
                                     .arg(Native(FileName))
                                     .toStdString());
    if (Kind == TLines::Overlong)
        throw std::runtime_error(QStringLiteral("Line %1 of \"%2\" is too long for a header")
                                     .arg(Lines.Number)
                                     .arg(Native(FileName))
                                     .toStdString());
    // A UTF-8 byte order mark would otherwise become part of the first label, and that column
    // would not be found.
    if (Text.substr(0, 3) == "\xEF\xBB\xBF")
        Text.remove_prefix(3);
    SplitFields(Text, Fields);
    // The match is exact, case included; of two columns with the same label the first is taken.
    const auto Column = [&](const char* Label) {
        for (std::size_t I = 0; I < Fields.size(); ++I)
            if (Fields[I] == Label)
                return int(I);
        return -1;
    };
    // The order must be that of Values below: Columns[0] fills S.Time, Columns[1] S.Voltage and
    // Columns[2] S.Current.
    const char* const Required[] = {"Test Time / s", "Voltage / V", "Current / A"};
    int Columns[3];
    for (int I = 0; I < 3; ++I)
        if ((Columns[I] = Column(Required[I])) < 0)
            throw std::runtime_error(
                QStringLiteral("\"%1\" is no Battery Data Format CSV: it has no column \"%2\"")
                    .arg(Native(FileName), QLatin1String(Required[I]))
                    .toStdString());
    const int Degrees = Calibration.Calibrated() ? Column("Surface Temperature T1 / degC") : -1;

    // The block starts with the header, so Out gets it first, even when no row follows.
    QByteArray Block = QByteArray(SampleCsvHeader) + '\n';
    const auto Flush = [&] {
        WriteFailed = Out.write(Block) != Block.size();
        Block.clear();
        return !WriteFailed;
    };
    qint64 Rows = 0, Bad = 0;
    QList<qint64> FirstBad;
    const auto CountBad = [&] {
        if (FirstBad.size() < ReportedLines)
            FirstBad << Lines.Number;
        ++Bad;
    };
    while ((Kind = Lines.Next(Text)) != TLines::End) {
        if (Kind == TLines::Overlong) {
            // A bad line does not stop the reading, so one pass counts all of them.
            CountBad();
            continue;
        }
        if (Trimmed(Text).empty())
            continue;
        SplitFields(Text, Fields);
        TChargeSample S{};
        S.State = BatteryCharge;
        double* const Values[] = {&S.Time, &S.Voltage, &S.Current};
        bool Good = true;
        // A row may have fewer fields than the header, so the index is checked before the field is
        // read.
        for (int I = 0; I < 3 && Good; ++I)
            Good = std::size_t(Columns[I]) < Fields.size() &&
                   Real(Fields[std::size_t(Columns[I])], *Values[I]);
        if (!Good) {
            CountBad();
            continue;
        }
        double Celsius = 0;
        // A missing or unreadable temperature does not make the row bad: its counts stay 0.
        if (Degrees >= 0 && std::size_t(Degrees) < Fields.size() &&
            Real(Fields[std::size_t(Degrees)], Celsius)) {
            const double Counts = Calibration.Counts(Celsius);
            S.Temperature = std::isfinite(Counts) ? std::round(Counts) : 0;
        }
        AppendSampleRow(Block, S);
        ++Rows;
        if (Block.size() >= WriteBlock && !Flush())
            return Rows;
    }
    // This comes before the errors below, so the good rows are written first, and a refused write
    // is reported ahead of bad lines.
    if (!Flush())
        return Rows;
    if (Bad == 1)
        throw std::runtime_error(
            QStringLiteral("Line %1 of \"%2\" is not a Battery Data Format row")
                .arg(FirstBad[0])
                .arg(Native(FileName))
                .toStdString());
    if (Bad > 1) {
        QString Message =
            QStringLiteral("%1 lines of \"%2\" are not Battery Data Format rows: lines %3")
                .arg(Bad)
                .arg(Native(FileName), LinesText(FirstBad));
        // With 8 bad lines, five are named and the text ends in "and 3 more".
        if (Bad > FirstBad.size())
            Message += QStringLiteral(" and %1 more").arg(Bad - FirstBad.size());
        throw std::runtime_error(Message.toStdString());
    }
    // Reached only when no line was bad, as with a header alone.
    if (Rows == 0)
        throw std::runtime_error(
            QStringLiteral("No rows in \"%1\"").arg(Native(FileName)).toStdString());
    return Rows;
}

TTemperatureCalibration BdfCalibration(const QString& BdfFile) {
    TTemperatureCalibration Calibration;
    QJsonObject Object;
    QString Why;
    if (ReadSideObject(BdfFile, Object, Why))
        TTemperatureCalibration::Parse(Object.value("temperature_calibration").toString(),
                                       Calibration, Why);
    return Calibration;
}

qint64 ConvertBdfFile(const QString& BdfFile, const QString& RunFile,
                      const TTemperatureCalibration& Calibration) {
    QString Reason;
    if (!CheckSaveTarget(RunFile, {BdfFile}, Reason))
        throw std::runtime_error(CannotCreateFileText(RunFile, Reason).toStdString());
    QFile In(BdfFile);
    if (!OpenRegularFile(In, Reason))
        throw std::runtime_error(CannotOpenFileText(BdfFile, Reason).toStdString());
    qint64 Rows = 0;
    const TSaveResult Saved =
        SaveWholeFile(RunFile,
                      [&](QIODevice& Out) {
                          bool WriteFailed = false;
                          Rows = ConvertBdf(In, BdfFile, Out, Calibration, WriteFailed);
                          return WriteFailed ? Out.errorString() : QString();
                      },
                      {BdfFile});
    if (!Saved.Ok())
        throw std::runtime_error(
            WithDamageNote(CannotCreateFileText(RunFile, Saved.Reason), Saved).toStdString());
    TRunMeta Meta;
    QString Why;
    // Done after the run is saved, so a failed conversion writes no side file. Metadata that is
    // empty or cannot be read is passed over without an error.
    if (ReadRunMeta(BdfFile, Meta, Why) && !Meta.IsEmpty())
        WriteRunMeta(RunFile, Meta);
    return Rows;
}
