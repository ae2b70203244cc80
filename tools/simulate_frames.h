// The frames of the simulated charger: a repeating charge cycle, with faults mixed in on request.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <random>

// Raw fields of one telemetry frame, as the charger's ADC gives them.
struct FrameValues {
    int state = 0;
    int error = 0;
    int16_t voltage = 0;
    int16_t current = 0;
    uint16_t temperature = 0;
};

// "S" + 16 upper-case hex digits (state, error, voltage, current, temperature) + "P".
QByteArray frameText(const FrameValues& v);

// Just powered, charging with rising voltage and falling current, charge completed, sleep; again.
class ChargeCycle {
public:
    static constexpr int PoweredFrames = 2;
    static constexpr int ChargeFrames = 120;
    static constexpr int CompletedFrames = 4;
    static constexpr int SleepFrames = 6;
    static constexpr int Length = PoweredFrames + ChargeFrames + CompletedFrames + SleepFrames;

    // Starting at frame Step (0 to Length - 1) of the cycle.
    explicit ChargeCycle(int Step = 0) : FStep(Step) {}
    FrameValues next();

private:
    int FStep = 0;
};

// Faults the simulator can mix into the stream.
enum Fault : unsigned {
    FaultNoise = 1u << 0,   // junk bytes between frames
    FaultNonHex = 1u << 1,  // a digit that is not hexadecimal
    FaultShort = 1u << 2,   // fewer than 16 digits
    FaultLong = 1u << 3,    // more digits than needed, some beyond the splitter's size limit
    FaultBurst = 1u << 4,   // several frames in one write
    FaultUnknown = 1u << 5, // state or error code the monitor has no name for
};

// "noise,short", "all" or "none" into a mask; false with an error text for unknown names.
bool parseFaults(const QString& list, unsigned& mask, QString& error);
const char* faultName(unsigned fault);

// One write to the line and the frames in it, each tagged with what was done to it.
struct Chunk {
    QByteArray bytes;
    QList<QByteArray> frames;
    QList<const char*> kinds; // "plain" or a fault name, per frame
};

// Produces the byte stream: the cycle's frames, faults drawn from a generator seeded by the user,
// so the same seed gives the same bytes.
class FrameSource {
public:
    // The cycle starts at its frame cycleStart.
    FrameSource(unsigned faults, uint64_t seed, int cycleStart = 0);
    // The next write, holding at most maxFrames frames (at least 1).
    Chunk next(uint64_t maxFrames);

private:
    uint64_t below(uint64_t n) { return FRng() % n; }
    unsigned pickFault();
    void addFrame(Chunk& chunk, unsigned fault);
    QByteArray noise();
    void damage(QByteArray& frame, FrameValues& values, unsigned fault);

    ChargeCycle FCycle;
    unsigned FFaults;
    std::mt19937_64 FRng;
};
