// The sample CSV: rows that read back to the same bits, what is not a row, and the reader's
// line numbers across blocks, line ends, over-long lines and a byte order mark.
#include "runlog/replay.h"
#include "runlog/samplecsv.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The row's fields bit for bit (so -0 and NaN payloads count); the struct's padding does not.
bool SameBits(const TChargeSample& A, const TChargeSample& B) {
    const auto Same = [](const auto& X, const auto& Y) {
        return std::memcmp(&X, &Y, sizeof X) == 0;
    };
    return Same(A.Time, B.Time) && Same(A.Voltage, B.Voltage) && Same(A.Current, B.Current) &&
           Same(A.Temperature, B.Temperature) && A.State == B.State && A.Error == B.Error;
}

std::vector<TChargeSample> ReadAll(TSampleCsvReader& Reader) {
    std::vector<TChargeSample> Rows;
    TChargeSample S{};
    while (Reader.Next(S))
        Rows.push_back(S);
    return Rows;
}

TEST(SampleCsv, RowsArePrintedAsRecordPrintsThemAndReadBackToTheSameBits) {
    const TChargeSample Cases[] = {
        {0, 0, 0, 0, 8, 0},
        {1e-310, -0.0, DBL_MAX, 0.1, INT32_MIN, INT32_MAX},
        {1.0 / 3, 2.0 / 3, 12345.678, -5e-5, 6, 3},
        {86400.5, 14.399999999999999, -2.5, 1023, 255, 255},
    };
    for (const TChargeSample& S : Cases) {
        QByteArray Row;
        AppendSampleRow(Row, S);
        char Expected[256];
        std::snprintf(Expected, sizeof Expected, "%.17g,%.17g,%.17g,%.17g,%d,%d\n", S.Time,
                      S.Voltage, S.Current, S.Temperature, int(S.State), int(S.Error));
        EXPECT_EQ(Row, QByteArray(Expected));
        TChargeSample Back{};
        ASSERT_TRUE(ParseSampleRow(std::string_view(Row.constData(), Row.size() - 1), Back))
            << Row.toStdString();
        EXPECT_TRUE(SameBits(Back, S)) << Row.toStdString();
    }
}

TEST(SampleCsv, WhatIsNotARow) {
    const char* Cases[] = {
        "",
        "1,2,3,4,5",
        "1,2,3,4,5,6,7",
        "1,2,3,4,5,",
        ",2,3,4,5,6",
        "a,2,3,4,5,6",
        "1,2,3,4,5.5,6",
        "1,2,3,4,5,2147483648",
        "nan,2,3,4,5,6",
        "1,inf,3,4,5,6",
        "1,2,1e999,4,5,6",
        " 1,2,3,4,5,6",
        "1 ,2,3,4,5,6",
        "1;2;3;4;5;6",
        "time_s,voltage_V,current_A,temperature,state,error",
    };
    for (const char* Row : Cases) {
        TChargeSample S{};
        EXPECT_FALSE(ParseSampleRow(Row, S)) << Row;
    }
}

TEST(SampleCsv, ReaderSkipsHeadersAndEmptyLinesAndNumbersTheBadOnes) {
    QByteArray Text = QByteArray(SampleCsvHeader) + "\n" // 1
                      + "1,2,3,4,5,6\r\n"                // 2
                      + "\n"                             // 3
                      + "junk\n"                         // 4
                      + QByteArray(100000, 'x') + "\n"   // 5, over-long
                      + SampleCsvHeader + "\n"           // 6
                      + "2,2,3,4,5,6\n"                  // 7
                      + "1,2,3\n"                        // 8
                      + "3,2,3,4,5,6";                   // 9, no line end
    QBuffer In(&Text);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    TSampleCsvReader Reader(In);
    const std::vector<TChargeSample> Rows = ReadAll(Reader);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Time, 1);
    EXPECT_EQ(Rows[2].Time, 3);
    EXPECT_EQ(Reader.BadLines(), 3);
    EXPECT_EQ(Reader.FirstBadLines(), (QList<qint64>{4, 5, 8}));
    EXPECT_EQ(Reader.BytesRead(), Text.size());
    EXPECT_EQ(BadLinesMessage(Reader, "/data/run.csv"),
              "3 lines of \"/data/run.csv\" are not sample rows: lines 4, 5, 8");
}

