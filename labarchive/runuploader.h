// Finished runs on their way into the archive, off the caller's thread. The monitor (or
// chargetool record) hands over each run as it ends; the run is recorded as waiting in its
// folder's upload record at once, and a thread of the uploader's own sends the waiting runs up,
// oldest first (by the start in their names, then in the order they came). While the database is
// away the runs wait, in memory and in their folders' records, and the thread tries again after
// a delay that doubles from RetryMin up to RetryMax; once it is back they go up, each once: the
// archive knows a run by its station and first file and adds nothing for the same bytes again.
// A run whose files cannot be read is recorded as failed and not tried again; one the archive
// refuses waits for the next try while the runs behind it go on.
//
// Nothing here waits for the database: Add and Cycle only take a lock that the thread holds for
// moments, and write the small record.
#pragma once

#include "calibration/calibration.h"
#include "labarchive/archiveupload.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TPgConnection;

// A line for the monitor's log, with the upload it tells of (File empty for news of the
// connection).
struct TUploaderReport {
    bool Error = false;
    QString Text; // "Archive: run-20261214-060000.csv: uploaded (1 run, 601 samples)", ...
    TUpload Upload;
};

class TRunUploader {
public:
    TRunUploader(const QString& Database, const QString& Station,
                 std::chrono::milliseconds RetryMin = std::chrono::seconds(1),
                 std::chrono::milliseconds RetryMax = std::chrono::seconds(60));
    // Stops the thread, an upload at work rolled back; what waits stays in the records.
    ~TRunUploader();
    TRunUploader(const TRunUploader&) = delete;
    TRunUploader& operator=(const TRunUploader&) = delete;

    // A run that ended: any of its files (the others of the run are found beside it), its
    // charger's name and calibration (for t_max_C).
    void Add(const QString& RunFile, const QString& Charger,
             const TTemperatureCalibration& Calibration = TTemperatureCalibration());
    // The runs still waiting in Folder's record (from before a restart, a crash) join the queue.
    void Resume(const QString& Folder);

    // What happened since the last call: call it once a display cycle.
    std::vector<TUploaderReport> Cycle();
    // Runs not up yet: waiting, or at work.
    int Waiting() const;
    // Whether the database answered the last time it was asked.
    bool Reachable() const;
    // Whether it was found away, and has not answered since.
    bool Away() const;

private:
    struct TRun {
        QString Folder;
        QString Name; // its first file
        QString Charger;
        TTemperatureCalibration Calibration;
        qint64 Order = 0; // the start in its name, in ms; then the order they came
        qint64 Came = 0;
        std::chrono::steady_clock::time_point NextTry;
        std::chrono::milliseconds Delay{0};
        bool Told = false; // its failure is told until it goes up
    };

    void Run();
    void Queue(TRun Run);                                                            // under FLock
    void Report(bool Error, const QString& Text, const TUpload& Upload = TUpload()); // under FLock
    void Record(const TRun& Run, const TUpload& Upload);
    bool Connect(std::unique_lock<std::mutex>& Lock);

    const QString FDatabase;
    const QString FStation;
    const std::chrono::milliseconds FRetryMin, FRetryMax;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::vector<TRun> FQueue;
    std::vector<TUploaderReport> FReports;
    qint64 FCame = 0;
    bool FStop = false;
    bool FAway = false; // the database is away: told once
    bool FReachable = false;
    std::chrono::steady_clock::time_point FAwayUntil;
    std::chrono::milliseconds FAwayDelay{0};
    std::mutex FRecordLock;                     // one writer of the records at a time
    std::unique_ptr<TPgConnection> FConnection; // the thread's alone
    std::thread FThread;                        // last: started once the rest is set up
};
