// The texts of the main window's status bar, made from plain values so that they are tested
// without a window, and the frame rate averaged over a window of the link's clock.
#pragma once

#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>
#include <vector>

// What the link is doing, as the status bar tells it. lsOpenFailed: the last command opened the
// port, yet it is closed (an open refused for good); with one charger it reads as closed.
enum TLinkState { lsClosed, lsOpen, lsReconnecting, lsLineLost, lsOpenFailed };

// An open port silent for longer than this is shown as such.
inline constexpr int64_t SilenceShownAfterMs = 5000;
// The frame rate is the frames of this much of the link's clock.
inline constexpr int64_t FrameRateWindowMs = 10000;

// "/dev/ttyUSB0 · 9600 8N1"; with no port chosen, "No port chosen · 9600 8N1".
QString PortStatusText(const QString& Port, const QString& LineSettings);
// "Closed", "Open", "Reconnecting since 14:02:31" (Since, local time), "Line lost", "Open
// failed"; an open port silent for more than SilenceShownAfterMs: "No data for 12 s".
QString LinkStatusText(TLinkState State, const QTime& Since, int64_t SilentMs);
// Frames over SpanMs: "9.8 frames/s"; no time measured yet: empty.
QString FrameRateText(double Frames, int64_t SpanMs);
// Bytes the line's driver lost since the port was opened: "37 bytes lost", "1 byte lost"; none:
// empty.
QString BytesLostText(uint64_t Bytes);
// The rate field: the rate, then the bytes lost when there are any, "9.8 frames/s · 37 bytes
// lost".
QString LineRateText(const QString& Rate, uint64_t BytesLost);
// The run being recorded, by its file's name, and its duration: "Recording
// run-20261214-060037.csv · 0:12:34"; empty while no run is recorded.
QString RunStatusText(const QString& FileName, double DurationSeconds);
// The file whose curves the graphs show: "Showing run-20261214-060037.csv"; empty for none.
QString ShownFileText(const QString& FileName);

// Frames a second over the last WindowMs of a steady clock, fed once a display cycle. Each
// cycle's frames are taken as spread over the cycle, so a cycle reaching back past the window
// counts only its part within it; before WindowMs have passed since the start, the rate is over
// the time there was.
class TFrameRate {
public:
    explicit TFrameRate(int64_t WindowMs = FrameRateWindowMs) : FWindowMs(WindowMs) {}
    // The frames received since the last call, at NowMs. The first call (or one whose clock went
    // back) starts the count: its frames count from NowMs on. A clock that has not moved adds
    // the frames to the last cycle.
    void Add(uint64_t Frames, int64_t NowMs);
    // Forgets every cycle and starts the count at NowMs, as a first call would.
    void Restart(uint64_t Frames, int64_t NowMs);
    // The frames within the window, and the time it spans so far (0: no rate yet).
    double Frames() const;
    int64_t SpanMs() const;
    // "0.5 frames/s"; empty before the clock moved.
    QString Text() const { return FrameRateText(Frames(), SpanMs()); }

private:
    struct TCycle {
        int64_t StartMs;
        int64_t EndMs;
        uint64_t Frames;
    };
    int64_t WindowStart() const;

    int64_t FWindowMs;
    std::deque<TCycle> FCycles; // oldest first; those wholly before the window are dropped
    bool FStarted = false;
    int64_t FOriginMs = 0; // where the count started
    int64_t FNowMs = 0;    // of the last call
};

// One charger's line as the status bar tells it.
struct TChargerStatus {
    QString Name;
    QString Port; // PortStatusText
    TLinkState State = lsClosed;
    QTime Since; // reconnecting began
    int64_t SilentMs = 0;
    QString Rate; // FrameRateText
    uint64_t BytesLost = 0;
    uint64_t BadLastMinute = 0; // frames that could not be decoded, over the last minute
};

// How badly a charger needs a look, for the worst of a bench: 0 a port closed by the user (no
// fault: a charger left out overnight is no alarm), 1 open, 2 open but silent (no data), 3 the
// line away (lost, reconnecting, or an open refused).
int LinkBadness(TLinkState State, int64_t SilentMs);
inline constexpr int LinkFaultBadness = 2; // and worse
// "Rack B: No data for 12 s".
QString ChargerStateText(const TChargerStatus& Charger);
// Every charger's state: "Charger 1: Open · Rack B: No data for 12 s · Charger 3: Closed".
QString BenchStatesText(const std::vector<TChargerStatus>& Chargers);
// For a bar too narrow for every state: the worst charger's (the first of equals) and how many
// others are at fault, "Rack B: Line lost (+1 more)"; with none at fault, how many are open,
// "2 of 3 chargers open".
QString WorstStateText(const std::vector<TChargerStatus>& Chargers);
// A line a charger: "Rack B: /dev/ttyUSB1 · 9600 8N1 · No data for 12 s · 0.0 frames/s", and
// " · 37 bytes lost" after it when its line lost some.
QString BenchDetailsText(const std::vector<TChargerStatus>& Chargers);
