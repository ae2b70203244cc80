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
    // What the link knows beside the frame; left 0 by samples made elsewhere (files, tests).
    // Reset restarts the display's time axis but not the charge: Time + ResetShift is the
    // charge's own clock, what a run records.
    double ResetShift = 0;
    uint32_t Opening = 0; // which opening of the port the frame came through (the link counts)
    bool MadeUp = false;  // the link's own reset frame: no charger sent it
};

// The charge's own clock at the sample: its time but for the restarts Reset made.
inline double ChargeTime(const TChargeSample& Sample) {
    return Sample.Time + Sample.ResetShift;
}
static_assert(std::is_trivially_copyable_v<TChargeSample>);

// Rows of the Values table, top to bottom; the sample CSV has its columns in this order too.
enum TValueRow : uint8_t { vrTime, vrVoltage, vrCurrent, vrTemperature, vrState, vrError };
inline constexpr int ValueRowCount = vrError + 1;

// What row Row shows of the sample; State and Error are whole numbers.
inline double SampleValue(const TChargeSample& Sample, TValueRow Row) {
    switch (Row) {
    case vrTime:
        return Sample.Time;
    case vrVoltage:
        return Sample.Voltage;
    case vrCurrent:
        return Sample.Current;
    case vrTemperature:
        return Sample.Temperature;
    case vrState:
        return Sample.State;
    case vrError:
        return Sample.Error;
    }
    return 0;
}

// Message kinds of TMessageEvent.
enum TMessageKind : uint8_t { mkInfo = 0, mkWarning = 1, mkError = 2 };

// The kind a message is shown as: a number beyond the known kinds shows as an error.
inline TMessageKind ShownMessageKind(uint8_t Kind) {
    return Kind < mkError ? TMessageKind(Kind) : mkError;
}

// Receiver of the link's status and error texts; always called on the main thread.
using TMessageEvent = std::function<void(uint8_t Kind, const QString& Text)>;
