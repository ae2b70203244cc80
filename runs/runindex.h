// The runs of the run-log folder with their summaries. A small index file beside the run files
// keeps each file's summary with the size and modification time it was made from, so that a
// listing reads a run file only when it is new or has changed since. Summaries are made off the
// main thread and handed back one by one as they are ready.
#pragma once

#include "runsummary/runsummary.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

inline constexpr char RunIndexFileName[] = ".runs-index";
inline constexpr char RunFilePattern[] = "run-*.csv";

// What a damaged or hostile index may cost before it is given up: records, bytes of a line.
inline constexpr int RunIndexMaxRecords = 100000;
inline constexpr int RunIndexMaxLine = 4096;

struct TRunEntry {
    QString Name;        // the file's name in the folder
    qint64 Size = 0;     // bytes, as the file was when summarised
    qint64 Modified = 0; // its modification time, ms since the epoch
    TRunSummary Summary; // of the file's first run, Start from the name
    QString Error;       // why the file could not be read; the summary is empty then
};

// The run files of Folder with their size and modification time, by name; their summaries
// empty. Nothing when there is no such folder.
std::vector<TRunEntry> ListRunFiles(const QString& Folder);

// The run file Name of Folder summarised: its first run, Start from its name. Size and Modified
// are taken before the file is read, so a change while it is read shows at the next listing.
TRunEntry SummarizeRunFile(const QString& Folder, const QString& Name);

// The records of an index file, by name. False, with no records, when the file is missing or
// damaged in any way (then it is best rebuilt). Only the records whose name Keep holds are kept
// when Keep is given; Count gets how many the file holds.
bool ReadRunIndex(const QString& FileName, QHash<QString, TRunEntry>& Records,
                  const QSet<QString>* Keep = nullptr, int* Count = nullptr);

// Writes an index of the entries (those with an Error are left out). The old file is replaced
// only when every write succeeded; returns why not, or an empty string.
QString WriteRunIndex(const QString& FileName, const std::vector<TRunEntry>& Entries);

// The runs of one folder, listed from its index and kept up to date by Refresh.
class TRunIndex : public QObject {
    Q_OBJECT
public:
    explicit TRunIndex(QObject* Parent = nullptr);
    // Stops the summaries not yet begun, waits for the one at work, and keeps in the index
    // what is ready.
    ~TRunIndex() override;

    void SetFolder(const QString& Folder);
    QString Folder() const { return FFolder; }
    // The files being recorded, one a charger (names in the folder): their caller summarises
    // them live, so they are neither read nor indexed here. Takes effect at the next Refresh.
    void SetLiveFiles(const QSet<QString>& Names) { FLiveFiles = Names; }
    // The one file being recorded; empty for none.
    void SetLiveFile(const QString& Name) {
        SetLiveFiles(Name.isEmpty() ? QSet<QString>() : QSet<QString>{Name});
    }
    const QSet<QString>& LiveFiles() const { return FLiveFiles; }

    // Lists the folder again: the files the index knows unchanged are ready at once (Listed
    // comes before Refresh returns); the others are summarised off the main thread, each
    // announced by RunReady, then the index is written and Finished comes. A listing still at
    // work is dropped.
    void Refresh();

    // The runs whose summary is ready, the live files' excluded; by name.
    const QHash<QString, TRunEntry>& Entries() const { return FReady; }
    // Every run file of the last listing, by name: those ready, those being read, the live ones.
    const QSet<QString>& Files() const { return FFiles; }
    // Files of this listing still being summarised, and how many there were to summarise.
    int Pending() const { return FPending; }
    int ToRead() const { return FToRead; }
    // Run files summarised from their contents since this index was made.
    int SummariesMade() const { return FSummariesMade; }
    // The last listing found the index file damaged (it is written anew).
    bool IndexDamaged() const { return FIndexDamaged; }
    // Why the index could not be written; empty when it was.
    QString IndexProblem() const { return FIndexProblem; }

signals:
    void Listed();                      // the entries are those of a new listing
    void RunReady(const QString& Name); // a run's summary came in
    void Finished();                    // every run of the listing is ready

private:
    // Runs on the main thread, posted by a worker: delivers the summaries it left in FDone.
    // Called by name, and the summaries cross under FDoneLock, so that the hand-over is one the
    // thread checkers see.
    Q_INVOKABLE void DeliverDone();
    void Deliver(quint64 Generation, const TRunEntry& Entry);
    void Save();

    QString FFolder;
    QSet<QString> FLiveFiles;
    QHash<QString, TRunEntry> FReady;
    QSet<QString> FFiles;
    int FPending = 0;
    int FToRead = 0;
    int FSummariesMade = 0;
    bool FDirty = false; // the index on disk differs from the ready entries
    bool FIndexDamaged = false;
    QString FIndexProblem;
    quint64 FGeneration = 0;
    std::shared_ptr<std::atomic<quint64>> FCurrent; // the generation the workers serve
    std::mutex FDoneLock;
    std::vector<std::pair<quint64, TRunEntry>> FDone; // summaries made, not yet delivered
    QThreadPool FPool;                                // last: waited for before the rest goes
};
