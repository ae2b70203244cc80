// A lock file that marks something as in use by a running program: the instance lock beside the
// settings, the mark beside a run file being written. It is written as QLockFile writes its own
// (the owner's process id, program, host, machine and boot, a line each), so programs that use
// QLockFile judge these locks as this one does theirs. Unlike QLockFile it never waits on the name
// nor reads more than MaxLockBytes of it: a name that is no regular file is refused, and an
// empty, unreadable or garbled lock (what a power cut right after its creation leaves), or one
// whose owner is gone, is taken over.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

// What a lock file says of its owner.
enum class TLockState {
    Missing,    // no lock of that name
    Live,       // its owner runs (or runs on another machine, which cannot be told)
    Stale,      // empty, unreadable, garbled or its owner gone: the next program takes it over
    NotRegular, // a folder, FIFO, device, socket or symbolic link: never read nor taken over
};

// The most of a lock file that is ever read.
inline constexpr int MaxLockBytes = 4096;

// Judges FileName without taking it, never waiting on it. For NotRegular, Kind names what is
// there ("a FIFO", "a symbolic link", ...).
TLockState JudgeLock(const QString& FileName, QString* Kind = nullptr);

// "Not taking the lock "<path>": it is a FIFO, not a regular file."
QString NotRegularLockText(const QString& FileName, const QString& Kind);

class TLockFile {
public:
    enum class TResult {
        Taken,      // this program holds it now
        Held,       // a program that runs holds it
        NotRegular, // the name is no regular file: left alone
        Failed,     // it could not be made (ErrorText says why)
    };

    explicit TLockFile(const QString& FileName);
    ~TLockFile(); // unlocks
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // Takes the lock, taking it over when it is stale. Never waits more than a few milliseconds,
    // while another program takes the same stale lock over.
    TResult TryLock();
    // Removes the lock, if it is still this program's.
    void Unlock();
    bool IsLocked() const { return FHandle >= 0; }
    // Why the last TryLock did not take it: the kind of file for NotRegular, the system's text
    // for Failed.
    QString ErrorText() const { return FError; }
    QString FileName() const { return FFileName; }

private:
    QString FFileName;
    QString FError;
    int FHandle = -1;                   // the lock, open while it is held
    std::unique_ptr<QLockFile> FQtLock; // where the system has no flock: QLockFile holds it
};
