// A run's summary as one JSON object: chargetool summary --json prints it, the lab publishes and
// archives the same object.
#pragma once

#include "calibration/calibration.h"
#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QString>

// A JSON string literal of the text (UTF-8, control characters escaped).
QByteArray JsonString(const QString& text);

// A finite number in the shortest form that reads back the same; null otherwise.
QByteArray JsonNumber(double value);

// The summary of run number Run of File: every column of the summary CSV, the seconds in each
// charger state and the samples with each error code, the run's metadata (battery, dut, operator,
// notes), the alarms raised in it; a charger, a t_max_C, a figure or a field of metadata not known
// is null.
QByteArray SummaryJson(const QString& File, int Run, const TRunSummary& Summary,
                       const QString& Charger, const TTemperatureCalibration& Calibration,
                       const TRunMeta& Meta = TRunMeta(), int Alarms = 0);
