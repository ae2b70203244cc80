// Whether another Charge Monitor runs on the same settings. Each program holds a lock while it
// runs, beside its settings file (with the system's registry: in the user's temporary folder),
// so two programs that share their settings, and with them the ports and the run-log folder,
// find each other, and two with settings files of their own do not. The lock of a program that
// ended without releasing it (a crash, a power cut) is taken over by the next, and so is one
// that tells of no owner at all (empty, garbled). A name that is no regular file is left alone:
// that program runs without the lock.
#pragma once

#include <QString>

#include <memory>

class TLockFile;

class TInstanceLock {
public:
    // Takes the lock FileName (InstanceLockFile() when empty) unless another program holds it.
    explicit TInstanceLock(const QString& FileName = QString());
    ~TInstanceLock(); // releases it
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Another program held the lock when this one tried to take it.
    bool OtherRunning() const { return FOtherRunning; }
    // This program holds it (not when another does, nor when it could not be made at all).
    bool Held() const;
    // Why the lock was not taken though no other program holds it: its name is no regular file
    // (the text for the Output log). Empty otherwise.
    QString Refused() const { return FRefused; }

private:
    std::unique_ptr<TLockFile> FLock;
    bool FOtherRunning = false;
    QString FRefused;
};

// The lock beside the settings file: "<settings file>.running".
QString InstanceLockFile();
