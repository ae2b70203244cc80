// A finished run into the archive: the files of one run (its first file and the -2, -3 ... it
// went on in, GroupRunParts) in one transaction. The run is known by its station and its first
// file's name; the SHA-256 of its files' bytes (each run file, then its alarm events file, in
// the order of the parts, then the metadata side file of its first file) tells whether the
// archive has it already. The same bytes again add
// nothing; other bytes (a repaired file, one that went on) replace every row of the run; a run
// the archive does not know is added: a runs row for each charge of its files, exactly as
// chargetool summary splits and sums them, with the run's metadata on each, every sample row by
// COPY with its numbers as read, and the alarm events with the charge the files stand for. A
// metadata side file that cannot be read gives none, and the upload's Reason says why.
#pragma once

#include "calibration/calibration.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TPgConnection;

enum class TUploadResult { Uploaded, AlreadyThere, Replaced, Failed };

// "uploaded", "already there", "replaced", "failed".
QString UploadResultText(TUploadResult Result);

struct TUpload {
    TUploadResult Result = TUploadResult::Failed;
    QString File;      // the name of the run's first file
    QString Reason;    // why it failed; else what is worth knowing (lines that were no rows)
    QByteArray Sha256; // hex, of the files as uploaded
    int Runs = 0;      // charges
    qint64 Samples = 0;
    // It failed for the sake of the archive (away, refusing) or of a file that changed while
    // it was read: the same upload may go through later. A run file that cannot be read is not.
    bool Retry = false;

    bool Done() const { return Result != TUploadResult::Failed; }
    // "run-20261214-060000.csv: uploaded (2 runs, 7200 samples)", "...: failed: <reason>".
    QString Line() const;
};

// The most charges of one run's files: a file of more is refused rather than read into memory.
inline constexpr int MostChargesInRun = 100000;

// Uploads the run's files (paths, the first one naming the run) for Station. Charger names the
// charger (empty: not known); Calibration gives the summary's t_max_C. Progress gets the bytes
// read so far of twice the files' size (they are read twice: first summed and hashed, then
// sent). Every failure is a Failed result with its reason; only an exception thrown by Progress
// (to stop the upload) goes on to the caller, the transaction rolled back.
TUpload UploadRun(TPgConnection& Connection, const QString& Station, const QStringList& Files,
                  const QString& Charger,
                  const TTemperatureCalibration& Calibration = TTemperatureCalibration(),
                  const std::function<void(qint64 Done, qint64 Total)>& Progress = {});
