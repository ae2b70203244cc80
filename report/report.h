// The report of a run, or of runs compared, as a PDF made by Qt's own writer without a display:
// a title (charger, station, run, start, the battery and notes the user gave), each run's summary
// in true units (temperatures in degrees where its charger is calibrated), the time in each of
// the charger's states, the gaps and the alarms of its events file listed, then the three graphs
// drawn by the chart's own painting as vectors, gaps left as gaps. Its text is text: a reader
// finds and copies it. The page is A4, or Letter where the locale uses it.
#pragma once

#include "calibration/calibration.h"
#include "runexport/runsamples.h"
#include "runsummary/runsummary.h"

#include <QIODevice>
#include <QLocale>
#include <QPageSize>
#include <QString>

#include <vector>

// One run of a report.
struct TReportRun {
    TRunData Data; // read whole (ReadRun)
    TRunMeta Meta;
    TTemperatureCalibration Calibration; // of its charger; none: counts
};

struct TReportInput {
    std::vector<TReportRun> Runs;
    QString Station; // the lab's name of this bench; empty when none
    QLocale Locale;  // the page size's
};

// Letter where the locale's territory uses it (the United States, Canada, Mexico, much of Central
// and South America, the Philippines), A4 elsewhere.
QPageSize ReportPageSize(const QLocale& Locale);

// The run of a report's files that the report stands for: the first with a charge (as the Runs
// window and chargetool summary take a file's run), with its summary and the samples' range.
struct TReportedRun {
    TRunSummary Summary;
    qint64 First = 0, End = 0;                   // its samples
    std::vector<std::pair<double, double>> Gaps; // from, length: on the charge's clock
};
TReportedRun ReportedRun(const TRunData& Run);

// Paints the report on Out. Needs a QGuiApplication (the offscreen platform does). Returns the
// number of pages; false-y 0 when Out refused the PDF.
int WriteReport(const TReportInput& Input, QIODevice& Out);

// The report written whole to FileName (SaveWholeFile: a failed save leaves an old file as it was;
// the runs' own files are no target). Throws std::runtime_error saying why it failed. Returns the
// number of pages.
int SaveReport(const TReportInput& Input, const QString& FileName);

// Reads the runs (each the files of one run, its first first) with their metadata and the
// calibrations CalibrationOf gives, for a report. Throws std::runtime_error as ReadRun does;
// a metadata side file that cannot be read leaves that run's metadata empty.
TReportInput
ReadReportRuns(const std::vector<QStringList>& Runs, const QString& FirstCharger,
               const std::function<TTemperatureCalibration(const QString&)>& CalibrationOf);
