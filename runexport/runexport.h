// A run as a table for others: the wide CSV a spreadsheet opens (one row per sample, every value
// of it in a column of its own) and the Battery Data Format's CSV, both written as fast as a run
// is read (rows made in blocks on several threads), with a time range and every k-th sample.
//
// Wide CSV: time_s,local_time,voltage_V,current_A,temperature_counts[,temperature_C],state,
// state_name,error,error_name. local_time is the run's start (from its file's name) plus time_s,
// "yyyy-MM-dd HH:mm:ss.zzz" local time, empty when the start is not known and for Sleep rows (each
// restarted the charger's clock: when they came is not known); temperature_C is there when the
// run's charger is calibrated, empty where a reading gives no temperature.
//
// Battery Data Format CSV: one row per sample of the charges (the Sleep rows of a cool-down carry
// no time on the charge's clock and are left out), the labels of the format as they stand:
// Test Time / s (the charge's clock; a later run of the same file goes on from the end of the one
// before), Voltage / V, Current / A, Unix Time / s (the start plus the test time, for the first
// run; the column only when the start is known), Cycle Count / 1 (the run's number in its file, as
// the summary counts them), Step Count / 1 (from 1, one more at each change of the charger's
// state and at each new run), the cumulative Charging and Discharging Capacity / Ah and Energy /
// Wh of the run (its summary's integrals step by step: gaps count nothing, and the run's last row
// holds its summary's charge_in_Ah, charge_out_Ah, energy_in_Wh and energy_out_Wh), and Surface
// Temperature T1 / degC when the charger is calibrated. A format without room for metadata in its
// table: what is known of the run beside it (charger, start, the battery and notes the user gave,
// the calibration) goes into the side file "<file>.meta.json", as a run's own metadata does.
//
// Numbers are in the shortest form that reads back to the same double.
#pragma once

#include "calibration/calibration.h"
#include "runexport/runsamples.h"
#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <vector>

enum class TExportFormat { Wide, Bdf };

// The rows a spreadsheet opens beside its header row.
inline constexpr qint64 SpreadsheetRowLimit = 1048575;

// Which samples are written. With a range, only those From <= time_s <= To on the charge's clock
// (never Sleep rows: their clock restarted); then the first of every Every of them.
struct TExportChoice {
    bool Ranged = false;
    double From = 0;
    double To = 0;
    qint64 Every = 1;
};

// The samples' indices the export of Run writes, in order.
std::vector<qint64> ExportRows(const TRunData& Run, TExportFormat Format,
                               const TExportChoice& Choice);
// The smallest Every that keeps Rows rows within a spreadsheet's limit (1 when they fit).
qint64 EveryForSpreadsheet(qint64 Rows);
// "10th", "21st", "2nd", "3rd", "11th".
QString Ordinal(qint64 Number);
// The name an export of RunFile is offered under, beside it: its base name without the run log's
// "run-" (so the run list never takes it for a run), "-every-10th" when every k-th sample is
// written, and ".wide.csv" or ".bdf.csv".
QString ExportFileName(const QString& RunFile, TExportFormat Format, qint64 Every = 1);

// The wide CSV's header, with its line end.
QByteArray WideCsvHeader(bool Celsius);
// The BDF's column labels, in order.
QStringList BdfLabels(bool UnixTime, bool Celsius);

// The runs of Run's samples as the summary splits them (TRunRule), each with its summary (the
// first's Start is Run's) and the steps it counts.
struct TRunPart {
    qint64 First = 0; // index of its first sample
    TRunSummary Summary;
    TStepJudge Judge;
};
std::vector<TRunPart> SplitRuns(const TRunData& Run);

// Writes the rows of the export after its header; Progress gets the rows written so far. False
// when Out refused a write. The calibration gives the degrees (none: no degrees).
bool WriteWideCsv(QIODevice& Out, const TRunData& Run, const std::vector<qint64>& Rows,
                  const TTemperatureCalibration& Calibration,
                  const std::function<void(qint64)>& Progress = {});
bool WriteBdfCsv(QIODevice& Out, const TRunData& Run, const std::vector<qint64>& Rows,
                 const TTemperatureCalibration& Calibration,
                 const std::function<void(qint64)>& Progress = {});

// The export of Run written whole to FileName (SaveWholeFile: a failed save leaves an old file
// as it was; the run's own files are refused as targets); a BDF with its side file of metadata.
// Throws std::runtime_error saying why it failed. Returns the rows written.
qint64 ExportRun(const TRunData& Run, TExportFormat Format, const TExportChoice& Choice,
                 const TTemperatureCalibration& Calibration, const TRunMeta& Meta,
                 const QString& FileName, const std::function<void(qint64)>& Progress = {});
