#include "chart/dataseries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t F = TDataSeries::FirstBlockSize;
constexpr std::size_t B = TDataSeries::BlockSize;

// Entries of a level per entry of the level above it (level -1: the points).
constexpr std::size_t Fan(int Level) {
    return Level < 0 ? F : B;
}

constexpr double LongestJoinedStep = 2; // a step this long or shorter is never a gap
constexpr double GapSteps = 3;          // a gap is longer than this many typical steps
double KeyStart(std::uint32_t Key) {
    const std::uint64_t Bits = std::uint64_t(Key) << TDataSeries::KeyShift;
    double Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return Value;
}

// A step forward that the histogram keys as it is (the end buckets clamp the others).
bool Keyed(double step) {
    return step >= TDataSeries::LowestKeyedStep && step <= TDataSeries::HighestKeyedStep;
}

// NaN compares false both ways, so it never enters a minimum or maximum.
void Take(double& mn, double& mx, double lo, double hi) {
    if (lo < mn)
        mn = lo;
    if (hi > mx)
        mx = hi;
}

// The smaller and the larger of a kept extreme and a value, a NaN value leaving it as it was:
// the comparisons of Take, without a branch.
double Low(double kept, double v) {
    return v < kept ? v : kept;
}
double High(double kept, double v) {
    return v > kept ? v : kept;
}

// The extremes of the y of the points [p, last) taken into mn and mx. Four runs are taken apart,
// so that each point waits on the one four before it, not on the one before: the same extremes,
// but for which zero of -0 and +0 is kept, which the users of a summary leave open.
void TakeYs(const TPoint* p, const TPoint* last, double& mn, double& mx) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    double lo0 = mn, lo1 = Inf, lo2 = Inf, lo3 = Inf, hi0 = mx, hi1 = -Inf, hi2 = -Inf, hi3 = -Inf;
    for (; last - p >= 4; p += 4) {
        lo0 = Low(lo0, p[0].y);
        hi0 = High(hi0, p[0].y);
        lo1 = Low(lo1, p[1].y);
        hi1 = High(hi1, p[1].y);
        lo2 = Low(lo2, p[2].y);
        hi2 = High(hi2, p[2].y);
        lo3 = Low(lo3, p[3].y);
        hi3 = High(hi3, p[3].y);
    }
    for (; p != last; ++p) {
        lo0 = Low(lo0, p->y);
        hi0 = High(hi0, p->y);
    }
    mn = Low(Low(Low(lo0, lo1), lo2), lo3);
    mx = High(High(High(hi0, hi1), hi2), hi3);
}

// Two doubles, as the compiler's vectors (GCC's and Clang's) hold them on any processor.
using TPair = double __attribute__((vector_size(16)));

TPair PairAt(const TPoint* p) {
    TPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The extremes of the y of a whole block of the index at first, as TakeYs takes them, and of
// the steps into its points as StepInto keeps them (0 for one that does not move forward; start:
// a series' first block, whose first step is 0): two points at a time.
void TakeBlock(const TPoint* first, bool start, double& mn, double& mx, double& stepMin,
               double& stepMax) {
    static_assert(F % 2 == 0, "a block is taken in pairs");
    TPair lo = {mn, mn}, hi = {mx, mx}, stepLo = {stepMin, stepMin}, stepHi = {stepMax, stepMax};
    const TPair zero = {0.0, 0.0};
    const double prevX = start ? first->x : first[-1].x;
    TPair xs = {prevX, prevX};
    for (const TPoint* p = first; p != first + F; p += 2) {
        const TPair a = PairAt(p), b = PairAt(p + 1);
        const TPair ys = __builtin_shufflevector(a, b, 1, 3);
        const TPair before = __builtin_shufflevector(xs, a, 1, 2); // the x before each
        xs = __builtin_shufflevector(a, b, 0, 2);
        TPair steps = xs - before;
        steps = steps > zero ? steps : zero; // as StepInto keeps them (NaN too)
        lo = ys < lo ? ys : lo;
        hi = ys > hi ? ys : hi;
        stepLo = steps < stepLo ? steps : stepLo;
        stepHi = steps > stepHi ? steps : stepHi;
    }
    mn = Low(lo[0], lo[1]);
    mx = High(hi[0], hi[1]);
    stepMin = Low(stepLo[0], stepLo[1]);
    stepMax = High(stepHi[0], stepHi[1]);
}

} // namespace

