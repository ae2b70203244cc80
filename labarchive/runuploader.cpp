/*
 * Sends finished runs to the archive from one worker thread, so that callers only queue work and
 * collect news. Add writes a run to its folder's record and then queues it, and Resume queues what
 * such a record still lists as waiting. Run is the thread's loop: it picks the oldest run that is
 * due, connects when needed, uploads with the lock released, and then drops the run or sets its
 * next try. FLock guards the queue, the reports and the flags, while FRecordLock guards the record
 * files; the two are taken one after the other, never nested. Reports pile up until Cycle takes
 * them.
 */
#include "labarchive/runuploader.h"

#include "labarchive/archiveschema.h"
#include "labarchive/pgconnection.h"
#include "labarchive/uploadrecord.h"
#include "runs/runindex.h"
#include "runsummary/runsummary.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// Thrown from an upload's progress when the uploader is to stop: the upload is rolled back.
struct EStopped {};

// The files of the run whose first file is Name, in Folder, in the order of their parts.
QStringList RunFilesOf(const QString& Folder, const QString& Name) {
    QStringList Names;
    for (const TRunEntry& F : ListRunFiles(Folder))
        Names << F.Name;
    // Each group holds the parts of one run in order, so its front is the name that the queue and
    // the record know the run by.
    for (const QStringList& Parts : GroupRunParts(Names))
        if (Parts.front() == Name) {
            QStringList Paths;
            for (const QString& Part : Parts)
                Paths << QDir(Folder).filePath(Part);
            return Paths;
        }
    // A run that the folder's listing does not show still yields one path, so the upload is given
    // a file to name in its outcome.
    return {QDir(Folder).filePath(Name)};
}

// The first file of the run that File belongs to.
QString FirstFileOf(const QString& Folder, const QString& File) {
    // Any part leads to the same first file, so adding a run by its second part finds the entry
    // its first part made. A file in no group stands for itself.
    QStringList Names;
    for (const TRunEntry& F : ListRunFiles(Folder))
        Names << F.Name;
    for (const QStringList& Parts : GroupRunParts(Names))
        if (Parts.contains(File))
            return Parts.front();
    return File;
}

// A reason as the first clause of a sentence.
QString Clause(QString Text) {
    // The reason is put before a full stop of the message's own, so "timed out." becomes "timed
    // out".
    while (Text.endsWith(QLatin1Char('.')))
        Text.chop(1);
    return Text;
}

QString RunsWaitText(std::size_t Count) {
    return Count == 1 ? QStringLiteral("1 run waits") : QStringLiteral("%1 runs wait").arg(Count);
}

} // namespace

// RetryMax is raised to RetryMin when it is smaller, because std::clamp needs its lower bound not
// above its upper one.
TRunUploader::TRunUploader(const QString& Database, const QString& Station,
                           std::chrono::milliseconds RetryMin, std::chrono::milliseconds RetryMax)
    : FDatabase(Database), FStation(Station), FRetryMin(RetryMin),
      FRetryMax(std::max(RetryMin, RetryMax)) {
    FThread = std::thread([this] { Run(); });
}

