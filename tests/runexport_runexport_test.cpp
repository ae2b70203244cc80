// A run handed over as tables: the wide CSV and the Battery Data Format CSV of hand-made runs,
// column by column (the last cumulative capacity and energy equal the summary's), the time range
// and every k-th sample, the names offered, local times against Qt's own, and a run read back
// from its BDF keeping every sample's time, voltage and current.
#include "runexport/bdfread.h"
#include "runexport/runexport.h"
#include "runexport/runmeta.h"
#include "runlog/samplecsv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// TChargeSample's order: time, voltage, temperature, current, state, error.
TChargeSample Row(double time, double volts, double amperes, double counts, int state,
                  int error = 0) {
    // The third and fourth values change places: callers give amperes before counts, as the CSV
    // columns run. Row(0.5, 12.3, 4.5, 291, 6) becomes {0.5, 12.3, 291, 4.5, 6, 0}.
    return {time, volts, counts, amperes, state, error};
}

// Two Just powered rows, a charge of 0.5 s steps with a gap of 8.5 s, the outcome, two Sleep
// rows of cool-down.
TRunData HandMadeRun() {
    TRunData run;
    run.Files = {"run-20261214-060000.csv"};
    run.Charger = "Charger 1";
    run.Start = QDateTime(QDate(2026, 12, 14), QTime(6, 0));
    // The tests refer to these rows by index: 0 and 1 are Just powered (state 7), 2 to 6 the
    // charge (state 6), 7 and 8 Sleep (state 8). A row added or moved here shifts the expected
    // index lists and the row numbers in the tests below.
    run.Samples = {
        Row(0, 12.2, 0, 290, 7),        Row(0, 12.2, 0, 290, 7),     Row(0.5, 12.3, 4.5, 291, 6),
        Row(1, 12.4, 4.4, 292, 6),      Row(1.5, 12.5, 4.3, 293, 6), Row(10, 12.6, 4.2, 294, 6),
        Row(10.5, 12.7, -1, 295, 6, 3), Row(0, 13.2, 0, 300, 8),     Row(0, 13.2, 0, 298, 8)};
    return run;
}

// A gain of 0.5 and whole counts give degrees that a double holds exactly: 291 counts are 291 *
// 0.5 - 20 = 125.5. That lets the tests compare the text and the numbers without a tolerance.
TTemperatureCalibration Linear() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Linear;
    c.Gain = 0.5;
    c.Offset = -20;
    return c;
}

// Runs either writer over the rows that ExportRows picks for the format and the choice, and
// returns the bytes written. The writer comes in as a function pointer, so both formats go through
// the same steps; its last argument is an empty std::function.
QByteArray
Written(bool (*write)(QIODevice&, const TRunData&, const std::vector<qint64>&,
                      const TTemperatureCalibration&, const std::function<void(qint64)>&),
        const TRunData& run, TExportFormat format, const TTemperatureCalibration& calibration = {},
        const TExportChoice& choice = {}) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do. After a failed write the caller still gets what the buffer holds.
    EXPECT_TRUE(write(out, run, ExportRows(run, format, choice), calibration, {}));
    return out.data();
}

QByteArray Wide(const TRunData& run, const TTemperatureCalibration& calibration = {},
                const TExportChoice& choice = {}) {
    return Written(WriteWideCsv, run, TExportFormat::Wide, calibration, choice);
}

QByteArray Bdf(const TRunData& run, const TTemperatureCalibration& calibration = {},
               const TExportChoice& choice = {}) {
    return Written(WriteBdfCsv, run, TExportFormat::Bdf, calibration, choice);
}

// Row 0 is the header, so the n-th row written is at index n. The trim drops the last line end,
// which would otherwise give an empty row. Quotes mean nothing to this split: a quoted field with
// a comma in it falls into two cells, so a table with such a field is better compared as whole
// text.
std::vector<QList<QByteArray>> Table(const QByteArray& csv) {
    std::vector<QList<QByteArray>> rows;
    for (const QByteArray& line : csv.trimmed().split('\n'))
        rows.push_back(line.split(','));
    return rows;
}

