// Decoding of one frame text into a sample.
#pragma once

#include "link/ctypes.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string_view>

// A frame that cannot be decoded; what() is the message shown to the user.
class ELinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString Message() const { return QString::fromLatin1(what()); }
};

// Unsigned big-endian value of bytes First..Last (two hex digits each) of a frame text.
// Raises ELinkError with "The string lenght less then index" or
// "'$<digits>' is not a valid integer value".
int32_t FrameField(std::string_view Text, int32_t First, int32_t Last);

// The link's clock: monotonic and counting through a suspend of the machine, in days, to the
// microsecond.
double LinkClock();
// One step of the link's clock, in days.
inline constexpr double LinkClockTick = 1.0 / 86400e6;

// Decodes a frame text read at clock reading Now (days). States 7 and 8 set TimeBase to Now.
// Needs the scales (CreateScales). Raises ELinkError.
TChargeSample DecodeFrame(std::string_view Text, double& TimeBase, double Now);
