/*
 * Turns a position in the charge cycle into the bytes of the next write, with a fault worked in
 * when one is drawn. FrameSource::next picks the fault, then addFrame steps the cycle, formats the
 * values as text and damages that text. The cycle moves on by one for each frame, damaged or not.
 * The choice and the content of the faults share one random generator, so adding, removing or
 * reordering a draw changes what a given seed produces from there on.
 */
#include "tools/simulate_frames.h"

#include "link/cconsts.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

#include <cmath>

namespace {

// The charger's ADC steps: the inverse of the monitor's voltage and current scales.
constexpr double CountsPerVolt = 307200.0 / 923.0;
constexpr double CountsPerAmpere = 11008.0 / 13.0;

// Rounds to the nearest step: 14.4 V is 4792.72 steps and gives 4793. The result must fit int16_t,
// which ends at about 98 V.
int16_t voltsToCounts(double volts) {
    return int16_t(std::lround(volts * CountsPerVolt));
}
int16_t amperesToCounts(double amperes) {
    return int16_t(std::lround(amperes * CountsPerAmpere));
}

struct FaultEntry {
    unsigned fault;
    const char* name;
};
constexpr FaultEntry faultTable[] = {
    {FaultNoise, "noise"}, {FaultNonHex, "nonhex"}, {FaultShort, "short"},
    {FaultLong, "long"},   {FaultBurst, "burst"},   {FaultUnknown, "unknown"},
};
// One bit for each of the six entries above, 63 in all. A seventh fault needs a wider mask here
// and a longer array in pickFault().
constexpr unsigned AllFaults = (1u << 6) - 1;

// Characters that are neither hex digits nor the frame's start and stop strings.
constexpr char NonHexChars[] = "GHIJKLMNOQRTUVWXYZghijklmnopqrstuvwxyz!#%&*+-./:;<=>?@_ ";

} // namespace

// The masks and the uint16_t casts keep each field at its width: a current of -1 prints as FFFF,
// not FFFFFFFF. The first frame of the cycle comes out as S07000FDC00000122P, 18 characters, which
// with the closing zero fit the buffer of 20.
QByteArray frameText(const FrameValues& v) {
    char text[20];
    std::snprintf(text, sizeof text, "%s%02X%02X%04X%04X%04X%s", FrameStart,
                  unsigned(v.state) & 0xFF, unsigned(v.error) & 0xFF, unsigned(uint16_t(v.voltage)),
                  unsigned(uint16_t(v.current)), unsigned(v.temperature), FrameStop);
    return QByteArray(text);
}

FrameValues ChargeCycle::next() {
    const int step = FStep;
    FStep = (FStep + 1) % Length;
    FrameValues v;
    if (step < PoweredFrames) {
        v = {7, 0, voltsToCounts(12.2), amperesToCounts(0.0), 290};
    } else if (step < PoweredFrames + ChargeFrames) {
        // Constant-voltage style charge: voltage climbs towards 14.4 V, current decays.
        const double t = double(step - PoweredFrames) / (ChargeFrames - 1);
        // Dividing by the value at t = 1 makes rise end at 1, so the last charging frame reaches
        // the 14.4 V that the completed frames hold.
        const double rise = (1 - std::exp(-3 * t)) / (1 - std::exp(-3.0));
        const double volts = 12.2 + 2.2 * rise;
        const double amperes = 0.2 + 4.8 * std::exp(-3 * t);
        v = {6, 0, voltsToCounts(volts), amperesToCounts(amperes),
             uint16_t(290 + std::lround(40 * t))};
    } else if (step < PoweredFrames + ChargeFrames + CompletedFrames) {
        v = {6, 3, voltsToCounts(14.4), amperesToCounts(0.0), 330};
    } else {
        const int k = step - (PoweredFrames + ChargeFrames + CompletedFrames);
        v = {8, 0, voltsToCounts(13.2), amperesToCounts(0.0), uint16_t(328 - 2 * k)};
    }
    return v;
}