TEST(WideCsv, OneRowPerSampleEveryValueInAColumnOfItsOwn) {
    TRunData run = HandMadeRun();
    // Time 11 comes after the Sleep rows' 0, yet this row has a local time, since its state is not
    // Sleep. The error is written as 31 in its own column and as 1Fh in its name, and that name is
    // quoted because it contains a comma.
    run.Samples.push_back(Row(11, 12.8, 0.25, 296, 9, 0x1F)); // a state and an error not known
    EXPECT_EQ(Wide(run).toStdString(),
              "time_s,local_time,voltage_V,current_A,temperature_counts,state,state_name,error,"
              "error_name\n"
              "0,2026-12-14 06:00:00.000,12.2,0,290,7,Just powered,0,No error\n"
              "0,2026-12-14 06:00:00.000,12.2,0,290,7,Just powered,0,No error\n"
              "0.5,2026-12-14 06:00:00.500,12.3,4.5,291,6,Battery charge,0,No error\n"
              "1,2026-12-14 06:00:01.000,12.4,4.4,292,6,Battery charge,0,No error\n"
              "1.5,2026-12-14 06:00:01.500,12.5,4.3,293,6,Battery charge,0,No error\n"
              "10,2026-12-14 06:00:10.000,12.6,4.2,294,6,Battery charge,0,No error\n"
              "10.5,2026-12-14 06:00:10.500,12.7,-1,295,6,Battery charge,3,Charge completed well\n"
              // Sleep rows restarted the clock: when they came is not known.
              "0,,13.2,0,300,8,Sleep,0,No error\n"
              "0,,13.2,0,298,8,Sleep,0,No error\n"
              "11,2026-12-14 06:00:11.000,12.8,0.25,296,9,Unknown charger state!!!,31,"
              "\"Unknown error code, 1Fh\"\n");

    // Calibrated: the degrees beside the counts. No start: no local time.
    run.Start = QDateTime();
    // Without a start the wide table keeps its local_time column and leaves the cells empty, while
    // the BDF table drops its Unix Time column. Row 3 is sample 2, whose 291 counts give 125.5
    // degrees.
    const auto rows = Table(Wide(run, Linear()));
    EXPECT_EQ(rows[0].join(','), "time_s,local_time,voltage_V,current_A,temperature_counts,"
                                 "temperature_C,state,state_name,error,error_name");
    EXPECT_EQ(rows[3].join(','), "0.5,,12.3,4.5,291,125.5,6,Battery charge,0,No error");
}

// Fifty-eight samples a week apart cover more than a year, so in a time zone with summer time they
// fall on both sides of its changes. A start near midnight makes an hour's error show in the date
// as well: 23:30 would become 00:30 of the next day.
TEST(WideCsv, LocalTimesAreQtsOwnOverAYear) {
    TRunData run;
    run.Files = {"run-20260110-233000.csv"};
    run.Start = QDateTime(QDate(2026, 1, 10), QTime(23, 30));
    for (int day = 0; day < 400; day += 7)
        run.Samples.push_back(Row(day * 86400.0 + 0.25, 12, 1, 300, 6));
    const auto rows = Table(Wide(run));
    // Fatal, because the loop below indexes the table by the number of samples.
    ASSERT_EQ(rows.size(), run.Samples.size() + 1);
    for (std::size_t i = 0; i < run.Samples.size(); ++i)
        EXPECT_EQ(rows[i + 1][1].toStdString(),
                  run.Start.addMSecs(qint64(run.Samples[i].Time * 1000))
                      .toString("yyyy-MM-dd HH:mm:ss.zzz")
                      .toStdString());
}

