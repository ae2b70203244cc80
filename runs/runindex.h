// The runs of the run-log folder with their summaries. A small index file beside the run files
// keeps each run's summary with the size and modification time it was made from, so that a
// listing reads a run's files only when they are new or have changed since. Summaries are made
// off the main thread and handed back one by one as they are ready.
//
// A run that went on in files of its own (its -2, -3 ..., GroupRunParts) is one run, named by
// its first file; its record in the index keeps the sizes of its files added up and the latest
// of their times. The record keeps the alarms raised in the run too, counted from its files'
// events files (whose sizes and times it keeps as well, as they change after their run file has
// ended: a notice, an acknowledgement), and the first of them for the window to list.
#pragma once

#include "alarms/alarmevents.h"
#include "runsummary/runsummary.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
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
inline constexpr int RunIndexMaxLine = 16384;
// The alarms of a run the index lists, at most, and their text's length (the rest are counted).
inline constexpr int RunAlarmsListed = 20;
inline constexpr int RunAlarmTextMax = 200;

// An alarm of a run as the Runs window lists it.
struct TListedAlarm {
    QDateTime When; // local time; invalid when the row had none
    QString Rule;
    QString Text;
    bool operator==(const TListedAlarm& Other) const {
        return When == Other.When && Rule == Other.Rule && Text == Other.Text;
    }
};

struct TRunEntry {
    QString Name;        // the name in the folder of the run's first file
    QStringList Parts;   // its files in order, Name first; empty for Name alone
    qint64 Size = 0;     // bytes of its files, as they were when summarised
    qint64 Modified = 0; // the latest of their modification times, ms since the epoch
    // Of the first run of its files read one after another, Start from the name; Running when
    // a program writes one of them now (IsBeingWritten).
    TRunSummary Summary;
    QString Error; // why a file could not be read; the summary is empty then
    // Its files' events files, as they were when counted: bytes, the latest time (0 for none).
    qint64 EventsSize = 0;
    qint64 EventsModified = 0;
    // The alarms raised in the run the summary is of (AlarmsRaisedByRun), the first of them.
    int Alarms = 0;
    std::vector<TListedAlarm> ListedAlarms;

    // The run's files: Parts, or Name alone.
    QStringList Files() const { return Parts.isEmpty() ? QStringList{Name} : Parts; }
};

// The run files of Folder with their size and modification time, and those of their events
// files, by name; their summaries empty. An events file is no run file. Nothing when there is no
// such folder.
std::vector<TRunEntry> ListRunFiles(const QString& Folder);
// The runs of Folder: its run files, the parts of one run together (GroupRunParts), by name.
std::vector<TRunEntry> ListRuns(const QString& Folder);

// The files of Folder summarised as one run (its first run), Start from the first one's name,
// with the alarms raised in it from their events files. Size and Modified (and the events files')
// are taken before the files are read, so a change while they are read shows at the next
// listing.
TRunEntry SummarizeRun(const QString& Folder, const QStringList& Files);
// The run file Name of Folder summarised on its own.
TRunEntry SummarizeRunFile(const QString& Folder, const QString& Name);

// The records of an index file, by name. False, with no records, when the file is missing or
// damaged in any way (then it is best rebuilt). Only the records whose name Keep holds are kept
// when Keep is given; Count gets how many the file holds.
bool ReadRunIndex(const QString& FileName, QHash<QString, TRunEntry>& Records,
                  const QSet<QString>* Keep = nullptr, int* Count = nullptr);

// Writes an index of the entries (those with an Error are left out); a figure that is not finite
// (a sum that overflowed) is written empty, and read back as NaN (a "nan" or "inf" in a record
// is damage). The old file is replaced only when every write succeeded; returns why
// not, or an empty string.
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
    // their runs live, so these are neither read nor indexed here. Takes effect at the next
    // Refresh.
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

    // The runs whose summary is ready, the live ones excluded; by name. Those that another
    // program is writing are Running.
    const QHash<QString, TRunEntry>& Entries() const { return FReady; }
    // Every run of the last listing, by name: those ready, those being read, the live ones.
    const QSet<QString>& Files() const { return FFiles; }
    // The name of the run a file of the last listing belongs to; the file's own name for a file
    // not listed.
    QString RunOf(const QString& FileName) const { return FRunOfFile.value(FileName, FileName); }
    // The files of a run of the last listing, in order; the name alone for a run not listed.
    QStringList FilesOf(const QString& Run) const;
    // The alarms of a run being recorded (its files as paths), counted off the main thread;
    // AlarmsCounted comes with them. Ask again when its events files changed.
    void CountAlarms(const QString& Run, const QStringList& Files);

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
    // The alarms of a run CountAlarms asked for.
    void AlarmsCounted(const QString& Run, int Alarms, const std::vector<TListedAlarm>& Listed);

private:
    // Runs on the main thread, posted by a worker: delivers the summaries it left in FDone.
    // Called by name, and the summaries cross under FDoneLock, so that the hand-over is one the
    // thread checkers see.
    Q_INVOKABLE void DeliverDone();
    Q_INVOKABLE void DeliverCounted();
    void Deliver(quint64 Generation, const TRunEntry& Entry);
    // One of the run's files is being recorded.
    bool IsLive(const TRunEntry& Run) const;
    void Save();

    QString FFolder;
    QSet<QString> FLiveFiles;
    QHash<QString, TRunEntry> FReady;
    QSet<QString> FFiles;
    QHash<QString, QString> FRunOfFile;    // the run of each file of a run of several
    QHash<QString, QStringList> FRunFiles; // the files of each run of several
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
    std::vector<TRunEntry> FCounted;                  // alarms counted, not yet delivered
    QThreadPool FPool;                                // waited for before the rest goes
    QThreadPool FCountPool; // the live runs' alarms, never dropped by a listing; last
};
