/*
 * Tries the lock once, in the constructor, and keeps the outcome for the accessors. The TLockFile
 * member then holds a taken lock until this object is destroyed.
 */
#include "platform/instancelock.h"

#include "platform/folder.h"
#include "platform/lockfile.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

QString InstanceLockFile() {
#ifdef _WIN32
    return QDir::temp().filePath(QStringLiteral("charge-monitor.running"));
#else
    return RegistryFile() + QStringLiteral(".running");
#endif
}

TInstanceLock::TInstanceLock(const QString& FileName) {
    const QString Name = FileName.isEmpty() ? InstanceLockFile() : FileName;
    QString Reason;
    MakeFolder(QFileInfo(Name).absolutePath(), Reason); // on a first start: not made yet
    FLock = std::make_unique<TLockFile>(Name);
    switch (FLock->TryLock()) {
    case TLockFile::TResult::Held:
        FOtherRunning = true;
        break;
    case TLockFile::TResult::NotRegular:
        FRefused = NotRegularLockText(Name, FLock->ErrorText()) +
                   QStringLiteral(" This program runs without it: another Charge Monitor on the "
                                  "same settings goes unnoticed.");
        break;
    // Failed sets neither FOtherRunning nor FRefused, so only Held() tells it from Taken.
    case TLockFile::TResult::Taken:
    case TLockFile::TResult::Failed:
        break;
    }
}

// Defined here because unique_ptr needs the complete TLockFile to delete it; that deletion
// unlocks.
TInstanceLock::~TInstanceLock() = default;

bool TInstanceLock::Held() const {
    return FLock && FLock->IsLocked();
}
