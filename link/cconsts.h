// Program constants.
#pragma once

#include "link/ctypes.h"

#include <cstdint>

// Telemetry frames: "S" + hex digits + "P".
inline constexpr char FrameStart[] = "S";
inline constexpr char FrameStop[] = "P";
inline constexpr int FrameSizeLimit = 100;

// The fastest line the port settings allow: 256000 baud, frames of 16 characters.
inline constexpr int FastestFrameRate = 1600; // frames a second

// Depth of the link's frame queue: two seconds of frames at the fastest line.
inline constexpr int FrameQueueDepth = 2 * FastestFrameRate;

// Depth of the link's sample queue: a display cycle of one second at the fastest line, with
// two more of margin.
inline constexpr int SampleQueueDepth = 3 * FastestFrameRate;

// Messages of the link thread shown in one display cycle; the rest of the cycle's are counted in
// one line. A damaged line at the fastest rate gives one a frame: shown each, they would bury the
// log in lines nobody reads and cost the main thread more than the cycle's drawing. The share
// also bounds the queue of messages waiting for the main thread.
inline constexpr int MessagesPerCycle = 200;

// Pause between attempts to open the port again after it was lost or failed to open.
inline constexpr int ReconnectIntervalMs = 1000;

// Digits after the state byte of the reset frame that the link feeds itself.
inline constexpr char ResetFrameTail[] = "00000000000000000000";

// Registry key of the stored serial port settings.
inline constexpr char PortSettingsKey[] = "HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort";

// Output log, indexed by message kind: colours as 0xRRGGBB, and line prefixes.
inline constexpr uint32_t MessageColors[mkError + 1] = {0x000000, 0x0000FF, 0xFF0000};
inline constexpr const char* MessagePrefixes[mkError + 1] = {"[Info] ", "[Warning] ", "[Error] "};

// Values table, indexed by TValueRow. The charger sends its temperature as ADC counts.
inline constexpr const char* ValueNames[ValueRowCount] = {
    "Time, h:mm:ss", "Voltage, V", "Current, A", "Temperature, counts", "State", "Error"};
// The temperature row's name while every charger's counts are calibrated to degrees, and while
// only some are (each value then says its unit).
inline constexpr char CelsiusTemperatureValueName[] = "Temperature, \u00B0C";
inline constexpr char MixedTemperatureValueName[] = "Temperature";
inline constexpr char NoValueText[] = "-";

inline constexpr const char* ChargerStateNames[9] = {"Battery powered",
                                                     "Motor on from battery",
                                                     "Externally powered",
                                                     "Motor on from line",
                                                     "No used",
                                                     "No used",
                                                     "Battery charge",
                                                     "Just powered",
                                                     "Sleep"};

inline constexpr uint8_t ChargerErrorCodes[4] = {0, 1, 2, 3};
inline constexpr const char* ChargerErrorNames[4] = {"No error", "Over voltage error",
                                                     "Timeout error", "Charge completed well"};
