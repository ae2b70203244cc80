/*
 * Turns an axis scale and a wanted step into labelled ticks, and converts between values and
 * pixels. AxisTicks rejects an invalid scale, then hands on to the logarithmic, linear or
 * local-clock generator; the last two first pass the step through TickStep, which bounds the
 * number of ticks. Label text follows one precedence throughout: time of day, h:mm:ss, stored date
 * format, plain number. Nothing here keeps state between calls, so every result depends on the
 * arguments and, for clock labels, on the local time zone.
 */
#include "chart/view/viewaxis.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Enough ticks for any screen; a file with a tiny step must not make millions.
constexpr int MaxTicks = 200;
// Where unshowable values go: far outside every screen, still a finite number.

double Transform(const TAxisScale& Scale, double Value) {
    return Scale.Log ? std::log10(Value) : Value;
}

// Days count from 30 December 1899, so 1.5 is noon on the 31st. The bound is tested before the
// conversion to milliseconds, and anything beyond it gets an empty label. UTC keeps daylight
// saving out of the result.
QString TimeLabel(double Days, const QString& Format) {
    if (!std::isfinite(Days) || std::fabs(Days) > 3e6)
        return QString();
    static const QDateTime Epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    QDateTime at = Epoch.addMSecs(qint64(std::llround(Days * 86400000.0)));
    return at.toString(QtDateTimeFormat(Format.isEmpty() ? QStringLiteral("dd-mmm") : Format));
}

QString NumberLabel(double Value, double Step, const TLabelStyle& Style) {
    // A tick within a billionth of a step from zero is rounding residue; without this it could be
    // labelled as a tiny number with an exponent or a minus sign.
    if (std::fabs(Value) < std::fabs(Step) * 1e-9)
        Value = 0.0;
    if (Style.Hms)
        return HoursMinutesSeconds(Value);
    if (Style.ShowAsTime)
        return TimeLabel(Value, Style.DateTimeFormat);
    const int decimals = LabelDecimals(Value, Step, Style);
    if (decimals < 0)
        return QString::number(Value, 'g', 6);
    return QString::number(Value, 'f', decimals);
}

// Far enough for any run: beyond, no clock is shown.
constexpr double MaxClockSeconds = 1e10;

// An invalid QDateTime is the signal for "no clock here"; callers test for it. The range is
// checked before llround, whose result is unspecified for values it cannot hold.
QDateTime ClockAt(qint64 OriginMs, double Seconds) {
    if (!std::isfinite(Seconds) || std::fabs(Seconds) > MaxClockSeconds)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(OriginMs + qint64(std::llround(Seconds * 1000.0)))
        .toLocalTime();
}

// The ticks of a time-of-day axis: on whole steps of the local clock (midnight for days).
std::vector<TTick> ClockTicks(const TAxisScale& Scale, double Step, const TLabelStyle& Style) {
    double lo = std::min(Scale.Min, Scale.Max);
    double hi = std::max(Scale.Min, Scale.Max);
    Step = TickStep(Scale, Step);
    std::vector<TTick> ticks;
    const QDateTime Origin = ClockAt(Style.OriginMs, 0.0);
    if (!Origin.isValid() || std::fabs(lo) > MaxClockSeconds || std::fabs(hi) > MaxClockSeconds)
        return ticks;
    // Local seconds since the epoch at time 0 of the axis.
    const double Shift = double(Style.OriginMs) / 1000.0 + Origin.offsetFromUtc();
    // Ticks are counted in local clock time and moved back by Shift. If the axis' 0 is 14:03:20
    // and the step 60 s, the first tick from 0 is at value 40, labelled 14:04.
    const double first = std::ceil((lo + Shift) / Step - 1e-9);
    const QLocale C = QLocale::c();
    const bool Days = Step >= 86400.0;
    const QString Time = Step < 60.0 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    // Starts as a null date, which differs from any real one, so the first label carries its date.
    QDate LastDate;
    for (int i = 0; i <= MaxTicks; ++i) {
        const double value = (first + i) * Step - Shift;
        if (value > hi + Step * 1e-9)
            break;
        const QDateTime At = ClockAt(Style.OriginMs, value);
        QString Label;
        if (Days)
            Label = C.toString(At.date(), QStringLiteral("d MMM"));
        else if (At.date() != LastDate)
            Label = C.toString(At, QStringLiteral("d MMM ") + Time);
        else
            Label = C.toString(At.time(), Time);
        LastDate = At.date();
        ticks.push_back({value, Label});
    }
    return ticks;
}

