// The texts of the main window's status bar, made from plain values so that they are tested
// without a window.
#pragma once

#include <QString>
#include <QTime>

#include <cstdint>

// What the link is doing, as the status bar tells it.
enum TLinkState { lsClosed, lsOpen, lsReconnecting, lsLineLost };

// An open port silent for longer than this is shown as such.
inline constexpr int64_t SilenceShownAfterMs = 5000;

// "/dev/ttyUSB0 · 9600 8N1"; with no port chosen, "No port chosen · 9600 8N1".
QString PortStatusText(const QString& Port, const QString& LineSettings);
// "Closed", "Open", "Reconnecting since 14:02:31" (Since, local time), "Line lost"; an open
// port silent for more than SilenceShownAfterMs: "No data for 12 s".
QString LinkStatusText(TLinkState State, const QTime& Since, int64_t SilentMs);
// Frames over a display cycle of CycleMs: "9.8 frames/s"; no cycle measured yet: empty.
QString FrameRateText(uint64_t Frames, int64_t CycleMs);
// The run being recorded, by its file's name, and its duration: "Recording
// run-20261214-060037.csv · 0:12:34"; empty while no run is recorded.
QString RunStatusText(const QString& FileName, double DurationSeconds);
// The file whose curves the graphs show: "Showing run-20261214-060037.csv"; empty for none.
QString ShownFileText(const QString& FileName);
