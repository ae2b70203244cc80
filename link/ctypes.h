// Types shared between the link thread, the display cycle and the windows.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <type_traits>

// One decoded frame. Crosses the sample queue as a raw copy, so it stays trivially copyable.
struct TChargeSample {
    double Time;        // seconds since the link's time base; exactly 0 on a restart
    double Voltage;     // volts
    double Temperature; // ADC counts
    double Current;     // amperes
    int32_t State;
    int32_t Error;
};
static_assert(std::is_trivially_copyable_v<TChargeSample>);

// Message kinds of TMessageEvent.
enum : uint8_t { mkInfo = 0, mkWarning = 1, mkError = 2 };

// Receiver of the link's status and error texts; always called on the main thread.
using TMessageEvent = std::function<void(uint8_t Kind, const QString& Text)>;