TEST(BdfCsv, TheFormatsColumnsAndTheLastRowHoldsTheSummarysFigures) {
    const TRunData run = HandMadeRun();
    const std::vector<TRunPart> parts = SplitRuns(run);
    ASSERT_EQ(parts.size(), 1u);
    const TRunSummary& summary = parts[0].Summary;
    ASSERT_EQ(summary.Gaps, 1); // the 8.5 s step counts nothing

    const auto rows = Table(Bdf(run, Linear()));
    EXPECT_EQ(rows[0].join(','), "Test Time / s,Voltage / V,Current / A,Unix Time / s,"
                                 "Cycle Count / 1,Step Count / 1,Charging Capacity / Ah,"
                                 "Discharging Capacity / Ah,Charging Energy / Wh,"
                                 "Discharging Energy / Wh,Surface Temperature T1 / degC");
    ASSERT_EQ(rows.size(), 1u + 7); // the Sleep rows have no time of the charge
    const double start = double(run.Start.toSecsSinceEpoch());
    const double steps[] = {1, 1, 2, 2, 2, 2, 2}; // Just powered, then the charge
    for (std::size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        // Table row r is sample r - 1 only because the rows left out, the two Sleep ones, stand at
        // the end of the run.
        const TChargeSample& s = run.Samples[r - 1];
        // These compare exactly, with no tolerance: the text must have enough digits to give back
        // the very same double.
        EXPECT_EQ(rows[r][0].toDouble(), s.Time);
        EXPECT_EQ(rows[r][1].toDouble(), s.Voltage);
        EXPECT_EQ(rows[r][2].toDouble(), s.Current);
        // The sample times are whole or half seconds, so adding them to a whole number of seconds
        // rounds nothing and equality can be asked for.
        EXPECT_EQ(rows[r][3].toDouble(), start + s.Time);
        EXPECT_EQ(rows[r][4], "1");
        EXPECT_EQ(rows[r][5].toDouble(), steps[r - 1]);
        EXPECT_EQ(rows[r][10].toDouble(), Linear().Celsius(s.Temperature));
    }
    // 0.5 s of 0 A to 4.5 A, of 4.5 A to 4.4 A, of 4.4 A to 4.3 A; nothing across the gap.
    EXPECT_DOUBLE_EQ(rows[5][6].toDouble(), (2.25 * 0.5 + 4.45 * 0.5 + 4.35 * 0.5) / 3600);
    // Row 5 is the sample at 1.5 s and row 6 the one at 10 s, after the gap. The capacity reached
    // by then, 5.525 As or about 0.00153 Ah, is carried over unchanged, down to the same text.
    EXPECT_EQ(rows[5][6], rows[6][6]);
    const QList<QByteArray>& last = rows.back();
    EXPECT_EQ(last[6].toDouble(), summary.ChargeIn);
    EXPECT_EQ(last[7].toDouble(), summary.ChargeOut);
    EXPECT_EQ(last[8].toDouble(), summary.EnergyIn);
    EXPECT_EQ(last[9].toDouble(), summary.EnergyOut);
    // The last step goes from 4.2 A to -1 A, a mean of +1.6 A. Averaged as a whole it would count
    // as charging only, so a discharge above 0 shows that the step is divided where the current
    // changes sign.
    EXPECT_GT(summary.ChargeOut, 0); // the last step crosses zero

    // No start, no calibration: neither column.
    TRunData bare = run;
    bare.Start = QDateTime();
    EXPECT_EQ(Table(Bdf(bare))[0].join(','),
              "Test Time / s,Voltage / V,Current / A,Cycle Count / 1,Step Count / 1,"
              "Charging Capacity / Ah,Discharging Capacity / Ah,Charging Energy / Wh,"
              "Discharging Energy / Wh");
}

// Two charges in one file: each its cycle, its sums from 0 and ending on its own summary; the
// second's test time goes on from the first's end, and its start is not known.
TEST(BdfCsv, EachRunOfAFileIsACycleOfItsOwn) {
    // The three rows added are samples 9 to 11. With the two Sleep rows between the charges left
    // out they become table rows 8 to 10, and row 7 is the last one of the first charge.
    TRunData run = HandMadeRun();
    for (const TChargeSample& s :
         {Row(0, 12, 0, 300, 7), Row(1, 12.1, 2, 300, 6), Row(2, 12.2, 2, 301, 6)})
        run.Samples.push_back(s);
    const std::vector<TRunPart> parts = SplitRuns(run);
    ASSERT_EQ(parts.size(), 2u);
    const auto rows = Table(Bdf(run));
    ASSERT_EQ(rows.size(), 1u + 7 + 3);
    EXPECT_EQ(rows[7][4], "1");
    EXPECT_EQ(rows[8][4], "2");
    EXPECT_EQ(rows[8][0], "10.5"); // from where the first ended
    // The second run's own clock reads 2 s here; on top of the 10.5 s at which the first run ended
    // that gives 12.5.
    EXPECT_EQ(rows[10][0], "12.5");
    // The file's start is known, so the Unix Time column exists, but its cells stay empty for the
    // second run. The columns after it therefore keep their places, with the charging capacity
    // still at 6.
    EXPECT_TRUE(rows[8][3].isEmpty());
    EXPECT_EQ(rows[8][5], "3"); // a new run is a new step
    EXPECT_EQ(rows[9][5], "4"); // and so is its charge
    EXPECT_EQ(rows[8][6], "0");
    EXPECT_EQ(rows[7][6].toDouble(), parts[0].Summary.ChargeIn);
    EXPECT_EQ(rows[10][6].toDouble(), parts[1].Summary.ChargeIn);
    EXPECT_EQ(rows[10][8].toDouble(), parts[1].Summary.EnergyIn);
}

