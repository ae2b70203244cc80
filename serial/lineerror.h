// The system's error number behind a failure that QSerialPort reports only by a class of its
// own: it keeps no number, and errno (GetLastError on Windows) is stale by the time it signals.
// So the failing kind of call is made once more, here, and its number taken right after it.
// The numbers are errno values here and Windows error codes on Windows.
#pragma once

#include <QSerialPort>
#include <QString>

// Why opening Path failed: it is opened again as QSerialPort opens it (for reading and writing,
// without waiting), then its line settings are read. When that works now, QSerialPort's own lock
// on the device (another program has the port) is what failed with PermissionError.
int OpenError(const QString& Path, QSerialPort::SerialPortError Error);

// Locks the device of the open Device for as long as it stays open. QSerialPort's own lock goes by
// the port's name, so another name of the same device (a link such as /dev/serial/by-id/...)
// would open it a second time, from this program or another; this lock is the device's own.
// The number of a busy port when another open port holds the device, else 0 (also where the
// system keeps no such locks, and on Windows, where a port opens for one handle only).
int LockOpenDevice(const QSerialPort* Device);

// Why a call on the open line of Device failed: reading one byte (when Read, and not on
// Windows, where it would take a byte from the reader), then reading the line settings. A lost
// pseudo-terminal fails the read, a vanished adapter the settings. When both work now, or there
// is no device, the number Error stands for.
int LineError(const QSerialPort* Device, QSerialPort::SerialPortError Error, bool Read);

// The number that an error class stands for, where no call can be made again to learn the
// system's own; -1 for the classes that stand for no system error.
int SystemErrorOf(QSerialPort::SerialPortError Error);

// Whether a failure of this number can pass by itself, so that trying again later may succeed:
// the device absent or gone (unplugged, not yet back), busy (another program has it) or failing
// for a moment. Not so: permission denied (joining the group takes a new login), a name that is
// no serial line, settings the line refuses, no number at all.
bool ErrorCanPass(int SystemError);