// The extremes of [begin, end) from an index of levels of blocks: climbs while whole blocks of
// the next level fit inside, scanning the ragged ends on the way (level -1: the points).
template <class TScan>
TDataSeries::TMinMax TDataSeries::ClimbMinMax(std::size_t levels, std::size_t begin,
                                              std::size_t end, const TScan& scan) {
    TDataSeries::TMinMax mm{std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    int level = -1;
    std::size_t lo = begin, hi = end;
    while (std::size_t(level + 1) < levels) {
        const std::size_t fan = Fan(level);
        const std::size_t nlo = (lo + fan - 1) / fan, nhi = hi / fan;
        if (nlo >= nhi)
            break;
        scan(level, lo, nlo * fan, mm);
        scan(level, nhi * fan, hi, mm);
        lo = nlo;
        hi = nhi;
        ++level;
    }
    scan(level, lo, hi, mm);
    return mm;
}

// A huge page's worth at a time: the store makes the pages of the next ones meanwhile (by its
// helper thread), where all at once it would make them before the first point is copied.
void TDataSeries::Append(const TPoint* first, const TPoint* last) {
    constexpr std::ptrdiff_t Step = (std::ptrdiff_t(2) << 20) / std::ptrdiff_t(sizeof(TPoint));
    while (first != last) {
        const std::size_t n = FPoints.size();
        const auto count = std::size_t(std::min(last - first, Step));
        std::memcpy(static_cast<void*>(Room(count)), first, count * sizeof(TPoint));
        AppendWritten(n);
        first += count;
    }
}

void TDataSeries::AppendWritten(std::size_t before) {
    if (FPoints.size() == before)
        return;
    const bool follows = FIndexed >= before - before % F;
    CatchUp(); // the points appended alone before, then the ones written
    if (follows)
        Extend();
}

void TDataSeries::Insert(std::size_t at, TPoint p) {
    CatchUp();
    if (at > 0 && at < FPoints.size())
        CountStep(FPoints[at - 1].x, FPoints[at].x, -1);
    FPoints.insert(at, p);
    CountStepsAround(at, 1);
    FCounted = FPoints.size();
    Invalidate(at);
}

void TDataSeries::Overwrite(std::size_t at, TPoint p) {
    CatchUp();
    CountStepsAround(at, -1);
    FPoints[at] = p;
    CountStepsAround(at, 1);
    Invalidate(at);
}

void TDataSeries::Erase(std::size_t at) {
    CatchUp();
    CountStepsAround(at, -1);
    FPoints.erase(at);
    if (at > 0 && at < FPoints.size())
        CountStep(FPoints[at - 1].x, FPoints[at].x, 1);
    FCounted = FPoints.size();
    Invalidate(at);
}

void TDataSeries::Clear() {
    FPoints = TPointArray(); // the memory goes back
    RecountSteps();
    Invalidate(0);
}

void TDataSeries::Assign(const std::vector<TPoint>& points) {
    FPoints.assign(points.begin(), points.end());
    RecountSteps();
    Invalidate(0);
    Extend();
}

void TDataSeries::Assign(TPointArray points) {
    FPoints = std::move(points);
    RecountSteps();
    Invalidate(0);
    Extend();
}

// The bucket of key: the one of the last step, or as far from it as the keys are apart (steps of a
// steady pace fill a run of neighbouring keys, each of them held), else found by its key. A new
// one when there is none and make; else the number of buckets.
std::size_t TDataSeries::FindBucket(std::uint32_t key, bool make) const {
    std::size_t guess = FLastBucket;
    if (guess < FStepBuckets.size())
        guess += std::size_t(std::int64_t(key) - std::int64_t(FStepBuckets[guess].Key));
    if (!(guess < FStepBuckets.size() && FStepBuckets[guess].Key == key)) {
        auto it = std::lower_bound(FStepBuckets.begin(), FStepBuckets.end(), key,
                                   [](const TStepBucket& s, std::uint32_t k) { return s.Key < k; });
        if (it == FStepBuckets.end() || it->Key != key) {
            if (!make)
                return FStepBuckets.size();
            it = FStepBuckets.insert(it, TStepBucket{key, 0, 0.0});
        }
        guess = std::size_t(it - FStepBuckets.begin());
    }
    FLastBucket = std::uint32_t(guess);
    return guess;
}

void TDataSeries::CountStep(double a, double b, int count) const {
    const double step = b - a;
    if (!(step > 0))
        return; // a repeated x, or a NaN step: not a step forward
    const double kept = std::clamp(step, LowestKeyedStep, HighestKeyedStep);
    // A step taken out is held (cannot fail while the histogram follows the points).
    const std::size_t at = FindBucket(StepKey(kept), count > 0);
    if (at == FStepBuckets.size())
        return;
    TStepBucket& s = FStepBuckets[at];
    s.Count += count;
    s.Seconds += count * kept;
    FSteps += count;
    if (s.Count <= 0) {
        FSteps -= s.Count;
        FStepBuckets.erase(FStepBuckets.begin() + std::ptrdiff_t(at));
    }
    FThresholdStale = true;
}

// As CountStep on each step in turn, a block of the index at a time.
void TDataSeries::CountSteps(const TPoint* first, const TPoint* last) const {
    for (const TPoint* p = first; last - p >= 2;) {
        const TPoint* const end = last - p > std::ptrdiff_t(F) ? p + F + 1 : last;
        if (!CountSteadySteps(p, end))
            CountMixedSteps(p, end);
        p = end - 1;
    }
}

// The steps into (first, last) when they all fall in one bucket (a steady pace), summed in a
// register in their order; false, nothing counted, when they do not.
bool TDataSeries::CountSteadySteps(const TPoint* first, const TPoint* last) const {
    const double step0 = first[1].x - first[0].x;
    const std::uint32_t key = StepKey(step0);
    if (!Keyed(step0))
        return false;
    for (const TPoint* q = first + 2; q < last; ++q) {
        const double step = q->x - q[-1].x;
        if (StepKey(step) != key || !Keyed(step))
            return false;
    }
    TStepBucket& s = FStepBuckets[FindBucket(key, true)];
    double seconds = s.Seconds;
    for (const TPoint* q = first + 1; q < last; ++q)
        seconds += q->x - q[-1].x;
    s.Seconds = seconds;
    s.Count += last - first - 1;
    FSteps += last - first - 1;
    FThresholdStale = true;
    return true;
}

// The steps into (first, last), each to the bucket as far from the last bucket as its key is from
// that bucket's key (the buckets of a pace's steps are held side by side), the count held in a
// local meanwhile; a step of another bucket as CountStep counts it.
void TDataSeries::CountMixedSteps(const TPoint* first, const TPoint* last) const {
    // Only keyed steps match a bucket's key (what is kept of the others is clamped), but those in
    // the top bucket, which clamps its longer steps.
    static const std::uint32_t TopKey = StepKey(HighestKeyedStep);
    std::int64_t counted = 0;
    for (const TPoint* q = first + 1; q < last; ++q) {
        const std::size_t base = FLastBucket, buckets = FStepBuckets.size();
        TStepBucket* const bucket = FStepBuckets.data();
        // A key's bucket is `key - shift` (wrapping), as far from the last one as the keys.
        const std::size_t shift = (base < buckets ? std::size_t(bucket[base].Key) : 0) - base;
        const TPoint* const run = q;
        for (double before = q[-1].x; q < last; ++q) {
            const double x = q->x, step = x - before;
            const std::uint32_t key = StepKey(step);
            const std::size_t at = std::size_t(key) - shift;
            if (!(key < TopKey && at < buckets && bucket[at].Key == key))
                break;
            ++bucket[at].Count;
            bucket[at].Seconds += step;
            before = x;
        }
        counted += q - run;
        if (q < last)
            CountStep(q[-1].x, q->x, 1); // moves the last bucket there
    }
    FSteps += counted;
    if (counted > 0)
        FThresholdStale = true;
}

void TDataSeries::CountUpTo(std::size_t end) const {
    if (FCounted >= end)
        return;
    CountSteps(FPoints.data() + (FCounted == 0 ? 0 : FCounted - 1), FPoints.data() + end);
    FCounted = end;
}

void TDataSeries::CountStepsAround(std::size_t at, int count) {
    if (at > 0)
        CountStep(FPoints[at - 1].x, FPoints[at].x, count);
    if (at + 1 < FPoints.size())
        CountStep(FPoints[at].x, FPoints[at + 1].x, count);
}

void TDataSeries::RecountSteps() {
    FStepBuckets.clear();
    FSteps = 0;
    FThresholdStale = true;
    FCounted = 0;
    CatchUp();
}

// The mean of the two middle steps (the middle one for an odd count), each as its bucket's.
double TDataSeries::TypicalStep() const {
    CatchUp();
    if (FSteps == 0)
        return 0.0;
    const std::int64_t low = (FSteps - 1) / 2, high = FSteps / 2; // ranks from 0
    auto typical = [](const TStepBucket& s) {
        return std::clamp(s.Seconds / double(s.Count), KeyStart(s.Key), KeyStart(s.Key + 1));
    };
    double lowStep = 0.0;
    std::int64_t before = 0;
    for (const TStepBucket& s : FStepBuckets) {
        if (low >= before && low < before + s.Count)
            lowStep = typical(s);
        if (high < before + s.Count)
            return low == high ? lowStep : (lowStep + typical(s)) / 2;
        before += s.Count;
    }
    return lowStep; // not reached: the counts add up to FSteps
}

double TDataSeries::GapThreshold() const {
    CatchUp();
    if (FThresholdStale) {
        FThreshold = std::max(LongestJoinedStep, GapSteps * TypicalStep());
        FThresholdStale = false;
    }
    return FThreshold;
}

double TDataSeries::StepInto(std::size_t i) const {
    if (i == 0)
        return 0.0;
    const double step = FPoints[i].x - FPoints[i - 1].x;
    return step > 0 ? step : 0.0;
}

bool TDataSeries::GapBefore(std::size_t i) const {
    return i > 0 && i < FPoints.size() && StepInto(i) > GapThreshold();
}

// From begin on: the widest block of the step index that starts there and fits is skipped when
// its largest step is no gap, else looked into, one level down at a time.
std::size_t TDataSeries::NextGap(std::size_t begin, std::size_t end) const {
    end = std::min(end, FPoints.size());
    if (begin >= end)
        return end;
    Extend();
    const double threshold = GapThreshold();
    const std::size_t noCap = FStepLevels.size();
    std::size_t i = begin, cap = noCap; // levels below cap only
    while (i < end) {
        int level = -1;
        std::size_t span = 1;
        while (std::size_t(level + 1) < cap) {
            const std::size_t next = span * Fan(level);
            if (i % next != 0 || i + next > end ||
                i / next >= FStepLevels[std::size_t(level + 1)].size())
                break;
            span = next;
            ++level;
        }
        if (level < 0) {
            if (StepInto(i) > threshold)
                return i;
            ++i;
            cap = noCap;
        } else if (FStepLevels[std::size_t(level)][i / span].Max > threshold) {
            cap = std::size_t(level);
        } else {
            i += span;
            cap = noCap;
        }
    }
    return end;
}

bool TDataSeries::AllGaps(std::size_t begin, std::size_t end) const {
    end = std::min(end, FPoints.size());
    if (begin >= end)
        return true;
    if (begin == 0)
        return false;
    Extend();
    const TMinMax mm = ClimbMinMax(FStepLevels.size(), begin, end,
                                   [this](int level, std::size_t lo, std::size_t hi, TMinMax& m) {
                                       ScanSteps(level, lo, hi, m);
                                   });
    return mm.Min > GapThreshold();
}

void TDataSeries::RemoveCloseSuccessors(double tolerance) {
    auto close = [tolerance](const TPoint& kept, const TPoint& p) {
        return std::fabs(p.x - kept.x) <= tolerance;
    };
    const std::size_t before = FPoints.size();
    FPoints.resize(
        std::size_t(std::unique(FPoints.begin(), FPoints.end(), close) - FPoints.begin()));
    if (FPoints.size() != before) {
        RecountSteps();
        Invalidate(0);
        Extend();
    }
}

std::size_t TDataSeries::LowerBound(double value) const {
    auto it = std::lower_bound(FPoints.begin(), FPoints.end(), value,
                               [](const TPoint& p, double v) { return p.x < v; });
    return std::size_t(it - FPoints.begin());
}

// Samples come at a steady pace, so a guess by interpolation lands next to the answer and a
// short gallop from it touches a cache line or two, where a plain binary search over a long run
// would miss the cache at every step. Uneven x only makes the gallop longer: the cost stays
// logarithmic.
std::size_t TDataSeries::LowerBoundNear(double value, std::size_t from) const {
    const TPointArray& p = FPoints;
    const std::size_t n = p.size();
    if (from >= n || !(p[from].x < value))
        return from;
    if (!(p[n - 1].x >= value))
        return n;
    const double f = (value - p[from].x) / (p[n - 1].x - p[from].x);
    std::size_t guess = from + 1;
    if (f > 0.0 && f <= 1.0)
        guess = std::clamp(from + std::size_t(f * double(n - 1 - from)), from + 1, n - 1);
    std::size_t below, atOrAbove; // p[below].x < value <= p[atOrAbove].x (atOrAbove may be n)
    if (p[guess].x < value) {
        below = guess;
        atOrAbove = guess + 1;
        for (std::size_t step = 1; atOrAbove < n && p[atOrAbove].x < value; step *= 2) {
            below = atOrAbove;
            atOrAbove = std::min(n, below + step);
        }
    } else {
        atOrAbove = guess;
        below = guess - 1;
        for (std::size_t step = 1; below > from && !(p[below].x < value); step *= 2) {
            atOrAbove = below;
            below = below - from > step ? below - step : from;
        }
    }
    const auto first = p.begin() + long(below) + 1;
    return std::size_t(std::lower_bound(first, p.begin() + long(atOrAbove), value,
                                        [](const TPoint& q, double v) { return q.x < v; }) -
                       p.begin());
}

TColumnSummary TDataSeries::Summarize(double x0, double x1) const {
    const std::size_t begin = LowerBound(x0);
    const std::size_t end = x1 > x0 ? LowerBound(x1) : begin;
    return SummarizeIndices(begin, end);
}

TColumnSummary TDataSeries::SummarizeIndices(std::size_t begin, std::size_t end) const {
    TColumnSummary s;
    end = std::min(end, FPoints.size());
    if (begin >= end)
        return s;
    Extend();
    s.Any = true;
    s.First = begin;
    s.Last = end - 1;
    s.FirstY = FPoints[begin].y;
    s.LastY = FPoints[end - 1].y;
    const TMinMax mm = ClimbMinMax(
        FLevels.size(), begin, end,
        [this](int level, std::size_t lo, std::size_t hi, TMinMax& m) { Scan(level, lo, hi, m); });
    s.MinY = mm.Min;
    s.MaxY = mm.Max;
    return s;
}

void TDataSeries::Scan(int level, std::size_t begin, std::size_t end, TMinMax& mm) const {
    if (level < 0) {
        if (begin < end)
            TakeYs(FPoints.data() + begin, FPoints.data() + end, mm.Min, mm.Max);
        return;
    }
    const auto& entries = FLevels[std::size_t(level)];
    for (std::size_t i = begin; i < end; ++i)
        Take(mm.Min, mm.Max, entries[i].Min, entries[i].Max);
}

void TDataSeries::ScanSteps(int level, std::size_t begin, std::size_t end, TMinMax& mm) const {
    if (level < 0) {
        for (std::size_t i = begin; i < end; ++i) {
            const double step = StepInto(i);
            Take(mm.Min, mm.Max, step, step);
        }
        return;
    }
    const auto& entries = FStepLevels[std::size_t(level)];
    for (std::size_t i = begin; i < end; ++i)
        Take(mm.Min, mm.Max, entries[i].Min, entries[i].Max);
}

// A changed point changes the step into it and the one after it: both lie at or after from.
void TDataSeries::Invalidate(std::size_t from) {
    if (from >= FIndexed)
        return;
    FIndexed = from;
    std::size_t span = F;
    for (std::size_t l = 0; l < FLevels.size(); ++l) {
        FLevels[l].resize(std::min(FLevels[l].size(), FIndexed / span));
        FStepLevels[l].resize(FLevels[l].size());
        span *= B;
    }
}

// Brings the index up to the points: each whole block of a level becomes one entry of the next.
void TDataSeries::Extend() const {
    const std::size_t n = FPoints.size();
    while (FIndexed < n) {
        const std::size_t next = (FIndexed / F + 1) * F;
        if (next > n) {
            FIndexed = n;
            break;
        }
        FIndexed = next;
        const TMinMax none{std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
        TMinMax mm = none, steps = none;
        // Scan and ScanSteps of the block's points.
        const TPoint* const first = FPoints.data() + (next - F);
        TakeBlock(first, next == F, mm.Min, mm.Max, steps.Min, steps.Max);
        if (FLevels.empty()) {
            FLevels.emplace_back();
            FStepLevels.emplace_back();
        }
        FLevels[0].push_back(mm);
        FStepLevels[0].push_back(steps);
        for (std::size_t l = 0; FLevels[l].size() % B == 0; ++l) {
            if (FLevels.size() == l + 1) {
                FLevels.emplace_back();
                FStepLevels.emplace_back();
            }
            TMinMax up = none, upSteps = none;
            Scan(int(l), FLevels[l].size() - B, FLevels[l].size(), up);
            ScanSteps(int(l), FStepLevels[l].size() - B, FStepLevels[l].size(), upSteps);
            FLevels[l + 1].push_back(up);
            FStepLevels[l + 1].push_back(upSteps);
        }
    }
}
