// Bytes a line lost before anyone could read them: the device's receive buffer or the system's
// buffer of the line overran. Only where the driver counts them (on Linux its TIOCGICOUNT
// counters); a pseudo-terminal and Windows keep no such count.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QSerialPort;

// The bytes the driver of the open line Device has counted lost so far (its overrun and buffer
// overrun counters); nothing where it keeps no such count.
std::optional<uint64_t> SystemBytesLost(const QSerialPort& Device);

// Where a port reads its line's count of lost bytes; a test puts a source of its own in place.
using TBytesLostSource = std::function<std::optional<uint64_t>(const QSerialPort& Device)>;

// The bytes lost on one open line, from the readings of its driver's count: the first reading is
// where counting starts, and a count that went back (the driver started it again) starts it anew.
class TBytesLostCount {
public:
    // The bytes lost since the reading before; 0 for the first, and for no reading.
    uint64_t Add(std::optional<uint64_t> Reading);

private:
    std::optional<uint64_t> FLast;
};
