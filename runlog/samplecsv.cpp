/*
 * Writes samples as CSV rows and reads them back from a stream without loading it whole. Next asks
 * NextRowText for the next line that is not skipped, which asks NextLine, which searches the
 * buffer and calls Fill when no line end is in it. The bytes from FBegin up to FEnd are those read
 * but not yet handed out. A row's text is a view into that buffer, so it holds only until the next
 * line is asked for.
 */
#include "runlog/samplecsv.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

// Must stay well above LongestLine: Fill is called with at most that many bytes left over, so
// there is room to read. With a full buffer the read would get 0 bytes and pass for the end of the
// stream.
constexpr std::size_t BlockSize = 1 << 20;
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

void AppendReal(QByteArray& Out, double Value) {
    char Text[32];
    // 17 significant digits bring back the same double: 0.1 is written 0.10000000000000001. No
    // locale is involved, so the decimal sign is a point and cannot be mistaken for the comma
    // between fields.
    const auto Res = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::general, 17);
    Out.append(Text, int(Res.ptr - Text));
}

void AppendWhole(QByteArray& Out, int32_t Value) {
    char Text[16];
    const auto Res = std::to_chars(Text, Text + sizeof Text, Value);
    Out.append(Text, int(Res.ptr - Text));
}

// The field up to the next comma (or the end); Row moves past the comma.
std::string_view Field(std::string_view& Row, bool& Last) {
    const std::size_t Comma = Row.find(',');
    Last = Comma == std::string_view::npos;
    const std::string_view F = Row.substr(0, Comma);
    Row.remove_prefix(Last ? Row.size() : Comma + 1);
    return F;
}

// The whole text is one number (a finite one for a real).
template <class T> bool Whole(std::string_view Text, T& Value) {
    // from_chars takes neither leading spaces nor a plus sign and stops at the first character
    // that does not fit, so "1.5x" is refused by the check of where it stopped.
    const auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Res.ec != std::errc() || Res.ptr != Text.data() + Text.size() || Text.empty())
        return false;
    // from_chars also reads "inf" and "nan", which no sample may hold.
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(Value);
    return true;
}

} // namespace

void AppendSampleRow(QByteArray& Out, const TChargeSample& S) {
    for (int Row = 0; Row < ValueRowCount; ++Row) {
        if (Row > 0)
            Out.append(',');
        const double Value = SampleValue(S, TValueRow(Row));
        if (Row < vrState)
            AppendReal(Out, Value);
        else
            AppendWhole(Out, int32_t(Value));
    }
    Out.append('\n');
}

// Last must be false after each of the first five fields and true after the sixth, so a row of
// five or of seven fields is refused. Fields read before the refusal have already been stored in
// S.
bool ParseSampleRow(std::string_view Row, TChargeSample& S) {
    double* const Reals[] = {&S.Time, &S.Voltage, &S.Current, &S.Temperature};
    int32_t* const Wholes[] = {&S.State, &S.Error};
    bool Last = false;
    for (double* R : Reals)
        if (!Whole(Field(Row, Last), *R) || Last)
            return false;
    if (!Whole(Field(Row, Last), *Wholes[0]) || Last)
        return false;
    return Whole(Field(Row, Last), *Wholes[1]) && Last;
}

TSampleCsvReader::TSampleCsvReader(QIODevice& Stream) : FIn(Stream), FBuffer(BlockSize) {}

bool TSampleCsvReader::Next(TChargeSample& Sample) {
    std::string_view Row;
    for (;;) {
        const TRowText Kind = NextRowText(Row);
        if (Kind == TRowText::End)
            return false;
        if (Kind == TRowText::Row && ParseSampleRow(Row, Sample))
            return true;
        CountBad(FLineNumber);
    }
}

TSampleCsvReader::TRowText TSampleCsvReader::NextRowText(std::string_view& Row) {
    for (;;) {
        const TLine Kind = NextLine(Row);
        if (Kind == TLine::End)
            return TRowText::End;
        // Skipped lines count too, so the numbers reported match those a text editor shows.
        ++FLineNumber;
        if (Kind == TLine::Overlong)
            return TRowText::Bad;
        if (!Row.empty() && Row.back() == '\r')
            Row.remove_suffix(1);
        if (FLineNumber == 1 && Row.substr(0, sizeof Utf8Bom - 1) == Utf8Bom)
            Row.remove_prefix(sizeof Utf8Bom - 1); // as spreadsheets save UTF-8
        if (!Row.empty() && Row != SampleCsvHeader)
            return TRowText::Row;
    }
}

void TSampleCsvReader::CountBad(qint64 LineNumber) {
    if (FFirstBad.size() < ReportedLines)
        FFirstBad.append(LineNumber);
    ++FBadCount;
}

TSampleCsvReader::TLine TSampleCsvReader::NextLine(std::string_view& Line) {
    bool Overlong = false;
    for (;;) {
        const char* Start = FBuffer.data() + FBegin;
        const auto* Stop = static_cast<const char*>(std::memchr(Start, '\n', FEnd - FBegin));
        if (Stop) {
            Line = std::string_view(Start, std::size_t(Stop - Start));
            FBegin += Line.size() + 1;
            return Overlong || Line.size() > LongestLine ? TLine::Overlong : TLine::Text;
        }
        // The rest of this line may take several blocks. Overlong stays set until its end is
        // found, so the whole of it counts as one bad line.
        if (FEnd - FBegin > std::size_t(LongestLine)) {
            Overlong = true; // drop what we have of it and look for its end
            FBegin = FEnd;
        }
        if (!Fill()) {
            if (FBegin == FEnd)
                return Overlong ? TLine::Overlong : TLine::End;
            Line = std::string_view(FBuffer.data() + FBegin, FEnd - FBegin); // no line end
            FBegin = FEnd;
            return Overlong ? TLine::Overlong : TLine::Text;
        }
    }
}

// Moves the rest to the front and reads the next block; false at the end of the stream.
bool TSampleCsvReader::Fill() {
    if (FAtEnd)
        return false;
    // Regions may overlap, hence memmove. Views into the buffer and offsets taken before this call
    // no longer hold.
    std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
    FEnd -= FBegin;
    FBegin = 0;
    const qint64 Got = FIn.read(FBuffer.data() + FEnd, qint64(FBuffer.size() - FEnd));
    if (Got < 0)
        throw std::runtime_error(FIn.errorString().toStdString());
    if (Got == 0)
        FAtEnd = true;
    FConsumed += Got;
    FEnd += std::size_t(Got);
    return Got > 0;
}

namespace {

QString ShownPath(const QString& FileName) {
    return QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}

} // namespace

QString BadLinesMessage(const TSampleCsvReader& Reader, const QString& FileName) {
    const QString File = ShownPath(FileName);
    const QList<qint64>& Lines = Reader.FirstBadLines();
    if (Reader.BadLines() == 1)
        return QStringLiteral("Line %1 of \"%2\" is not a sample row")
            .arg(QString::number(Lines[0]), File);
    QStringList Numbers;
    for (qint64 N : Lines)
        Numbers << QString::number(N);
    QString Text =
        QStringLiteral("%1 lines of \"%2\" are not sample rows: lines %3")
            .arg(QString::number(Reader.BadLines()), File, Numbers.join(QStringLiteral(", ")));
    if (Reader.BadLines() > Lines.size())
        Text += QStringLiteral(" and %1 more").arg(Reader.BadLines() - Lines.size());
    return Text;
}

QString NoRowsMessage(const QString& FileName) {
    return QStringLiteral("No sample rows in \"%1\"").arg(ShownPath(FileName));
}