TRunUploader::~TRunUploader() {
    {
        // FStop is set under the lock, so the thread cannot test it, find it false and then miss
        // the wake-up.
        std::lock_guard<std::mutex> Guard(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // The progress callback sees FStop and abandons an upload, but a connection attempt runs to
    // its end first, and the join waits for that.
    FThread.join();
}

void TRunUploader::Add(const QString& RunFile, const QString& Charger,
                       const TTemperatureCalibration& Calibration) {
    const QFileInfo Info(RunFile);
    TRun Run;
    Run.Folder = Info.absolutePath();
    Run.Name = FirstFileOf(Run.Folder, Info.fileName());
    Run.Charger = Charger;
    Run.Calibration = Calibration;
    // The entry's state is left at its default, Waiting. It is written before the run is queued,
    // so the thread's later "uploaded" or "failed" cannot be overwritten by it.
    TUploadRecordEntry Entry;
    Entry.Name = Run.Name;
    Entry.Charger = Charger;
    Entry.Calibration = Calibration.Text();
    QString Why;
    {
        std::lock_guard<std::mutex> Records(FRecordLock);
        Why = UpdateUploadRecord(Run.Folder, Entry);
    }
    std::lock_guard<std::mutex> Guard(FLock);
    // A record that cannot be written does not stop the upload; the run is only lost if the
    // program ends first.
    if (!Why.isEmpty())
        Report(
            true,
            QStringLiteral("Archive: %1 waits only while the program runs: %2").arg(Run.Name, Why));
    Queue(std::move(Run));
    FWake.notify_all();
}

void TRunUploader::Resume(const QString& Folder) {
    const QString Absolute = QFileInfo(Folder).absoluteFilePath();
    std::vector<TUploadRecordEntry> Entries;
    {
        std::lock_guard<std::mutex> Records(FRecordLock);
        Entries = ReadUploadRecord(Absolute);
    }
    std::lock_guard<std::mutex> Guard(FLock);
    for (const TUploadRecordEntry& E : Entries) {
        // Uploaded and failed runs stay in the record as history and are not sent again.
        if (E.State != TUploadRecordEntry::Waiting)
            continue;
        TRun Run;
        Run.Folder = Absolute;
        Run.Name = E.Name;
        Run.Charger = E.Charger;
        QString Why;
        TTemperatureCalibration::Parse(E.Calibration, Run.Calibration, Why);
        Queue(std::move(Run));
    }
    FWake.notify_all();
}

// A run already queued takes the new charger and calibration but keeps its place, its delay and
// its next try, so adding it twice makes one upload.
void TRunUploader::Queue(TRun Run) {
    for (TRun& Q : FQueue)
        if (Q.Folder == Run.Folder && Q.Name == Run.Name) {
            Q.Charger = Run.Charger;
            Q.Calibration = Run.Calibration;
            return;
        }
    const QDateTime Start = ParseRunFileName(Run.Name).Start;
    // A name without a readable start sorts behind every dated run; Came then settles the order
    // among equals.
    Run.Order = Start.isValid() ? Start.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    Run.Came = ++FCame;
    Run.NextTry = std::chrono::steady_clock::now();
    FQueue.push_back(std::move(Run));
}

std::vector<TUploaderReport> TRunUploader::Cycle() {
    std::lock_guard<std::mutex> Guard(FLock);
    std::vector<TUploaderReport> Reports;
    // The swap leaves FReports empty under the same lock, so each report is handed out once.
    Reports.swap(FReports);
    return Reports;
}

int TRunUploader::Waiting() const {
    std::lock_guard<std::mutex> Guard(FLock);
    // A run being uploaded stays in FQueue until its outcome is known, so it is counted here too.
    return int(FQueue.size());
}

bool TRunUploader::Reachable() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FReachable;
}

bool TRunUploader::Away() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FAway;
}

void TRunUploader::Report(bool Error, const QString& Text, const TUpload& Upload) {
    // Bounded, should nobody take them.
    if (FReports.size() >= 1000)
        FReports.erase(FReports.begin());
    FReports.push_back({Error, Text, Upload});
}

// Must be called without FLock: it takes that lock itself to report, and a std::mutex cannot be
// taken twice by one thread.
void TRunUploader::Record(const TRun& Run, const TUpload& Upload) {
    TUploadRecordEntry Entry;
    Entry.State = Upload.Done() ? TUploadRecordEntry::Uploaded : TUploadRecordEntry::Failed;
    Entry.Name = Run.Name;
    Entry.Sha256 = Upload.Sha256;
    Entry.Charger = Run.Charger;
    Entry.Calibration = Run.Calibration.Text();
    Entry.Reason = Upload.Done() ? QString() : Upload.Reason;
    QString Why;
    {
        std::lock_guard<std::mutex> Records(FRecordLock);
        Why = UpdateUploadRecord(Run.Folder, Entry);
    }
    if (!Why.isEmpty()) {
        std::lock_guard<std::mutex> Guard(FLock);
        Report(
            true,
            QStringLiteral("Archive: what became of %1 cannot be recorded: %2").arg(Run.Name, Why));
    }
}

// Lock is held on entry and on return, but let go while connecting, which can take seconds.
// Iterators into FQueue are therefore worthless after the call.
bool TRunUploader::Connect(std::unique_lock<std::mutex>& Lock) {
    Lock.unlock();
    std::unique_ptr<TPgConnection> Made;
    QString Why;
    try {
        Made = std::make_unique<TPgConnection>(FDatabase);
        // A schema that cannot be prepared counts as a failed connection, so FConnection is only
        // ever set to one with its schema ready.
        PrepareArchiveSchema(*Made);
    } catch (const EArchiveError& E) {
        Made.reset();
        Why = E.Message();
    }
    Lock.lock();
    FReachable = Made != nullptr;
    if (!Made) {
        // With the default limits the delay goes 1, 2, 4, 8, 16, 32 and then stays at 60 seconds:
        // zero doubled is still zero, and the clamp lifts it to RetryMin.
        FAwayDelay = std::clamp(2 * FAwayDelay, FRetryMin, FRetryMax);
        FAwayUntil = std::chrono::steady_clock::now() + FAwayDelay;
        if (!FAway)
            Report(true, QStringLiteral("Archive: %1. %2 until it is back.")
                             .arg(Clause(Why), RunsWaitText(FQueue.size())));
        FAway = true;
        return false;
    }
    FConnection = std::move(Made);
    if (FAway)
        Report(false, QStringLiteral("Archive: the database is back; %1 to go up.")
                          .arg(FQueue.size() == 1 ? QStringLiteral("1 run")
                                                  : QStringLiteral("%1 runs").arg(FQueue.size())));
    FAway = false;
    // The next outage starts again from the shortest delay.
    FAwayDelay = std::chrono::milliseconds(0);
    return true;
}

