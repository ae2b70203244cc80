// The serial ports offered in the setup dialog.
#pragma once

#include <QStringList>

// The registry key, under HKEY_LOCAL_MACHINE, that lists the serial ports; programs that make
// ports of their own (the simulator) list them there too.
inline constexpr char SerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Replaces List with the names of the serial ports known to the system, sorted ignoring case
// (plain text order: COM10 before COM2). These are the ports listed in the registry under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM and, outside Windows, the platform's own
// serial devices. Raises EComPort "Registry error" (code 23) with the system's error number.
void ListSerialPorts(QStringList& List);
