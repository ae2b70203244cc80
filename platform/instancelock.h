// Whether another Charge Monitor runs on the same settings. Each program holds a lock while it
// runs, beside its settings file (with the system's registry: in the user's temporary folder),
// so two programs that share their settings, and with them the ports and the run-log folder,
// find each other, and two with settings files of their own do not. The lock of a program that
// ended without releasing it (a crash, a power cut) is taken over by the next.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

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

private:
    std::unique_ptr<QLockFile> FLock;
    bool FOtherRunning = false;
};

// The lock beside the settings file: "<settings file>.running".
QString InstanceLockFile();
