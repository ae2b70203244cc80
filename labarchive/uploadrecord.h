// What became of each run of a folder that was to go into the archive, in a small file beside
// the run files (".runs-archive", apart from the index of summaries, which the Runs window keeps
// on the main thread): waiting, uploaded (with the SHA-256 of the files as they went up) or
// failed (a file that could not be read: it is not tried again by itself). A run is recorded as
// waiting before its upload begins, so one that a crash or a power cut interrupts goes up at the
// next start; an upload it repeats finds the run already there.
//
// A line a run, tab-separated, each field percent-encoded:
//     state  name  sha256  charger  calibration  reason
// after the line "Charge Monitor archive uploads 1". A line that does not read is dropped, the
// others kept; at most UploadRecordMaxRuns lines of at most UploadRecordMaxLine bytes are read.
// Programs that share the folder take turns through a lock file beside it.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

inline constexpr char UploadRecordFileName[] = ".runs-archive";
inline constexpr int UploadRecordMaxRuns = 100000;
inline constexpr int UploadRecordMaxLine = 8192;

struct TUploadRecordEntry {
    enum TState { Waiting, Uploaded, Failed };
    TState State = Waiting;
    QString Name;      // the run's first file, in the folder
    QByteArray Sha256; // hex, once uploaded
    QString Charger;
    QString Calibration; // its stored text (TTemperatureCalibration::Text)
    QString Reason;      // why it failed

    bool operator==(const TUploadRecordEntry& Other) const;
};

// The entries of Folder's record in the order of their lines; none when there is no record.
std::vector<TUploadRecordEntry> ReadUploadRecord(const QString& Folder);

// Puts the entry in the record of Folder in place of the one of its name (or adds it). Empty
// when it is written; else why not (the record as it was).
QString UpdateUploadRecord(const QString& Folder, const TUploadRecordEntry& Entry);