// Steps over 2 s that are no gaps (a slow sampler) count as the summary counts them.
TEST(BdfCsv, SlowStepsThatAreNoGapsCount) {
    // Twenty steps of 5 s, with the current falling evenly from 3 A to 1 A: 100 s at a mean of 2
    // A, about 0.056 Ah. The row at 200 s follows after 100 s and must add nothing.
    TRunData run;
    run.Files = {"slow.csv"};
    for (int i = 0; i <= 20; ++i)
        run.Samples.push_back(Row(i * 5.0, 12 + i * 0.01, 3 - i * 0.1, 300, 6));
    run.Samples.push_back(Row(200, 12.3, 1, 300, 6)); // a gap
    const TRunSummary summary = SplitRuns(run)[0].Summary;
    // Exactly one gap means that none of the 5 s steps was taken for one. Otherwise the sums below
    // could agree while both had left charge out.
    ASSERT_EQ(summary.Gaps, 1);
    // This run has no start and so no Unix Time column. The charging capacity is at 5 here, where
    // a run with a start has it at 6.
    const auto last = Table(Bdf(run)).back();
    EXPECT_DOUBLE_EQ(last[5].toDouble(), summary.ChargeIn);
    EXPECT_DOUBLE_EQ(last[6].toDouble(), summary.ChargeOut);
    EXPECT_DOUBLE_EQ(last[7].toDouble(), summary.EnergyIn);
}

