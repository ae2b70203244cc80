#include "runlog/runlog.h"

#include "platform/disksync.h"
#include "platform/folder.h"
#include "platform/lockfile.h"
#include "platform/ownfile.h"
#include "runlog/samplecsv.h"
#include "runsummary/summarytext.h"

#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

QString Native(const QString& Path) {
    return QDir::toNativeSeparators(Path);
}

constexpr char LockSuffix[] = ".lock";

} // namespace

// Only judged, never taken over: the monitor looks for the marks of unfinished runs when it
// starts.
bool IsBeingWritten(const QString& RunFile) {
    return JudgeLock(RunFile + LockSuffix) == TLockState::Live;
}

// The log's thread: syncs the current run file when it was written to, at the latest an interval
// after the write, and each ended run file once more before closing its handle.
class TRunLogSyncer {
public:
    explicit TRunLogSyncer(std::chrono::milliseconds Interval)
        : Interval(Interval), Thread([this] { Run(); }) {}
    ~TRunLogSyncer() {
        {
            std::lock_guard<std::mutex> L(M);
            Stop = true;
        }
        Cv.notify_one();
        Thread.join();
    }

    void Begin(std::shared_ptr<TDiskSync> File) {
        std::lock_guard<std::mutex> L(M);
        Current = std::move(File);
        Dirty = false;
    }
    void Written() {
        std::lock_guard<std::mutex> L(M);
        Dirty = true;
    }
    void End() {
        {
            std::lock_guard<std::mutex> L(M);
            if (Current)
                Ending.push_back(std::move(Current));
            Current.reset();
            Dirty = false;
        }
        Cv.notify_one();
    }
    QString TakeError() {
        std::lock_guard<std::mutex> L(M);
        return std::exchange(Error, QString());
    }
    int Count() const {
        std::lock_guard<std::mutex> L(M);
        return Syncs;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> L(M);
        for (;;) {
            Cv.wait_for(L, Interval, [this] { return Stop || !Ending.empty(); });
            std::vector<std::shared_ptr<TDiskSync>> Due;
            Due.swap(Ending);
            if (Dirty && Current)
                Due.push_back(Current);
            Dirty = false;
            const bool Last = Stop;
            L.unlock();
            QString Why;
            for (const auto& File : Due) {
                const QString Failed = File->Sync();
                if (Why.isEmpty())
                    Why = Failed;
            }
            const int Done = int(Due.size());
            Due.clear(); // an ended file's handle closes here, off the display cycle
            L.lock();
            Syncs += Done;
            if (Error.isEmpty())
                Error = Why;
            if (Last && Ending.empty())
                return;
        }
    }

    const std::chrono::milliseconds Interval;
    mutable std::mutex M;
    std::condition_variable Cv;
    std::shared_ptr<TDiskSync> Current;
    bool Dirty = false;
    std::vector<std::shared_ptr<TDiskSync>> Ending;
    bool Stop = false;
    QString Error;
    int Syncs = 0;
    std::thread Thread; // last: starts when everything above is ready
};

TRunLog::TRunLog(TMessageEvent Report, std::chrono::milliseconds SyncInterval)
    : FReport(std::move(Report)), FSyncer(std::make_unique<TRunLogSyncer>(SyncInterval)) {}

TRunLog::~TRunLog() {
    EndRun();
    FSyncer.reset(); // after the last sync
}

void TRunLog::SetEnabled(bool On) {
    if (!On)
        EndRun();
    FEnabled = On;
}

int TRunLog::SyncCount() const {
    return FSyncer->Count();
}

void TRunLog::Append(const std::vector<TChargeSample>& Samples) {
    const QString SyncFailed = FSyncer->TakeError();
    if (!SyncFailed.isEmpty())
        Fail(SyncFailed);
    if (!FEnabled)
        return;
    CheckOwnFile();
    Resume(); // before the cycle's rows: once the held ones are written, these go on normally
    for (const TChargeSample& S : Samples)
        Sample(S);
    Flush();
}

void TRunLog::Sample(const TChargeSample& Taken) {
    if (Taken.MadeUp)
        return; // Reset's frame: no charger sent it
    TChargeSample S = Taken;
    S.Time = ChargeTime(Taken);
    S.ResetShift = 0;
    const bool Begins = FRule.Begins(S);
    if (FInRun && Begins)
        EndRun();
    if (!FInRun)
        BeginRun(S.Opening);
    FSummer.Add(S);
    // Held while the disk takes none, within their bound; the rest is only counted.
    if (FFile.isOpen() || FPending.size() < MaxHeldBytes)
        AppendSampleRow(FPending, S);
    else
        ++FUnwritten;
}

