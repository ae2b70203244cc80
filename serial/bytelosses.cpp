/*
 * Reads the driver's running overrun counters and turns successive readings into the losses
 * between them.
 */
#include "serial/bytelosses.h"

#include <QSerialPort>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

std::optional<uint64_t> SystemBytesLost(const QSerialPort& Device) {
#ifdef __linux__
    serial_icounter_struct Counts{};
    const int Handle = Device.handle();
    if (Handle < 0 || ::ioctl(Handle, TIOCGICOUNT, &Counts) != 0)
        return std::nullopt;
    return uint64_t(unsigned(Counts.overrun)) + uint64_t(unsigned(Counts.buf_overrun));
#else
    Q_UNUSED(Device);
    return std::nullopt;
#endif
}

uint64_t TBytesLostCount::Add(std::optional<uint64_t> Reading) {
    if (!Reading)
        return 0;
    // Readings of 5, 9, 2 and 4 give 0, 4, 0 and 2. A missing reading leaves FLast alone, so the
    // next one covers its time too.
    const uint64_t Lost = FLast && *Reading >= *FLast ? *Reading - *FLast : 0;
    FLast = Reading;
    return Lost;
}