std::vector<TTick> LinearTicks(const TAxisScale& Scale, double Step, const TLabelStyle& Style) {
    if (Style.TimeOfDay)
        return ClockTicks(Scale, Step, Style);
    double lo = std::min(Scale.Min, Scale.Max);
    double hi = std::max(Scale.Min, Scale.Max);
    Step = TickStep(Scale, Step);
    std::vector<TTick> ticks;
    // The small tolerance keeps a tick that lies on the lower end: a quotient of
    // 3.0000000000000004 still begins at 3, not 4.
    double first = std::ceil(lo / Step - 1e-9);
    // Each value is a multiple of Step rather than a running sum, so errors do not build up.
    // TickStep allows at most MaxTicks intervals, hence up to MaxTicks + 1 ticks.
    for (int i = 0; i <= MaxTicks; ++i) {
        double value = (first + i) * Step;
        if (value > hi + Step * 1e-9)
            break;
        ticks.push_back({value, NumberLabel(value, Step, Style)});
    }
    return ticks;
}

// The multiples of each decade that get a tick, by the number of divisions of a cycle.
std::vector<int> CycleMultiples(int Divisions) {
    switch (Divisions) {
    case 0:
    case 1:
        return {};
    case 2:
        return {2, 5};
    case 5:
        return {2, 4, 6, 8};
    case 7:
        return {2, 3, 4, 5, 6, 8};
    default:
        return {2, 3, 4, 5, 6, 7, 8, 9};
    }
}

QString LogLabel(double Value) {
    return QString::number(Value, 'g', 6);
}

// Needs a valid scale, as log10 of the lower end must be finite. From 20 to 3000 with 2 divisions,
// the exponents run from 1 to 4: 100 and 1000 are labelled, while 20, 50, 200, 500 and 2000 are
// bare ticks.
std::vector<TTick> LogTicks(const TAxisScale& Scale, const TLabelStyle& Style) {
    double lo = std::min(Scale.Min, Scale.Max);
    double hi = std::max(Scale.Min, Scale.Max);
    int first = int(std::floor(std::log10(lo)));
    int last = int(std::ceil(std::log10(hi)));
    // Over too many decades the lowest ones lose their ticks.
    if (last - first > MaxTicks)
        first = last - MaxTicks;
    std::vector<int> multiples = CycleMultiples(Style.LogCycleDivisions);
    // A range such as 2 to 8 holds no power of ten, so its minor ticks must carry the labels.
    bool labelMinor = last - first <= 1;
    std::vector<TTick> ticks;
    for (int e = first; e <= last; ++e) {
        double decade = std::pow(10.0, e);
        // The tolerance keeps a decade at either end when pow or the stored limit is off in the
        // last digits.
        if (decade >= lo * (1 - 1e-12) && decade <= hi * (1 + 1e-12))
            ticks.push_back({decade, LogLabel(decade)});
        if (last - first > 50)
            continue;
        for (int m : multiples) {
            double value = m * decade;
            if (value >= lo && value <= hi)
                ticks.push_back({value, labelMinor ? LogLabel(value) : QString()});
        }
    }
    return ticks;
}

} // namespace

bool TAxisScale::Valid() const {
    if (!std::isfinite(Min) || !std::isfinite(Max) || !(Min < Max))
        return false;
    return !Log || Min > 0.0;
}

double TAxisScale::ToPixel(double Value) const {
    return TPixelMap(*this)(Value);
}

// Interpolates in log space on a logarithmic axis: with 1 to 100 over pixels 0 to 200, pixel 100
// gives 10. Pixels outside the axis extrapolate. P0 and P1 must differ.
double TAxisScale::FromPixel(double Pixel) const {
    double lo = Transform(*this, Min);
    double hi = Transform(*this, Max);
    double t = lo + (Pixel - P0) / (P1 - P0) * (hi - lo);
    return Log ? std::pow(10.0, t) : t;
}

std::vector<TTick> AxisTicks(const TAxisScale& Scale, double Step, const TLabelStyle& Style) {
    if (!Scale.Valid())
        return {};
    return Scale.Log ? LogTicks(Scale, Style) : LinearTicks(Scale, Step, Style);
}

double TickStep(const TAxisScale& Scale, double Step) {
    const double Range = std::fabs(Scale.Max - Scale.Min);
    // Written as a negation so that NaN fails too. A range of 1000 with step 1 would make 1000
    // intervals, so the step becomes 100.
    if (!(Step > 0.0) || !std::isfinite(Step) || Range / Step > MaxTicks)
        return Range / 10.0;
    return Step;
}

int LabelDecimals(double Value, double Step, const TLabelStyle& Style) {
    if (Style.Hms || Style.ShowAsTime || Style.TimeOfDay)
        return -1;
    // Very large values and very fine steps read better with an exponent.
    if (!(std::fabs(Value) < 1e9) || !(std::fabs(Step) >= 1e-6))
        return -1;
    return Style.AutoDecimals ? AutoDecimalsFor(Step) : std::clamp(Style.Decimals, 0, 15);
}

bool LabelsDistinct(const TAxisScale& Scale, double Step, const TLabelStyle& Style) {
    // Points into Ticks, which must stay unchanged during the loop. Ticks at 1000000000 and
    // 1000000010 both read "1e+09", so they are not distinct.
    const QString* Last = nullptr;
    const std::vector<TTick> Ticks = AxisTicks(Scale, Step, Style);
    for (const TTick& Tick : Ticks) {
        if (Tick.Label.isEmpty())
            continue;
        if (Last && *Last == Tick.Label)
            return false;
        Last = &Tick.Label;
    }
    return true;
}

