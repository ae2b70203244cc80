// What a charger's temperature reading means: the charger sends raw ADC counts, and only its
// calibration turns them into degrees Celsius. Without one the counts are all there is, and they
// are shown as counts, never as degrees.
//
// NTC thermistor: the thermistor goes from the ADC input to ground, the series resistor from the
// reference to the input, so
//     counts = FullScale x R_ntc / (R_ntc + R_series),
// and R_ntc = R_series x counts / (FullScale - counts). The temperature follows from the beta
// equation 1/T = 1/T25 + ln(R_ntc / R25) / Beta, T in kelvin, T25 = 298.15 K. A warmer
// thermistor has less resistance: the counts fall as the temperature rises.
//
// Stored as a short text:
//     none
//     linear gain=0.125 offset=-40                       (degrees = gain x counts + offset)
//     ntc beta=3950 r25=10000 series=10000 fullscale=1023
#pragma once

#include <QString>

enum class TCalibrationKind { None, Linear, Ntc };

struct TTemperatureCalibration {
    TCalibrationKind Kind = TCalibrationKind::None;
    // Linear.
    double Gain = 1;   // degrees per count
    double Offset = 0; // degrees at 0 counts
    // NTC thermistor.
    double Beta = 3950;       // kelvin
    double NominalOhms = 1e4; // the thermistor's resistance at 25 degrees
    double SeriesOhms = 1e4;  // the resistor from the reference to the input
    double FullScale = 1023;  // the counts of the reference itself

    bool Calibrated() const { return Kind != TCalibrationKind::None; }
    // Degrees Celsius of a reading; NaN when it gives no temperature: no calibration, a count
    // that is not finite, and for a thermistor 0 (shorted), full scale or beyond (open).
    double Celsius(double Reading) const;
    // The reading that gives Degrees; NaN when there is none (no calibration, below 0 K).
    double Counts(double Degrees) const;
    // The temperature rises with the counts (a thermistor's falls).
    bool Rising() const;
    // The highest and the lowest temperature of readings between CountsMin and CountsMax.
    double HighestCelsius(double CountsMin, double CountsMax) const;
    double LowestCelsius(double CountsMin, double CountsMax) const;

    // Why the numbers give no calibration; empty when they do (always for none).
    QString Problem() const;
    // The stored form; numbers read back to the same doubles.
    QString Text() const;
    // Reads the stored form; an empty text is none. False with the reason for a text that is no
    // calibration, and then Calibration is left as it was.
    static bool Parse(const QString& Text, TTemperatureCalibration& Calibration, QString& Why);

    bool operator==(const TTemperatureCalibration& Other) const;
    bool operator!=(const TTemperatureCalibration& Other) const { return !(*this == Other); }
};

// "°C" and "counts", the units the program shows temperatures in.
QString CelsiusUnit();
QString CountsUnit();
// A temperature as shown: one decimal ("25.0"); Point is the decimal separator.
QString CelsiusText(double Celsius, QChar Point = QLatin1Char('.'));
