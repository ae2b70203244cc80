// The run log: every sample the charger sent, as the display cycle takes it, goes into the
// current run file, a sample CSV named by the local time of its first sample. One run is one
// charge (TRunRule): it ends where the next begins, when the port was closed or opened again by
// the user (LinkSettled), when the log is turned off, and at exit. The link's made-up samples
// (Reset) are never written, and the rows keep the charge's own clock across a Reset. Looking at
// files (opening, comparing) leaves the run alone. A thread of the log syncs the file to the disk
// at least every SyncInterval and at the end of each run, so the display cycle only ever writes.
// Each cycle also checks that the file is still the log's own: should another program remove,
// replace or cut it short (or remove its folder), the run goes on in a new file of the same
// stamp, so the rows from then on are kept. A run whose rows cannot be written (a full disk, a
// folder gone) holds them, up to MaxHeldBytes, and tries again each cycle: once the folder takes
// writes again the run goes on in a new file of the same stamp, its held rows first.
#pragma once

#include "link/ctypes.h"
#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TLockFile;
class TRunLogSyncer;

// Whether a running program, this one or another, writes the run file now: the mark beside it
// has a live owner.
bool IsBeingWritten(const QString& RunFile);

class TRunLog {
public:
    // Report gets the log's errors as kind mkError, "Run log: <reason>", at most one until the
    // run is written again (and one each time the run file is taken away); "Run log: writing
    // again in <file>; <N> samples could not be written." as kind mkInfo once it is; and at the
    // end of each run kept on disk "Run saved: <file> (<duration>, <charge in> Ah, <outcome>)."
    // as kind mkInfo.
    explicit TRunLog(TMessageEvent Report,
                     std::chrono::milliseconds SyncInterval = std::chrono::seconds(10));
    ~TRunLog(); // ends the run
    TRunLog(const TRunLog&) = delete;
    TRunLog& operator=(const TRunLog&) = delete;

    // The folder of the next run file (created when missing).
    void SetFolder(const QString& Folder) { FNextFolder = Folder; }
    // The charger's part of the next run files' names (RunFileTag of its name); empty for the
    // first charger.
    void SetTag(const QString& Tag) { FTag = Tag; }
    QString Tag() const { return FTag; }
    // Off ends the run at once; on logs from the next sample.
    void SetEnabled(bool On);

    // The samples of one display cycle, in the order taken: one write for each run file.
    void Append(const std::vector<TChargeSample>& Samples);
    // The next sample begins a new run file.
    void EndRun();
    // Call after a display cycle whose samples were every one the link had decoded for the
    // port's openings so far (Openings, TCommunicator::Openings): the run ends when the port is
    // no longer wanted open or was opened again since its samples came.
    void LinkSettled(bool PortWanted, uint32_t Openings);

    // The file of the current run; empty when none is being written (also while its rows wait
    // for the disk).
    QString FileName() const { return FFile.isOpen() ? FFile.fileName() : QString(); }
    // The file of the current run, or of the last one once it has ended; empty before any.
    QString LastFileName() const { return FLastFileName; }
    // The summary of the current run (Running), or of the last one once it has ended: every
    // sample of the run, also those that could not be written.
    TRunSummary Summary() const { return FSummer.Summary(); }
    // How many syncs the log's thread has done.
    int SyncCount() const;

    // Told of each run as it ends (its file, empty when none was kept, and its summary), from
    // within Append, EndRun, LinkSettled, SetEnabled or the destructor.
    std::function<void(const QString& File, const TRunSummary& Run)> OnRunEnded;

    // The wall clock that names the run files.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    // The bytes of rows a run holds while they cannot be written; the samples beyond are counted
    // as not written. About 50,000 rows: hours of a charge.
    qsizetype MaxHeldBytes = qsizetype(4) << 20;

    // The run files in Folder left unfinished by a program that ended without closing them
    // (crashed, killed, power cut): their marks name no program that runs, or are empty or
    // garbled. The marks are removed, so each is named once. A mark that is no regular file is
    // left alone, and Refused (when given) gets a line for it.
    static QStringList TakeUnfinished(const QString& Folder, QStringList* Refused = nullptr);

private:
    void Sample(const TChargeSample& S);
    void BeginRun(uint32_t Opening);
    // A new file of the run in Folder, named by the run's stamp with -2, -3 ... from the number
    // First: empty, or why none could be made.
    // Some run of this charger has its first file, or its mark, at that start's name.
    bool StampTaken(const QString& FolderName, const QDateTime& Start) const;
    QString OpenRunFile(const QString& Folder, int First);
    // The run file was removed, replaced or cut short: the run goes on in a new one.
    void CheckOwnFile();
    // A run without a file that holds rows (they could not be written) tries a new one, and
    // writes them there.
    void Resume();
    void Flush();
    void Fail(const QString& Reason);
    void CloseFile(bool Remove);
    void ReportSaved();

    TMessageEvent FReport;
    QString FNextFolder;
    QString FTag;
    bool FEnabled = true;
    bool FInRun = false;    // a run has begun; its samples go to File while that is open
    bool FReported = false; // the run's error since it was last written is reported
    uint32_t FOpening = 0;  // the port's opening the run's samples came through
    TRunRule FRule;
    QString FStamp;        // the local time of the run's first sample, in its file names
    QString FRunFolder;    // where the run's files go
    bool FOpened = false;  // a file of the run has been made
    bool FResumed = false; // the file is made for held rows: say so once they are written
    QFile FFile;
    std::unique_ptr<TLockFile> FLock; // marks the file unfinished while it is written
    // While the rows wait for the disk: the mark of the run's last file that holds rows, so that
    // it stays unfinished, and being written, to every program.
    std::unique_ptr<TLockFile> FHeldLock;
    qint64 FWritten = 0;    // bytes of whole rows in File
    QByteArray FPending;    // rows not yet written: this cycle's, or those held while failing
    int64_t FUnwritten = 0; // samples beyond MaxHeldBytes since the run was last written
    TRunSummer FSummer;     // of the current run
    QString FLastFileName;
    std::unique_ptr<TRunLogSyncer> FSyncer;
};
