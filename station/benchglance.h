// Each charger of the bench at a glance, for the Bench window's tiles: name and colour, the
// line's state and health, the last reading in its units, the charge so far and its outcome, and
// how its alarms stand. Plain values from the bench as the last display cycle left it.
#pragma once

#include "station/chargerbench.h"
#include "station/statustext.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TChargerGlance {
    enum TAlarmLook { alNone, alRaised, alAcknowledged };

    int Number = 1;
    QString Name;
    uint32_t Color = 0; // 0x00BBGGRR
    QString State;      // "Open", "No data for 12 s", "Reconnecting since …"
    bool HasSample = false;
    double Voltage = 0, Current = 0, Temperature = 0;
    QString TemperatureUnit;  // "°C" for a calibrated charger; empty: ADC counts
    double ChargeSeconds = 0; // the run's duration so far
    double AmpHours = 0;      // charge in so far
    bool HasRun = false;
    QString Outcome; // of the run, "Running" while it goes on
    QString Health;  // "9.8 frames/s · 2 bad frames in the last minute"
    TAlarmLook Alarm = alNone;
    QString AlarmText; // the active alarms, one a line
};

// Statuses: Bench.LookAtLinks() of the same moment, charger by charger.
std::vector<TChargerGlance> GlanceAt(const TBench& Bench,
                                     const std::vector<TChargerStatus>& Statuses);
