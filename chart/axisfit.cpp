/*
 * Chooses an axis range and step that hold the data with a little room. FitRange orders the
 * limits, widens a span that is too short, picks a step and moves both ends out to multiples of
 * it; a single value goes to FitSingle instead. Input that gives no finite range or usable step
 * falls back to the current range, put in order and never of zero length.
 */
#include "chart/axisfit.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

bool UsableStep(double step) {
    return std::isfinite(step) && step > 0;
}

// value truncated towards zero to a whole multiple of step. A quotient within rounding noise
// of a whole number counts as that number: 1.2 is six steps of 0.2, not five.
double TruncToStep(double value, double step) {
    double q = value / step;
    const double whole = std::nearbyint(q);
    if (std::fabs(q - whole) <= 1e-9 * std::fmax(1.0, std::fabs(q)))
        q = whole;
    return std::trunc(q) * step;
}

double PickStep(double current, double r, const TFitRules& rules) {
    // The current step is kept unless it would cut the range into more than MaxSteps parts. The
    // negated test also replaces a NaN step.
    if (rules.AutoStepping || !(current > 0) || r / current > rules.MaxSteps)
        return ChooseStep(r, rules.MinSteps);
    return current;
}

// No data: the range stays, but always in order and never empty.
TAxisRange KeepRange(TAxisRange r) {
    if (r.Min > r.Max) {
        std::swap(r.Min, r.Max);
    } else if (r.Min == r.Max) {
        const double v = r.Min;
        if (v == 0) {
            r.Min = -1;
            r.Max = 1;
        } else if (v > 0) {
            r.Min = 0;
        } else {
            r.Max = 0;
        }
    }
    return r;
}

TAxisRange FitSingle(const TAxisRange& current, double v, const TFitRules& rules) {
    if (v == 0)
        return {-1, 1, current.StepSize};
    const double end = 1.2 * v;
    const double step = PickStep(current.StepSize, std::fabs(end), rules);
    if (!std::isfinite(end) || !UsableStep(step))
        return KeepRange(current);
    if (v < 0)
        return {end, 0, step};
    // Lowering must not leave the point above the axis (a long kept step, or few MinSteps).
    double top = TruncToStep(end, step);
    // For v = 10 and a kept step of 8, the end 12 truncates to 8, below the point, so the top
    // becomes 16.
    if (top < v)
        top += step;
    return {0, top, step};
}

} // namespace

double ChooseStep(double r, int minSteps) {
    if (!std::isfinite(r) || !(r > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // Lowering a negative logarithm by one makes the truncation round down: 0.05 gives -1.3, then
    // -2.3, so g is 0.01. For r = 30 and minSteps 5, g is 10; that makes 3 steps, so 5 is taken,
    // which makes 6.
    double l = std::log10(r);
    if (l < 0)
        l -= 1;
    const double g = std::pow(10.0, std::trunc(1.001 * l));
    static const double divisors[] = {1, 2, 5, 10, 20, 50, 100};
    for (double d : divisors) {
        if (r / (g / d) >= minSteps)
            return g / d;
    }
    return g / 100;
}

TAxisRange FitRange(const TAxisRange& current, bool hasData, double lo, double hi,
                    const TFitRules& rules) {
    if (!hasData || !std::isfinite(lo) || !std::isfinite(hi))
        return KeepRange(current);
    if (hi < lo)
        std::swap(lo, hi);
    if (rules.MinScaleLength > 0 && hi - lo < rules.MinScaleLength) {
        const double mid = lo / 2 + hi / 2;
        lo = mid - rules.MinScaleLength / 2;
        hi = mid + rules.MinScaleLength / 2;
    }
    if (lo == hi)
        return FitSingle(current, lo, rules);
    const double step = PickStep(current.StepSize, hi - lo, rules);
    if (!UsableStep(step))
        return KeepRange(current);
    // Truncation moves negative values up, so they need a step more: with step 5, -12 goes to -10
    // and then -15. A limit on or almost on a multiple gets a further step, so 10 starts the axis
    // at 5.
    double mn = TruncToStep(lo, step);
    if (lo < 0)
        mn -= step;
    if (lo - mn < 0.01 * step)
        mn -= step;
    double mx = TruncToStep(hi, step) + step;
    if (hi < 0)
        mx -= step;
    if (mx - hi < 0.01 * step)
        mx += step;
    const double range = mx - mn;
    // Data near zero takes zero in: 6 to 27 with step 5 gives 5 to 30, and as 6 is under a quarter
    // of 25 the axis starts at 0.
    if (lo > 0 && lo < range / 4)
        mn = 0;
    else if (hi < 0 && -hi < range / 4)
        mx = 0;
    if (!std::isfinite(mn) || !std::isfinite(mx))
        return KeepRange(current);
    return {mn, mx, step};
}