// Samples of opening 0 came through no opening of the port (they were made elsewhere): only
// the next opening ends their run.
void TRunLog::LinkSettled(bool PortWanted, uint32_t Openings) {
    if (FInRun && (Openings != FOpening || (!PortWanted && FOpening != 0)))
        EndRun();
}

void TRunLog::BeginRun(uint32_t Opening) {
    FInRun = true;
    FReported = false;
    FOpening = Opening;
    FSummer = TRunSummer();
    FSummer.SetRunning(true);
    QDateTime Start = Clock();
    Start = Start.addMSecs(-Start.time().msec()); // to the second, as the file's name has it
    FRunFolder = FNextFolder;
    // A run begun in the second another began takes the next free second: its -2 would read as
    // a part of that other run (in the Runs window, the summary and the archive).
    for (int K = 0; K < 1000 && StampTaken(FRunFolder, Start); ++K)
        Start = Start.addSecs(1);
    FSummer.SetStart(Start);
    FStamp = Start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    FOpened = false;
    FUnwritten = 0;
    FLastFileName.clear();
    const QString Failed = OpenRunFile(FRunFolder, 1);
    if (!Failed.isEmpty())
        Fail(Failed);
}

bool TRunLog::StampTaken(const QString& FolderName, const QDateTime& Start) const {
    const QString First = QDir(FolderName)
                              .absoluteFilePath(RunFileName(
                                  FTag, Start.toString(QStringLiteral("yyyyMMdd-HHmmss")), 1));
    const QFileInfo Mark(First + LockSuffix);
    return QFileInfo::exists(First) || Mark.exists() || Mark.isSymLink();
}

QString TRunLog::OpenRunFile(const QString& FolderName, int First) {
    const QDir Folder(FolderName);
    QString Reason;
    if (!MakeFolder(Folder.absolutePath(), Reason))
        return QStringLiteral("Cannot create folder \"%1\". %2")
            .arg(Native(Folder.absolutePath()), Reason);
    for (int N = First; N <= 1000; ++N) {
        const QString Name = Folder.absoluteFilePath(RunFileName(FTag, FStamp, N));
        const QFileInfo Mark(Name + LockSuffix);
        if (QFileInfo::exists(Name) || Mark.exists() || Mark.isSymLink())
            continue;
        FFile.setFileName(Name);
        // Appending: should the file be cut short all the same, no write leaves a hole in it.
        if (FFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly |
                       QIODevice::Unbuffered)) {
            FLock = std::make_unique<TLockFile>(Name + LockSuffix);
            if (FLock->TryLock() != TLockFile::TResult::Taken)
                FLock.reset(); // logged all the same, only not found after a crash
            FLastFileName = Name;
            FOpened = true;
            FPending.prepend(QByteArray(SampleCsvHeader) + '\n'); // before the rows held
            FWritten = 0;
            FSyncer->Begin(std::make_shared<TDiskSync>(FFile));
            return QString();
        }
        if (!QFileInfo::exists(Name)) // not just taken by another program meanwhile
            return QStringLiteral("Cannot create file \"%1\". %2")
                .arg(Native(Name), FFile.errorString());
    }
    return QStringLiteral("No free file name in \"%1\"").arg(Native(Folder.absolutePath()));
}

void TRunLog::CheckOwnFile() {
    if (!FFile.isOpen() || StillOwnFile(FFile, FWritten))
        return;
    const QString Lost = FFile.fileName();
    const QString Folder = QFileInfo(Lost).absolutePath();
    CloseFile(false);
    const QString Failed = OpenRunFile(Folder, 2);
    QString Text =
        QStringLiteral("Run log: %1 was removed or changed by another program; ").arg(Native(Lost));
    Text += Failed.isEmpty()
                ? QStringLiteral("the run goes on in %1.").arg(Native(FFile.fileName()))
                : QStringLiteral("the run goes on without a file. %1").arg(Failed);
    FReported = FReported || !Failed.isEmpty(); // that was the run's error
    if (FReport)
        FReport(mkError, Text);
}

