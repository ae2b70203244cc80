// Axis scales and tick marks of the chart's drawing.
#pragma once

#include <QString>

#include <vector>

// Maps the values of one axis to device pixels: Min lands on P0 and Max on P1.
struct TAxisScale {
    double Min = 0.0;
    double Max = 1.0;
    bool Log = false;
    double P0 = 0.0;
    double P1 = 1.0;

    // Minimum below maximum, both finite, and above zero on a logarithmic axis.
    bool Valid() const;
    // The pixel position of a value; values a logarithmic axis cannot show map far beyond P0.
    double ToPixel(double Value) const;
    // The value at a pixel position.
    double FromPixel(double Pixel) const;
};

struct TTick {
    double Value = 0.0;
    QString Label; // empty: a tick without label
};

// What the labels of an axis look like.
struct TLabelStyle {
    int Decimals = 1;
    bool AutoDecimals = true;
    bool ShowAsTime = false;
    QString DateTimeFormat; // in the stored notation, e.g. "dd-mmm" or "hh:nn:ss"
    int LogCycleDivisions = 2;
};

// The ticks of a valid scale with the given step, at most a few hundred of them.
std::vector<TTick> AxisTicks(const TAxisScale& Scale, double Step, const TLabelStyle& Style);

// Whether the labels of those ticks read as different texts, each from the labelled tick before
// it; the zoom goes no closer than that.
bool LabelsDistinct(const TAxisScale& Scale, double Step, const TLabelStyle& Style);

// Decimals that show every multiple of Step exactly (at most 10).
int AutoDecimalsFor(double Step);

// A stored date-time format ("dd-mmm", "hh:nn") in Qt's notation.
QString QtDateTimeFormat(const QString& Stored);