TEST(ExportChoice, RangesAndEveryKthSample) {
    const TRunData run = HandMadeRun();
    // A choice reads: whether a span is set, its first and last second, and which k-th sample to
    // take. With the flag false the two times are ignored, as "every 3rd" shows with its span of 0
    // to 0. The k-th samples are counted from the first one inside the span, so 0.5 to 11 with k =
    // 2 gives 2, 4, 6. The expected numbers are indexes into the run's samples.
    const struct {
        const char* name;
        TExportFormat format;
        TExportChoice choice;
        std::vector<qint64> rows;
    } cases[] = {
        {"all", TExportFormat::Wide, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"bdf leaves out Sleep", TExportFormat::Bdf, {}, {0, 1, 2, 3, 4, 5, 6}},
        {"every 3rd", TExportFormat::Wide, {false, 0, 0, 3}, {0, 3, 6}},
        {"a span, both ends in", TExportFormat::Wide, {true, 0.5, 10, 1}, {2, 3, 4, 5}},
        {"a span from 0: no Sleep rows", TExportFormat::Wide, {true, 0, 1, 1}, {0, 1, 2, 3}},
        {"a span, every 2nd", TExportFormat::Bdf, {true, 0.5, 11, 2}, {2, 4, 6}},
        {"a span of nothing", TExportFormat::Wide, {true, 2, 9, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportRows(run, c.format, c.choice), c.rows);
    }
    // The cumulative figures are those of the run whatever is written.
    const auto every = Table(Bdf(run, {}, {false, 0, 0, 4}));
    // Every 4th of the seven rows with a time of the charge: samples 0 and 4. The run's last
    // sample is not added when the step passes over it.
    ASSERT_EQ(every.size(), 1u + 2);
    // The charge that flowed during the skipped samples 1 to 3 is still in the sum. Adding up only
    // the rows written would join samples 0 and 4 by one long step and give another figure.
    EXPECT_EQ(every.back()[6], Table(Bdf(run))[5][6]); // sample 4's, as in the whole export
    // The wide rows of a span.
    const auto span = Table(Wide(run, {}, {true, 1, 1.5, 1}));
    ASSERT_EQ(span.size(), 3u);
    EXPECT_EQ(span[1][0], "1");
    EXPECT_EQ(span[2][0], "1.5");
}

TEST(ExportChoice, TheNamesOfferedAndTheSpreadsheetsLimit) {
    // The folder, the ending .csv and the "run-" before a start time all go.
    EXPECT_EQ(ExportFileName("/x/run-20261214-060000.csv", TExportFormat::Wide),
              "20261214-060000.wide.csv");
    EXPECT_EQ(ExportFileName("run-Bay 3-20261214-060000-2.csv", TExportFormat::Bdf, 10),
              "Bay 3-20261214-060000-2-every-10th.bdf.csv");
    EXPECT_EQ(ExportFileName("mine.csv", TExportFormat::Wide, 2), "mine-every-2nd.wide.csv");
    // No start time follows "run-" here, so it stays as part of the name. In the next case an
    // ending other than .csv stays as well.
    EXPECT_EQ(ExportFileName("run-mine.csv", TExportFormat::Wide), "run-mine.wide.csv");
    EXPECT_EQ(ExportFileName("samples.txt", TExportFormat::Bdf), "samples.txt.bdf.csv");
    // The last digit alone does not decide: 11, 12, 13 and 111 take "th", while 21 and 102 follow
    // their last digit.
    const std::pair<qint64, const char*> ordinals[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},
        {12, "12th"}, {13, "13th"}, {21, "21st"}, {102, "102nd"}, {111, "111th"}};
    for (const auto& [n, text] : ordinals)
        EXPECT_EQ(Ordinal(n), text);
    // The division rounds up and never gives less than 1: no rows still give a step of 1, a full
    // sheet gives 1, and one row more gives 2.
    EXPECT_EQ(EveryForSpreadsheet(0), 1);
    EXPECT_EQ(EveryForSpreadsheet(SpreadsheetRowLimit), 1);
    EXPECT_EQ(EveryForSpreadsheet(SpreadsheetRowLimit + 1), 2);
    EXPECT_EQ(EveryForSpreadsheet(10 * SpreadsheetRowLimit), 10);
}

// GoogleTest builds a new fixture for each test, so each one has an empty folder of its own, which
// QTemporaryDir removes at the end.
class RunFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes a run file with the header and row writer of the run log itself, so these tests
    // follow a change of that format. The QFile closes as the function returns, which puts the
    // rows on disk before the caller reads them.
    QString writeRun(const QString& name, const std::vector<TChargeSample>& samples) {
        QByteArray text = QByteArray(SampleCsvHeader) + '\n';
        for (const TChargeSample& s : samples)
            AppendSampleRow(text, s);
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        return path(name);
    }
    QTemporaryDir dir;
};

