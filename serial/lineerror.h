// The system's error number behind a failure that QSerialPort reports only by a class of its
// own: it keeps no errno, and errno is stale by the time it signals. So the failing kind of call
// is made once more, here, and its errno taken right after it. 0: nothing fails now.
#pragma once

#include <QString>

// Opening Path as QSerialPort does (for reading and writing, without waiting), then reading its
// line settings.
int DeviceOpenErrno(const QString& Path);

// On the open line Handle: reading one byte (when Read), then reading the line settings. A lost
// pseudo-terminal fails the read, a vanished adapter the settings.
int LineErrno(qintptr Handle, bool Read);
