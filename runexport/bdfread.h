// A Battery Data Format CSV read back into a run's sample CSV (chargetool convert --to run).
//
// The columns are found by their labels, in any order among others: Test Time / s, Voltage / V and
// Current / A are required and become the samples' time, voltage and current exactly; Surface
// Temperature T1 / degC, when there and a calibration is known, becomes the charger's counts of
// that temperature (to the whole count the charger sends; 0 where it gives none), else the counts
// are 0. The format holds no charger state nor error: every sample is "Battery charge" (state 6)
// with no error, so the run read back is one charge without an outcome, split into no runs.
#pragma once

#include "calibration/calibration.h"

#include <QIODevice>
#include <QString>

inline constexpr int BdfLongestLine = 4096;

// Reads the BDF from In and writes the sample CSV to Out, header first. Returns the rows written.
// Throws std::runtime_error naming FileName: a header without a required column, lines that are
// not rows (the first of them by number), no rows, a read error; the rows before were written.
// WriteFailed: Out refused a write (then it stops).
qint64 ConvertBdf(QIODevice& In, const QString& FileName, QIODevice& Out,
                  const TTemperatureCalibration& Calibration, bool& WriteFailed);

// The calibration the side file of a BDF made here names ("temperature_calibration"); none when
// it has none or it cannot be read.
TTemperatureCalibration BdfCalibration(const QString& BdfFile);

// ConvertBdf from the file BdfFile into RunFile, written whole (a failed conversion leaves an old
// RunFile as it was); the BDF's metadata, where its side file has some, goes to the run's side
// file. Throws std::runtime_error saying why it failed.
qint64 ConvertBdfFile(const QString& BdfFile, const QString& RunFile,
                      const TTemperatureCalibration& Calibration);