// Enough samples for blocks on several threads, values whose shortest forms are long.
TEST_F(RunFiles, ARunReadBackFromItsBdfKeepsEverySample) {
    std::vector<TChargeSample> samples{Row(0, 12.2, 0, 290, 7)};
    // The tiny i * 1e-9, the sine and the cosine give values that need many digits, so a writer
    // that rounds is found out. The counts stay whole, from 290 to 329, and the current passes
    // through zero.
    for (int i = 1; i < 100000; ++i)
        samples.push_back(Row(i * 0.1 + i * 1e-9, 12 + std::sin(i * 1e-3) / 3,
                              std::cos(i * 1e-4) * 4.7, 290 + i % 40, 6));
    // The rows hold only seconds, so the name is what gives the run its start. The side file's
    // "start" is checked against it below.
    const QString file = writeRun("run-20261214-060000.csv", samples);
    const TRunData run = ReadRun({file}, "Charger 1");
    ASSERT_EQ(run.Samples.size(), samples.size());
    TRunMeta meta;
    meta.Battery = "LFP 12 V";
    meta.Notes = "bench 2";
    EXPECT_EQ(ExportRun(run, TExportFormat::Bdf, {}, Linear(), meta, path("r.bdf.csv")),
              qint64(samples.size()));

    // The side file says what the table cannot.
    QFile side(path("r.bdf.csv.meta.json"));
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    const QJsonObject known = QJsonDocument::fromJson(side.readAll()).object();
    EXPECT_EQ(known.value("battery").toString(), "LFP 12 V");
    EXPECT_EQ(known.value("charger").toString(), "Charger 1");
    EXPECT_EQ(known.value("start").toString(), "2026-12-14T06:00:00");
    EXPECT_EQ(known.value("temperature_calibration").toString(), Linear().Text());

    // The table holds degrees, so the conversion needs the calibration stored beside it to get
    // back to counts: 290 counts were written as 125 degrees, and (125 + 20) / 0.5 is 290 again.
    EXPECT_EQ(
        ConvertBdfFile(path("r.bdf.csv"), path("back.csv"), BdfCalibration(path("r.bdf.csv"))),
        qint64(samples.size()));
    const TRunData back = ReadRun({path("back.csv")}, "Charger 1");
    ASSERT_EQ(back.Samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Fatal, so that the first sample that differs ends the test and names its index, instead
        // of up to 100000 failures being printed.
        ASSERT_EQ(back.Samples[i].Time, samples[i].Time) << i;
        ASSERT_EQ(back.Samples[i].Voltage, samples[i].Voltage) << i;
        ASSERT_EQ(back.Samples[i].Current, samples[i].Current) << i;
        ASSERT_EQ(back.Samples[i].Temperature, samples[i].Temperature) << i; // whole counts
        // Sample 0 was written as Just powered, state 7. A BDF table has no column for the state
        // or the error, so every row comes back as charging, state 6, with error 0.
        ASSERT_EQ(back.Samples[i].State, 6);
        ASSERT_EQ(back.Samples[i].Error, 0);
    }
    EXPECT_EQ(RunMetaOf(path("back.csv")), meta); // the metadata came along

    // The wide CSV of the same run: one row per sample, read back to the same numbers.
    ExportRun(run, TExportFormat::Wide, {}, {}, {}, path("r.wide.csv"));
    QFile wide(path("r.wide.csv"));
    ASSERT_TRUE(wide.open(QIODevice::ReadOnly));
    const auto rows = Table(wide.readAll());
    ASSERT_EQ(rows.size(), samples.size() + 1);
    // About a hundred samples spread over the whole run are enough here. Current is column 3 in
    // the wide table, after the local time.
    for (std::size_t i = 0; i < samples.size(); i += 997) {
        EXPECT_EQ(rows[i + 1][0].toDouble(), samples[i].Time);
        EXPECT_EQ(rows[i + 1][3].toDouble(), samples[i].Current);
    }
}

TEST_F(RunFiles, ARunInSeveralFilesIsOneAndItsOwnFilesAreNoTarget) {
    const QString first =
        writeRun("run-20261214-060000.csv", {Row(0, 12, 0, 300, 7), Row(1, 12, 1, 300, 6)});
    const QString second = writeRun("run-20261214-060000-2.csv", {Row(2, 12, 1, 300, 6)});
    const TRunData run = ReadRun({first, second}, "Charger 1");
    EXPECT_EQ(run.Samples.size(), 3u);
    EXPECT_EQ(run.Start, QDateTime(QDate(2026, 12, 14), QTime(6, 0)));
    // Caught by hand instead of with EXPECT_THROW, because the message has to be checked too.
    try {
        ExportRun(run, TExportFormat::Wide, {}, {}, {}, second);
        FAIL() << "a run's own file taken as the target";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("It is the file being read"), std::string::npos)
            << e.what();
    }
    // The refusal must come before the target is opened for writing: the second file still has its
    // one row.
    EXPECT_EQ(ReadRun({second}, "x").Samples.size(), 1u);
}