// A UTF-8 byte order mark, as spreadsheets save it, is skipped at the start of the file only.
TEST(SampleCsv, AByteOrderMarkAtTheStartIsSkipped) {
    const QByteArray Bom = "\xEF\xBB\xBF", Header = SampleCsvHeader, Row = "1,2,3,4,5,6";
    const struct {
        QByteArray Text;
        std::size_t Rows;
        qint64 Bad;
    } Cases[] = {
        {Bom + Header + "\r\n" + Row + "\r\n", 1, 0},
        {Bom + Row + "\n" + Row, 2, 0},            // no header
        {Header + "\n" + Bom + Row + "\n", 0, 1},  // not at the start: a bad line
        {Bom.left(2) + Header + "\n" + Row, 1, 1}, // part of one
    };
    for (const auto& C : Cases) {
        QByteArray Text = C.Text;
        QBuffer In(&Text);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        TSampleCsvReader Reader(In);
        EXPECT_EQ(ReadAll(Reader).size(), C.Rows) << C.Text.toStdString();
        EXPECT_EQ(Reader.BadLines(), C.Bad) << C.Text.toStdString();
    }
}

// Read row by row, or replayed into the charts (rows cut and parsed in batches on threads of
// their own): the same rows, and the same bad lines counted in the same order.
TEST(SampleCsv, LineNumbersHoldAcrossBlocksAndOnlyTheFirstFewAreNamed) {
    QByteArray Text = QByteArray(SampleCsvHeader) + "\n";
    const qint64 Lines = 200000; // several blocks of the reader, several batches of a replay
    const QList<qint64> Bad = {7, 50001, 65536, 100000, 131072, 150000, 199999, 200000};
    const QList<qint64> Overlong = {65536, 150000};
    qint64 Good = 0;
    for (qint64 L = 2; L <= Lines; ++L) {
        if (Bad.contains(L)) {
            Text += Overlong.contains(L) ? QByteArray(2000, '1') + "\n" : "1,2,3,4,5,x\n";
            continue;
        }
        AppendSampleRow(Text, {double(L), 1.0 / L, 2, 3, 6, 0});
        ++Good;
    }
    for (const bool Replayed : {false, true}) {
        QBuffer In(&Text);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        TSampleCsvReader Reader(In);
        if (Replayed) {
            TMonitorCharts Charts;
            TChargeSample Last{};
            EXPECT_EQ(Charts.Replay(Reader, Last), Good);
            EXPECT_EQ(Last.Time, Lines - 2);
            const TSeries& Voltage = Charts.Voltage.SeriesAt(0);
            ASSERT_EQ(Voltage.PointCount(), Good);
            EXPECT_EQ(Voltage.Points()[Good - 1].y, 1.0 / (Lines - 2));
        } else {
            const std::vector<TChargeSample> Rows = ReadAll(Reader);
            EXPECT_EQ(qint64(Rows.size()), Good);
            EXPECT_EQ(Rows.back().Time, Lines - 2);
        }
        EXPECT_EQ(Reader.BadLines(), Bad.size()) << Replayed;
        EXPECT_EQ(Reader.FirstBadLines(), Bad.mid(0, TSampleCsvReader::ReportedLines)) << Replayed;
        EXPECT_EQ(BadLinesMessage(Reader, "/r.csv"),
                  "8 lines of \"/r.csv\" are not sample rows: lines 7, 50001, 65536, 100000, "
                  "131072 and 3 more")
            << Replayed;
    }
}

TEST(SampleCsv, OneBadLineIsNamedAlone) {
    QByteArray Text = "1,2,3,4,5,6\n1,2\n";
    QBuffer In(&Text);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    TSampleCsvReader Reader(In);
    EXPECT_EQ(ReadAll(Reader).size(), 1u);
    EXPECT_EQ(BadLinesMessage(Reader, "/r.csv"), "Line 2 of \"/r.csv\" is not a sample row");
}

} // namespace