void TRunUploader::Run() {
    std::unique_lock<std::mutex> Lock(FLock);
    while (!FStop) {
        const auto Now = std::chrono::steady_clock::now();
        if (FQueue.empty()) {
            // The predicate is tested under the lock, so a run queued just before the wait is not
            // missed.
            FWake.wait(Lock, [this] { return FStop || !FQueue.empty(); });
            continue;
        }
        if (Now < FAwayUntil) {
            // Only FStop ends this wait early: new runs cannot go up while the database is away,
            // so they do not cut the delay short.
            FWake.wait_until(Lock, FAwayUntil, [this] { return FStop; });
            continue;
        }
        // The oldest run that is due.
        auto Next = FQueue.end();
        // Soonest gathers the earliest next try of the whole queue, used below when no run is due
        // yet.
        auto Soonest = FQueue.front().NextTry;
        for (auto It = FQueue.begin(); It != FQueue.end(); ++It) {
            Soonest = std::min(Soonest, It->NextTry);
            if (It->NextTry <= Now &&
                (Next == FQueue.end() ||
                 std::tie(It->Order, It->Came) < std::tie(Next->Order, Next->Came)))
                Next = It;
        }
        if (Next == FQueue.end()) {
            const std::size_t Count = FQueue.size();
            // A changed queue length also ends the wait, since a new run is due at once.
            FWake.wait_until(Lock, Soonest, [&] { return FStop || FQueue.size() != Count; });
            continue;
        }
        if (!FConnection || !FConnection->Ok()) {
            Connect(Lock); // the queue may have changed meanwhile: chosen again
            continue;
        }
        // A copy, because Add may grow FQueue once the lock is released and leave Next dangling.
        const TRun Run = *Next;
        Lock.unlock();
        TUpload U;
        try {
            // The run's files are listed afresh at each try. The progress callback throws EStopped
            // to leave UploadRun midway.
            U = UploadRun(*FConnection, FStation, RunFilesOf(Run.Folder, Run.Name), Run.Charger,
                          Run.Calibration, [this](qint64, qint64) {
                              std::lock_guard<std::mutex> Guard(FLock);
                              if (FStop)
                                  throw EStopped();
                          });
        } catch (const EStopped&) {
            Lock.lock();
            break;
        }
        if (U.Done() || !U.Retry)
            Record(Run, U);
        Lock.lock();
        // The run is looked up again by folder and name, as the queue may have moved meanwhile.
        const auto It = std::find_if(FQueue.begin(), FQueue.end(), [&Run](const TRun& Q) {
            return Q.Folder == Run.Folder && Q.Name == Run.Name;
        });
        // Done, or failed for good: either way the run leaves the queue, and its outcome is
        // already in the record.
        if (U.Done() || !U.Retry) {
            if (It != FQueue.end())
                FQueue.erase(It);
            Report(!U.Done(), QStringLiteral("Archive: ") + U.Line(), U);
            continue;
        }
        if (!FConnection->Ok()) {
            // The connection broke: every run waits for it.
            FConnection.reset();
            FReachable = false;
            FAwayDelay = std::clamp(2 * FAwayDelay, FRetryMin, FRetryMax);
            FAwayUntil = std::chrono::steady_clock::now() + FAwayDelay;
            if (!FAway)
                Report(true,
                       QStringLiteral("Archive: %1. %2 until it is back.")
                           .arg(Clause(U.Reason), RunsWaitText(FQueue.size())),
                       U);
            FAway = true;
            continue;
        }
        // The connection holds but this run was refused: only its own delay grows, and the others
        // go on. Told keeps repeated failures down to one report.
        if (It != FQueue.end()) {
            It->Delay = std::clamp(2 * It->Delay, FRetryMin, FRetryMax);
            It->NextTry = std::chrono::steady_clock::now() + It->Delay;
            if (!It->Told)
                Report(true,
                       QStringLiteral("Archive: ") + U.Line() +
                           QStringLiteral("; it is tried again later."),
                       U);
            It->Told = true;
        }
    }
    // The connection is this thread's: it goes with it.
    Lock.unlock();
    FConnection.reset();
}
