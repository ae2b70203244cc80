// Axis scales and tick marks of the chart's drawing.
#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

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

// TAxisScale::ToPixel for many values of one scale: the same arithmetic, with the ends of the
// scale worked out once (ToPixel itself goes through it).
class TPixelMap {
public:
    explicit TPixelMap(const TAxisScale& Scale)
        : FLog(Scale.Log), FP0(Scale.P0), FLo(Of(Scale.Min)), FHi(Of(Scale.Max)), FSpan(FHi - FLo),
          FRun(Scale.P1 - Scale.P0), FBelow(Scale.P0 < Scale.P1 ? -FFar : FFar) {}
    double operator()(double Value) const {
        if (FLog && !(Value > 0.0))
            return FBelow;
        const double p = FP0 + (Of(Value) - FLo) / FSpan * FRun;
        if (std::isnan(p))
            return p;
        return std::clamp(p, -FFar, FFar);
    }

private:
    static constexpr double FFar = 1e9; // where values a logarithmic axis cannot show land
    double Of(double Value) const { return FLog ? std::log10(Value) : Value; }
    bool FLog;
    double FP0, FLo, FHi, FSpan, FRun, FBelow;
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
    bool Hms = false; // seconds written as h:mm:ss (HoursMinutesSeconds), before ShowAsTime
    // Seconds from OriginMs (ms since the epoch) written as the local time of day, before Hms:
    // ticks on the clock's whole steps, "hh:mm" ("hh:mm:ss" in steps under a minute), the date
    // before the time at the first label and where the day changes, the date alone in steps of
    // days (ClockTicks).
    bool TimeOfDay = false;
    qint64 OriginMs = 0;
};

// The ticks of a valid scale with the given step, at most a few hundred of them.
std::vector<TTick> AxisTicks(const TAxisScale& Scale, double Step, const TLabelStyle& Style);

// The step the ticks of a linear scale go by when asked for Step: Step itself, or a tenth of the
// range where Step is no positive finite number or would make too many ticks.
double TickStep(const TAxisScale& Scale, double Step);

// The decimals of the label of Value on a linear axis whose ticks go by Step; -1 where the label
// is not a number in fixed notation (h:mm:ss, a date, a number with an exponent).
int LabelDecimals(double Value, double Step, const TLabelStyle& Style);

// Whether the labels of those ticks read as different texts, each from the labelled tick before
// it; the zoom goes no closer than that.
bool LabelsDistinct(const TAxisScale& Scale, double Step, const TLabelStyle& Style);

// The local date and time at Seconds after OriginMs (ms since the epoch), to Decimals (0 to 3)
// decimals of the seconds: "2027-01-05 14:03:27.5"; empty where it is no time.
QString TimeOfDayText(qint64 OriginMs, double Seconds, int Decimals = 0);

// The step of a time axis labelled h:mm:ss over a range of Range seconds: the largest of 1, 2, 5,
// 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12, 24 h, then 2, 5, 10, 20, 50... days,
// that cuts the range into at least MinSteps steps (1 s when none does). NaN when Range is not
// a positive finite number.
double TimeStep(double Range, int MinSteps);

// A time in seconds as hours:minutes:seconds ("0:02:03", "27:46:40"), with Decimals (0 to 3)
// decimals of the seconds ("0:02:03.45"), rounded to the last of them (an exact half to the even
// one), negative ones with a sign. A time beyond that (NaN, infinite, or more seconds than 32 bits
// count) is written in seconds, "1e+300 s".
QString HoursMinutesSeconds(double Seconds, int Decimals = 0);

// The decimals of seconds that resolve a tenth of a time axis' step: none from a 10 s step up,
// at most 3 (the link's clock counts milliseconds).
int SecondsDecimalsFor(double Step);

// Decimals that show every multiple of Step exactly (at most 10).
int AutoDecimalsFor(double Step);

// A stored date-time format ("dd-mmm", "hh:nn") in Qt's notation.
QString QtDateTimeFormat(const QString& Stored);