// Names add bits to a mask that starts at 0: "none" adds nothing but clears nothing either, so
// "noise,none" is noise. An empty list splits into one empty name and is refused. On failure mask
// keeps the bits of the names before the bad one.
bool parseFaults(const QString& list, unsigned& mask, QString& error) {
    mask = 0;
    for (const QString& raw : list.split(',')) {
        const QString name = raw.trimmed().toLower();
        if (name == "all") {
            mask |= AllFaults;
            continue;
        }
        if (name == "none")
            continue;
        unsigned found = 0;
        for (const FaultEntry& e : faultTable)
            if (name == e.name)
                found = e.fault;
        if (!found) {
            error = QString("unknown fault '%1' (known: noise, nonhex, short, long, burst, "
                            "unknown, all, none)")
                        .arg(raw.trimmed());
            return false;
        }
        mask |= found;
    }
    return true;
}

const char* faultName(unsigned fault) {
    for (const FaultEntry& e : faultTable)
        if (e.fault == fault)
            return e.name;
    return "plain";
}

FrameSource::FrameSource(unsigned faults, uint64_t seed, int cycleStart)
    : FCycle(cycleStart), FFaults(faults), FRng(seed) {}

// About one write in three carries a fault, chosen evenly among those asked for.
unsigned FrameSource::pickFault() {
    if (!FFaults || below(3) != 0)
        return 0;
    unsigned chosen[6];
    int n = 0;
    for (const FaultEntry& e : faultTable)
        if (FFaults & e.fault)
            chosen[n++] = e.fault;
    return chosen[below(n)];
}

Chunk FrameSource::next(uint64_t maxFrames) {
    Chunk chunk;
    const unsigned fault = pickFault();
    if (fault == FaultBurst && maxFrames >= 2) {
        // 2 to 5 frames, cut to what the caller still allows. A burst drawn when only one frame is
        // allowed becomes a plain frame below.
        const uint64_t count = std::min<uint64_t>(2 + below(4), maxFrames);
        for (uint64_t i = 0; i < count; ++i)
            addFrame(chunk, FaultBurst);
    } else {
        addFrame(chunk, fault == FaultBurst ? 0 : fault);
    }
    return chunk;
}

void FrameSource::addFrame(Chunk& chunk, unsigned fault) {
    FrameValues values = FCycle.next();
    if (fault == FaultNoise)
        chunk.bytes += noise();
    QByteArray frame = frameText(values);
    damage(frame, values, fault);
    chunk.bytes += frame;
    chunk.frames << frame;
    chunk.kinds << faultName(fault);
}

// 1 to 16 random bytes, never the start string, so they stay outside frames.
QByteArray FrameSource::noise() {
    QByteArray bytes;
    const uint64_t n = 1 + below(16);
    while (uint64_t(bytes.size()) < n) {
        const char c = char(below(256));
        if (c != FrameStart[0])
            bytes += c;
    }
    return bytes;
}

void FrameSource::damage(QByteArray& frame, FrameValues& values, unsigned fault) {
    QByteArray digits = frame.mid(1, frame.size() - 2);
    switch (fault) {
    case FaultNonHex:
        digits[int(below(digits.size()))] = NonHexChars[below(sizeof NonHexChars - 1)];
        break;
    case FaultShort:
        // Leaves 0 to 15 digits; with 0 the frame is just its start and stop.
        digits.truncate(int(below(16)));
        break;
    case FaultLong: {
        // Half of them stay within the size limit (extra bytes are ignored), half go beyond it.
        const uint64_t extra = below(2) ? 2 * (1 + below(20)) : 84 + below(80);
        for (uint64_t i = 0; i < extra; ++i)
            digits += "0123456789ABCDEF"[below(16)];
        break;
    }
    case FaultUnknown: {
        // 0 changes the state, 1 the error, 2 both. The new codes, 9 to 255 and 4 to 255, still
        // fit two hex digits, so the frame keeps its length.
        const uint64_t which = below(3);
        if (which != 1)
            values.state = int(9 + below(247));
        if (which != 0)
            values.error = int(4 + below(252));
        digits = frameText(values).mid(1, 16);
        break;
    }
    default:
        return;
    }
    frame = FrameStart + digits + FrameStop;
}
