// The CSV of samples that chargetool record prints, the run log writes and Open Run Log and
// chargetool import read: a header, then one row per sample whose numbers read back to the same
// double (printed as by %.17g).
#pragma once

#include "link/ctypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <string_view>
#include <vector>

// Columns in the order of the Values rows (TValueRow).
inline constexpr char SampleCsvHeader[] = "time_s,voltage_V,current_A,temperature,state,error";

// Appends the sample's row and its line end.
void AppendSampleRow(QByteArray& Out, const TChargeSample& Sample);

// One row without its line end: six fields, four finite reals and two 32-bit whole numbers.
bool ParseSampleRow(std::string_view Row, TChargeSample& Sample);

// Reads the rows of a sample CSV from a stream in large blocks. A UTF-8 byte order mark at the
// start, header lines and empty lines are skipped; any other line that is not a row is counted as
// bad, and its number kept.
class TSampleCsvReader {
public:
    static constexpr int ReportedLines = 5; // line numbers kept of the bad lines
    static constexpr int LongestLine = 1024;

    explicit TSampleCsvReader(QIODevice& In);

    // The next good row; false at the end. A read error throws std::runtime_error.
    bool Next(TChargeSample& Sample);

    // Next in two steps, so that rows can be parsed elsewhere: the text of the next line that
    // is not skipped (TRowText::Row, Line() its number), or a line too long to be a row
    // (TRowText::Bad). A Bad line and each Row that ParseSampleRow refuses go back to CountBad,
    // in the order of the lines.
    enum class TRowText { Row, Bad, End };
    TRowText NextRowText(std::string_view& Row);
    qint64 Line() const { return FLineNumber; }
    void CountBad(qint64 LineNumber);

    qint64 BadLines() const { return FBadCount; }
    const QList<qint64>& FirstBadLines() const { return FFirstBad; }
    // Bytes taken from the stream so far.
    qint64 BytesRead() const { return FConsumed; }

private:
    enum class TLine { Text, Overlong, End };
    TLine NextLine(std::string_view& Line);
    bool Fill();

    QIODevice& FIn;
    std::vector<char> FBuffer;
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
    bool FAtEnd = false;
    qint64 FConsumed = 0;
    qint64 FLineNumber = 0;
    qint64 FBadCount = 0;
    QList<qint64> FFirstBad;
};

// "Line 7 of "<file>" is not a sample row", or for several, how many and the first ones.
QString BadLinesMessage(const TSampleCsvReader& Reader, const QString& FileName);
// "No sample rows in "<file>"": a file that is empty or holds only the header.
QString NoRowsMessage(const QString& FileName);
