// The PDF report of known runs, read back as a person's PDF reader would: its text extracted by
// poppler's pdftotext holds the run's name, what the user gave for it, the summary's figures, the
// time in each state, the gaps and the alarms; pdfinfo gives its pages and their size (A4, or
// Letter by the locale). A run that cannot be read, or a file that cannot be written, fails.
#include "testapp.h"

#include "report/report.h"
#include "runexport/runmeta.h"
#include "runlog/samplecsv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

CM_TEST_APPLICATION(QGuiApplication);

namespace {

// TChargeSample's order: time, voltage, temperature, current, state, error.
TChargeSample Row(double time, double volts, double amperes, double counts, int state,
                  int error = 0) {
    return {time, volts, counts, amperes, state, error};
}

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty())
            << "pdftotext (poppler-utils, scripts/setup installs it) is needed";
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeRun(const QString& name, const std::vector<TChargeSample>& samples) {
        QByteArray text = QByteArray(SampleCsvHeader) + '\n';
        for (const TChargeSample& s : samples)
            AppendSampleRow(text, s);
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        return path(name);
    }
    // One hour at 3 A and 12 V, sampled each second but for a gap of 600 s after half an hour,
    // ending well; two Sleep samples of cool-down.
    QString knownRun(const QString& name = "run-Bay 3-20261214-060000.csv") {
        std::vector<TChargeSample> samples{Row(0, 12, 0, 300, 7)};
        for (int t = 1; t <= 3600; ++t) {
            if (t > 1800 && t < 2400)
                continue;
            samples.push_back(Row(t, 12 + t / 3600.0, 3, 300 + t / 36.0, 6, t == 3600 ? 3 : 0));
        }
        samples.push_back(Row(0, 13, 0, 380, 8));
        samples.push_back(Row(0, 13, 0, 370, 8));
        return writeRun(name, samples);
    }
    QString run(const char* program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString text(const QString& pdf) { return run("pdftotext", {"-layout", pdf, "-"}); }
    QString info(const QString& pdf) { return run("pdfinfo", {pdf}); }

    QTemporaryDir dir;
};

// A run the log went on with in a -2 has alarms in that part's events file too: the report
// lists them.
TEST_F(Report, TheAlarmsOfEveryPartOfARunAreListed) {
    const QString first =
        writeRun("run-20261214-060000.csv", {Row(0, 12, 0, 300, 7), Row(1, 12, 3, 300, 6)});
    const QString second =
        writeRun("run-20261214-060000-2.csv", {Row(2, 12.1, 3, 301, 6), Row(3, 15.2, 3, 301, 6)});
    QFile events(second + ".events.csv");
    ASSERT_TRUE(events.open(QIODevice::WriteOnly));
    events.write("time_s,local_time,charger,event,rule,value,text\n"
                 "3,2026-12-14T06:00:03,Charger 1,raised,voltage>15,15.2,voltage 15.2 V above "
                 "15\n");
    events.close();
    const TReportInput input = ReadReportRuns(
        {{first, second}}, "Charger 1", [](const QString&) { return TTemperatureCalibration(); });
    const QString pdf = path("parts.pdf");
    SaveReport(input, pdf);
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains("voltage 15.2 V above 15")) << t.toStdString();
    EXPECT_FALSE(t.contains("No alarms")) << t.toStdString();
}

