// The serial ports offered in the setup dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The registry key, under HKEY_LOCAL_MACHINE, that lists the serial ports; programs that make
// ports of their own (the simulator) list them there too.
inline constexpr char SerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Replaces List with the names of the serial ports known to the system, sorted ignoring case
// (plain text order: COM10 before COM2). These are the ports listed in the registry under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM and, outside Windows, the platform's own
// serial devices. Raises EComPort "Registry error" (code 23) with the system's error number.
void ListSerialPorts(QStringList& List);

// Where the system keeps a name for each USB serial adapter that stays the same across sockets
// and reboots (its maker, model and serial number in the name).
inline constexpr char StablePortFolder[] = "/dev/serial/by-id";

// A port as the setup dialog offers it: the name to store (the stable one where the system has
// one), the device it is now, and what the adapter says of itself.
struct TPortEntry {
    QString Name;    // stored when chosen
    QString Device;  // the device it leads to now
    QString Details; // description, maker and serial number, as far as known
};

// The stable name of Device: the link in Folder that leads to it; empty when none does.
QString StablePortName(const QString& Device, const QString& Folder = QString(StablePortFolder));

// Whether two port names lead to the same device (a stable name and its device, a link and its
// target); names that lead nowhere are the same when they are equal.
bool SamePort(const QString& A, const QString& B);

// The ports of ListSerialPorts with their stable names (from Folder) and what each adapter
// says of itself. Raises as ListSerialPorts does.
std::vector<TPortEntry> ListPortEntries(const QString& Folder = QString(StablePortFolder));