TEST_F(RunFiles, BadRunsAreNamed) {
    QFile bad(path("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("time_s,voltage_V,current_A,temperature,state,error\n1,2,3,4,6,0\nnonsense\n");
    bad.close();
    QFile empty(path("empty.csv"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const struct {
        QString file;
        std::string message;
    } cases[] = {
        {path("bad.csv"), "Line 3 of \"" + QDir::toNativeSeparators(path("bad.csv")).toStdString() +
                              "\" is not a sample row"},
        {path("empty.csv"), "No sample rows in"},
        {path("gone.csv"), "Cannot open file"},
        {dir.path(), "Cannot open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            ReadRun({c.file}, "Charger 1");
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// BDF files of others: columns found by label in any order, quoted labels, a byte order mark and
// CRLF line ends; what is not a row is named by its line.
TEST_F(RunFiles, ABdfOfAnyOrderIsReadAndBadOnesAreNamed) {
    // The columns stand as voltage, step count, time, current, so "3.7,1,0,0.5" is 3.7 V at 0 s
    // with 0.5 A. The blank line at the end is no bad row. With no temperature column the counts
    // are written as 0.
    const QByteArray other = "\xEF\xBB\xBF\"Voltage / V\",Step Count / 1,\"Test Time / s\","
                             "Current / A\r\n3.7,1,0,0.5\r\n3.8,1,1.5,-0.25\r\n\r\n";
    QBuffer in;
    in.setData(other);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Set to true beforehand, so that the check below proves the call itself clears it.
    bool writeFailed = true;
    EXPECT_EQ(ConvertBdf(in, "other.csv", out, {}, writeFailed), 2);
    EXPECT_FALSE(writeFailed);
    EXPECT_EQ(out.data(), "time_s,voltage_V,current_A,temperature,state,error\n"
                          "0,3.7000000000000002,0.5,0,6,0\n"
                          "1.5,3.7999999999999998,-0.25,0,6,0\n");

    const QByteArray header = "Test Time / s,Voltage / V,Current / A\n";
    // A single bad line is named by its number, several are counted, and one is enough to refuse
    // the whole file. "nan" and "inf" count as bad although they can be parsed as numbers.
    const struct {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"empty", "", "is empty: no Battery Data Format header"},
        {"no current", "Test Time / s,Voltage / V\n1,2\n", "it has no column \"Current / A\""},
        {"a sample CSV", QByteArray(SampleCsvHeader) + "\n1,2,3,4,6,0\n",
         "it has no column \"Test Time / s\""},
        {"no rows", header, "No rows in"},
        {"one bad row", header + "1,2,3\n2,x,3\n", "Line 3 of"},
        {"a short row", header + "1,2\n", "Line 2 of"},
        {"not finite", header + "1,2,nan\ninf,2,3\n1,2,3\n", "2 lines of"},
        {"many", header + QByteArray("a\n").repeated(9), "9 lines of"},
        {"overlong", header + QByteArray(BdfLongestLine + 10, '1') + "\n1,2,3\n", "Line 2 of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer bad;
        // The data goes in before the buffer is opened, since QBuffer ignores setData while it is
        // open.
        bad.setData(c.text);
        bad.open(QIODevice::ReadOnly);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        try {
            ConvertBdf(bad, "b.csv", sink, {}, writeFailed);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Lines past the first few are counted.
    QBuffer many;
    many.setData(header + QByteArray("a\n").repeated(9));
    many.open(QIODevice::ReadOnly);
    try {
        ConvertBdf(many, "b.csv", out, {}, writeFailed);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("lines 2, 3, 4, 5, 6 and 4 more"), std::string::npos)
            << e.what();
    }

    // A failed conversion into a file leaves the old one.
    QFile old(path("old.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();
    QFile badFile(path("bad.bdf.csv"));
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write(header + "1,2,x\n");
    badFile.close();
    // The target exists and the source has a bad row. The check of the old content below would
    // fail if the target were emptied before the source had been read through.
    EXPECT_THROW(ConvertBdfFile(path("bad.bdf.csv"), path("old.csv"), {}), std::runtime_error);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old\n");
    // A source named as its own target is refused as well.
    EXPECT_THROW(ConvertBdfFile(path("bad.bdf.csv"), path("bad.bdf.csv"), {}), std::runtime_error);
}

} // namespace