TEST_F(Report, ARunsReportHoldsItsSummaryAsText) {
    const QString file = knownRun();
    TRunMeta meta;
    meta.Battery = "LFP 12 V 7 Ah";
    meta.Device = "Cart 2";
    meta.Operator = "Ann";
    meta.Notes = "warm room, second try";
    WriteRunMeta(file, meta);
    QFile events(file + ".events.csv");
    ASSERT_TRUE(events.open(QIODevice::WriteOnly));
    events.write(
        "time_s,local_time,charger,event,rule,value,text\n"
        "1500,2026-12-14T06:25:00,Bay 3,raised,t > 330,331,\"Temperature 331, above 330\"\n");
    events.close();

    TTemperatureCalibration linear;
    linear.Kind = TCalibrationKind::Linear;
    linear.Gain = 0.5;
    linear.Offset = -100;
    TReportInput input =
        ReadReportRuns({{file}}, "Charger 1", [&](const QString&) { return linear; });
    input.Station = "Lab bench 4";
    input.Locale = QLocale(QLocale::German, QLocale::Germany);
    ASSERT_EQ(input.Runs.size(), 1u);
    const TReportedRun reported = ReportedRun(input.Runs[0].Data);
    const TRunSummary& s = reported.Summary;
    ASSERT_EQ(s.Gaps, 1);
    ASSERT_EQ(reported.Gaps.size(), 1u);
    EXPECT_EQ(reported.Gaps[0].first, 1800);
    EXPECT_EQ(reported.Gaps[0].second, 600);

    const QString pdf = path("report.pdf");
    const int pages = SaveReport(input, pdf);
    const QString t = text(pdf);
    const QString i = info(pdf);
    EXPECT_TRUE(i.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages))))
        << i.toStdString();
    EXPECT_GE(pages, 2); // the tables, then the graphs
    EXPECT_TRUE(i.contains("(A4)")) << i.toStdString();
    EXPECT_TRUE(i.contains("Charge report: run-Bay 3-20261214-060000.csv")) << i.toStdString();
    for (const QString& expected :
         {QString("Charge report"), QString("run-Bay 3-20261214-060000.csv"), QString("Bay 3"),
          QString("Lab bench 4"), QString("2026-12-14 06:00:00"), QString("LFP 12 V 7 Ah"),
          QString("Cart 2"), QString("Ann"), QString("warm room, second try"),
          // The summary's own figures as they are shown.
          QString("1:00:00"), QString::number(s.ChargeIn, 'f', 3) + " Ah",
          QString::number(s.EnergyIn, 'f', 2) + " Wh", QString("Charge completed well at 1:00:00"),
          QString("1, 0:10:00 in all"), QString::number(s.VoltageMax, 'f', 3) + " V",
          // Degrees, from the calibration: 300 + 3600 / 36 counts is 100 degrees.
          QString::fromUtf8("50.0 \u00B0C to 100.0 \u00B0C"), QString("Battery charge"),
          QString("Just powered"), QString("0:30:00"), QString("0:40:00"),
          QString("Temperature 331, above 330"), QString("raised"), QString("Voltage"),
          QString("Temperature"), QString("t, h:mm:ss")}) {
        EXPECT_TRUE(t.contains(expected)) << expected.toStdString() << "\n" << t.toStdString();
    }
    // 2.5 Ah: 3 A for the 3000 s counted.
    EXPECT_NEAR(s.ChargeIn, 2.5, 0.001);
}

TEST_F(Report, RunsComparedAndThePageOfTheLocale) {
    const QString first = knownRun("run-20261214-060000.csv");
    const QString second =
        writeRun("run-20261215-070000.csv",
                 {Row(0, 12, 0, 300, 7), Row(1, 12.5, 2, 301, 6), Row(2, 12.6, 2, 302, 6, 1)});
    TReportInput input = ReadReportRuns({{first}, {second}}, "Charger 1", {});
    input.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    const QString pdf = path("compared.pdf");
    SaveReport(input, pdf);
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains("Charge report: 2 runs compared")) << t.toStdString();
    EXPECT_TRUE(t.contains("Run run-20261214-060000.csv"));
    EXPECT_TRUE(t.contains("Run run-20261215-070000.csv"));
    EXPECT_TRUE(t.contains("Over voltage error at 0:00:02"));
    EXPECT_TRUE(t.contains("counts")); // no calibration: the charger's counts
    EXPECT_TRUE(info(pdf).contains("(letter)")) << info(pdf).toStdString();

    EXPECT_EQ(ReportPageSize(QLocale(QLocale::French, QLocale::Canada)).id(), QPageSize::Letter);
    EXPECT_EQ(ReportPageSize(QLocale(QLocale::English, QLocale::UnitedKingdom)).id(),
              QPageSize::A4);
    EXPECT_EQ(ReportPageSize(QLocale(QLocale::Spanish, QLocale::Mexico)).id(), QPageSize::Letter);
}

TEST_F(Report, ARunThatCannotBeReadOrAFileThatCannotBeWrittenFails) {
    QFile bad(path("run-20261214-060000.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("time_s,voltage_V,current_A,temperature,state,error\nnot a row\n");
    bad.close();
    EXPECT_THROW(ReadReportRuns({{bad.fileName()}}, "Charger 1", {}), std::runtime_error);

    const QString good = knownRun();
    const TReportInput input = ReadReportRuns({{good}}, "Charger 1", {});
    EXPECT_THROW(SaveReport(input, dir.path()), std::runtime_error); // a folder
    EXPECT_THROW(SaveReport(input, good), std::runtime_error);       // the run itself
    QFile run(good);
    ASSERT_TRUE(run.open(QIODevice::ReadOnly));
    EXPECT_TRUE(run.readAll().startsWith(SampleCsvHeader));
}

// Notes as long as the side file takes go on over the pages they need, none of it cut.
TEST_F(Report, LongNotesGoOnOverTheNextPages) {
    const QString file = knownRun();
    TRunMeta meta;
    for (int i = 0; meta.Notes.size() < RunMetaMaxNotes - 20; ++i)
        meta.Notes += QString("note%1 ").arg(i) + (i % 40 == 39 ? "\n" : "");
    meta.Notes += "the end";
    WriteRunMeta(file, meta);
    const TReportInput input = ReadReportRuns({{file}}, "Charger 1", {});
    const QString pdf = path("notes.pdf");
    EXPECT_GE(SaveReport(input, pdf), 4);
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains("note0 ") && t.contains("note1000 ") && t.contains("the end"));
    EXPECT_TRUE(t.contains("Charge completed well at 1:00:00")); // the summary after them
}

} // namespace
