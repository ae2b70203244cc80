// A handle of its own on an open file, so that another thread can push the file's data to the
// disk while the file's owner goes on writing (and may close the file meanwhile).
#pragma once

#include <QFileDevice>
#include <QString>

class TDiskSync {
public:
    explicit TDiskSync(const QFileDevice& File);
    ~TDiskSync();
    TDiskSync(const TDiskSync&) = delete;
    TDiskSync& operator=(const TDiskSync&) = delete;

    // Empty once everything written to the file is on the disk; else the system's reason.
    QString Sync();

private:
#ifdef _WIN32
    void* FHandle = nullptr;
#else
    int FFd = -1;
#endif
};
