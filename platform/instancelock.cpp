#include "platform/instancelock.h"

#include "platform/folder.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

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
    FLock = std::make_unique<QLockFile>(Name);
    // Held for as long as the program runs: never stale by age, only when its program is gone.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0))
        FOtherRunning = FLock->error() == QLockFile::LockFailedError;
}

TInstanceLock::~TInstanceLock() = default;

bool TInstanceLock::Held() const {
    return FLock && FLock->isLocked();
}
