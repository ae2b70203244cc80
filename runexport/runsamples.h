// A run's samples held for an export: every row of its files (a run that went on in files of its
// own read as one, in the order of its parts), with what the first file's name tells.
#pragma once

#include "link/ctypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TRunData {
    QStringList Files; // the run's files, in order; the first names the run
    QString Charger;   // named from the first's name (RunFileCharger); empty when not known
    QDateTime Start;   // local time from the first's name; invalid when not known
    std::vector<TChargeSample> Samples;
};

// Reads every row of Files one after another, read and parsed off the calling thread. Progress
// gets the bytes read so far. Throws std::runtime_error naming the file: one that cannot be
// opened or read, lines that are not sample rows (as chargetool import refuses them), or no rows
// at all.
TRunData ReadRun(const QStringList& Files, const QString& FirstCharger,
                 const std::function<void(qint64)>& Progress = {});