void TRunLog::Resume() {
    if (FFile.isOpen() || !FInRun || (FPending.isEmpty() && FUnwritten == 0))
        return;
    // A run that had a file goes on in its -2 (or the next free); one that never had a file
    // takes its own name. The file goes again when its first write fails.
    FResumed = OpenRunFile(FRunFolder, FOpened ? 2 : 1).isEmpty();
    Flush();
}

// One write for the rows of the cycle, and those held while the disk took none. A failed write
// is cut back to the last whole row, and its rows are held for the next cycle's try.
void TRunLog::Flush() {
    if (FPending.isEmpty() || !FFile.isOpen())
        return;
    qint64 Done = FFile.write(FPending);
    if (Done >= 0 && Done < FPending.size()) {
        // A short write tells no reason: the next one does (or writes the rest).
        const qint64 More = FFile.write(FPending.constData() + Done, FPending.size() - Done);
        Done = More < 0 ? Done : Done + More;
    }
    if (Done == FPending.size()) {
        FWritten += Done;
        FPending.clear();
        FSyncer->Written();
        FHeldLock.reset(); // the run's last file before this one is complete
        if (FResumed) {
            FResumed = false;
            if (FReport)
                FReport(mkInfo, QStringLiteral("Run log: writing again in %1; %2 samples could "
                                               "not be written.")
                                    .arg(Native(FFile.fileName()))
                                    .arg(FUnwritten));
            FUnwritten = 0;
            FReported = false; // a new failure is news again
        }
        return;
    }
    const QString Why = FFile.errorString();
    FFile.resize(FWritten);
    const bool Empty = FWritten == 0;
    FResumed = false;
    if (Empty)
        FPending.remove(0, qsizetype(sizeof SampleCsvHeader)); // the header goes with the file
    Fail(Why);
    if (!Empty)
        FHeldLock = std::move(FLock); // the file keeps its rows, and the run goes on
    CloseFile(Empty);
    if (Empty)
        FLastFileName =
            FHeldLock ? FHeldLock->FileName().chopped(int(strlen(LockSuffix))) : QString();
}

void TRunLog::Fail(const QString& Reason) {
    if (FReported)
        return;
    FReported = true;
    if (FReport)
        FReport(mkError, QStringLiteral("Run log: ") + Reason);
}

void TRunLog::EndRun() {
    if (!FInRun)
        return;
    FSummer.SetRunning(false);
    Resume(); // held rows get a last try
    Flush();
    const bool Kept = FFile.isOpen();
    CloseFile(false);
    FHeldLock.reset();
    FPending.clear();
    FUnwritten = 0;
    FInRun = false;
    const QString File = Kept ? FFile.fileName() : QString();
    if (Kept)
        ReportSaved();
    if (OnRunEnded)
        OnRunEnded(File, FSummer.Summary());
}

// A file that holds no row (its first write failed) is removed.
void TRunLog::CloseFile(bool Remove) {
    if (!FFile.isOpen())
        return;
    FSyncer->End();
    FFile.close();
    if (Remove)
        FFile.remove();
    FLock.reset(); // the file is complete
}

// Where the run went, so that a run that leaves the graphs is found again.
void TRunLog::ReportSaved() {
    if (!FReport)
        return;
    const TRunSummary S = FSummer.Summary();
    FReport(mkInfo, QStringLiteral("Run saved: %1 (%2, %3 Ah, %4).")
                        .arg(QFileInfo(FFile.fileName()).fileName(), FormatRunDuration(S.Duration),
                             FormatRunAmount(S.ChargeIn), S.OutcomeText()));
}

QStringList TRunLog::TakeUnfinished(const QString& FolderName, QStringList* Refused) {
    const QDir Folder(FolderName);
    QStringList Found;
    // Folders, FIFOs, devices and links too, to say that they are refused.
    const QStringList Locks = Folder.entryList(
        {QStringLiteral("run-*.csv") + LockSuffix},
        QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& Name : Locks) {
        const QString Path = Folder.absoluteFilePath(Name);
        TLockFile Mark(Path);
        const TLockFile::TResult Taken = Mark.TryLock();
        if (Taken == TLockFile::TResult::NotRegular && Refused)
            *Refused << QStringLiteral("Run log: ") + NotRegularLockText(Path, Mark.ErrorText());
        if (Taken != TLockFile::TResult::Taken)
            continue; // a program that runs now is writing it, or no mark of a run
        Mark.Unlock();
        const QString Run = Path.chopped(int(strlen(LockSuffix)));
        if (QFileInfo(Run).isFile())
            Found << Native(Run);
    }
    return Found;
}
