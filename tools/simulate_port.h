// Making the simulator's device visible under a stable name, as a serial port.
#pragma once

#include <QString>

// A symbolic link PATH -> device, listed among the serial ports while it exists.
// Removed (link and listing) on destruction, unless PATH has meanwhile been replaced.
class PortAlias {
public:
    PortAlias() = default;
    PortAlias(const PortAlias&) = delete;
    PortAlias& operator=(const PortAlias&) = delete;
    ~PortAlias();

    // Replaces an existing symbolic link at PATH (one left by a killed run), but nothing else.
    bool create(const QString& path, const QString& device, QString& error);

private:
    QString FPath;
    QString FDevice;
    bool FListed = false;
};