double TimeStep(double Range, int MinSteps) {
    if (!std::isfinite(Range) || !(Range > 0.0))
        return std::nan("");
    static const double Steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                   600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const double Least = std::max(1, MinSteps);
    double Step = 1;
    // The steps ascend, so the last one that fits is the largest: 3600 s in at least 5 steps gives
    // 600, since 900 would make only 4.
    for (double S : Steps)
        if (Range / S >= Least)
            Step = S;
    const double Days = Range / Least / 86400.0;
    // For 30 days in at least 4 steps, Days is 7.5 and G is 1, which gives a step of 5 days.
    if (Step == 86400.0 && Days >= 2) {
        // Whole days beyond: 1, 2, 5 times a power of ten.
        const double G = std::pow(10.0, std::floor(std::log10(Days)));
        Step = (Days >= 5 * G ? 5 * G : Days >= 2 * G ? 2 * G : G) * 86400.0;
    }
    return Step;
}

QString HoursMinutesSeconds(double Seconds, int Decimals) {
    Decimals = std::clamp(Decimals, 0, 3);
    static const int64_t Units[] = {1, 10, 100, 1000};
    const int64_t Unit = Units[Decimals];
    // Rounded in units of the last decimal, so that 59.96 s with one decimal is a whole minute.
    const double Scaled = std::nearbyint(std::fabs(Seconds) * double(Unit));
    // Tested before the cast to an integer, and negated so that NaN also takes this way out.
    if (!(Scaled <= double(std::numeric_limits<int32_t>::max()) * double(Unit)))
        return QString::number(Seconds, 'g', 6) + QStringLiteral(" s");
    const auto N = int64_t(Scaled);
    const int64_t Whole = N / Unit;
    // The sign depends on the rounded count, so -0.2 s without decimals reads "0:00:00", with no
    // minus.
    QString Text = QStringLiteral("%1%2:%3:%4")
                       .arg(QLatin1String(Seconds < 0 && N > 0 ? "-" : ""))
                       .arg(Whole / 3600)
                       .arg(Whole % 3600 / 60, 2, 10, QLatin1Char('0'))
                       .arg(Whole % 60, 2, 10, QLatin1Char('0'));
    if (Decimals > 0)
        Text +=
            QLatin1Char('.') + QStringLiteral("%1").arg(N % Unit, Decimals, 10, QLatin1Char('0'));
    return Text;
}

QString TimeOfDayText(qint64 OriginMs, double Seconds, int Decimals) {
    Decimals = std::clamp(Decimals, 0, 3);
    // Rounded to the last decimal shown, as HoursMinutesSeconds rounds.
    const double Unit = std::pow(10.0, Decimals);
    // Rounding comes before the date arithmetic so that a carry spreads: 59.96 s with one decimal
    // becomes 60.0 and moves the minute on.
    const QDateTime At = ClockAt(OriginMs, std::nearbyint(Seconds * Unit) / Unit);
    if (!At.isValid())
        return QString();
    QString Text = QLocale::c().toString(At, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (Decimals > 0)
        Text += QLatin1Char('.') +
                QStringLiteral("%1").arg(At.time().msec(), 3, 10, QLatin1Char('0')).left(Decimals);
    return Text;
}

int SecondsDecimalsFor(double Step) {
    if (!(Step > 0.0) || !std::isfinite(Step))
        return 0;
    // A tenth of the step is 10^(log10(Step) - 1) seconds.
    return std::clamp(int(std::ceil(1.0 - std::log10(Step) - 1e-9)), 0, 3);
}

int AutoDecimalsFor(double Step) {
    Step = std::fabs(Step);
    if (!(Step > 0.0) || !std::isfinite(Step))
        return 1;
    // Looks for the first power of ten that makes the step whole: 0.25 becomes 2.5, then 25, so 2
    // decimals.
    for (int d = 0; d < 10; ++d) {
        double scaled = Step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return d;
    }
    return 10;
}

QString QtDateTimeFormat(const QString& Stored) {
    QString out;
    bool afterHour = false;
    for (int i = 0; i < Stored.size();) {
        QChar c = Stored[i].toLower();
        int run = 1;
        while (i + run < Stored.size() && Stored[i + run].toLower() == c)
            ++run;
        QString piece = Stored.mid(i, run);
        // An "m" run means months until an hour has been seen; after that, one or two mean
        // minutes. So "dd-mmm" becomes "dd-MMM", while "hh:mm" keeps its minutes. "n" is always
        // minutes, and unlisted characters pass through as they are.
        if (c == 'm')
            piece = afterHour && run <= 2 ? QString(run, 'm') : QString(std::min(run, 4), 'M');
        else if (c == 'n')
            piece = QString(std::min(run, 2), 'm');
        else if (c == 'h')
            afterHour = true;
        else if (c == 's' || c == 'y' || c == 'd')
            piece = QString(run, c);
        out += piece;
        i += run;
    }
    return out;
}
