// The point store of a series: points in ascending x in one array, with a min/max index
// that answers "what do the points of this pixel column look like" without visiting them.
//
// Gaps: the step into point i (x[i] - x[i-1]) is a gap when it is longer than
// max(2, 3 x the typical step), the rule of the run summary's gaps; a view draws no line across
// it. The typical step is the median of the steps that move forward, kept in a histogram of
// buckets of relative width 2^-4 (16 a doubling, steps below 2^-20 and above 2^40 share the end
// buckets) that follows every insertion and removal; the median is taken as the mean of the
// steps of the bucket it falls in (the mean of the two middle ones for an even count): exact
// when that bucket's steps are all equal, as a clocked sampler's are, else within 2^-4 of the
// true value. The steps have a min/max index of their own beside the one of y, so where the
// gaps are is found without visiting the points, whatever the threshold.
#pragma once

#include "chart/charttypes.h"
#include "chart/pointarray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// What the points of one x interval (or index range) hold.
struct TColumnSummary {
    bool Any = false;      // false: no point in the interval, the rest is meaningless
    std::size_t First = 0; // index of the first point in the interval
    std::size_t Last = 0;  // index of the last point in the interval
    double FirstY = 0.0;   // y of the first point
    double LastY = 0.0;    // y of the last point
    double MinY = 0.0;     // smallest y, NaN ignored (+inf when every y is NaN)
    double MaxY = 0.0;     // largest y, NaN ignored (-inf when every y is NaN)
};

using TPointArray = TPodArray<TPoint>;

class TDataSeries {
public:
    // Points per block of the lowest level of the index, and blocks per block of each level above
    // it. The index costs 2 x 16 bytes a lowest block, a quarter of a byte a point: a view scans
    // at most a block's points at each end of a pixel column.
    static constexpr std::size_t FirstBlockSize = 128;
    static constexpr std::size_t BlockSize = 16;
    // The buckets of the step histogram: shorter steps share the lowest one, longer ones the
    // highest; a bucket key keeps 4 bits of a step's mantissa (16 buckets a doubling).
    static constexpr double LowestKeyedStep = 0x1p-20;
    static constexpr double HighestKeyedStep = 0x1p40;
    static constexpr int KeyShift = 52 - 4;

    const TPointArray& Points() const { return FPoints; }
    std::size_t Size() const { return FPoints.size(); }
    bool Empty() const { return FPoints.empty(); }
    const TPoint& operator[](std::size_t i) const { return FPoints[i]; }
    const TPoint& Back() const { return FPoints.back(); }

    // Callers keep x ascending; the store does not check. A point appended alone is taken into
    // the step histogram and the index once its block of the index is full (or once they are
    // asked for), with the rest of the block: so the first query finds them ready.
    void Append(TPoint p) {
        FPoints.push_back(p);
        if (FPoints.size() % FirstBlockSize == 0)
            AppendWritten(FPoints.size() - FirstBlockSize);
    }
    // Append without a call: false, nothing done, where it would fill a block or need room.
    bool TryAppend(TPoint p) {
        return (FPoints.size() + 1) % FirstBlockSize != 0 && FPoints.TryPushBack(p);
    }
    // Appends the points [first, last): copied, and taken into the index, a run at a time.
    void Append(const TPoint* first, const TPoint* last);
    // Room for n points past the last, written by the caller before anything else reads the
    // series; then AppendWritten(before) takes the points from `before` on as Append would
    // (DropWritten first drops those not wanted).
    TPoint* Room(std::size_t n) { return FPoints.Extend(n); }
    void AppendWritten(std::size_t before);
    void DropWritten(std::size_t before) { FPoints.resize(before); }
    void Insert(std::size_t at, TPoint p);
    void Overwrite(std::size_t at, TPoint p);
    void Erase(std::size_t at);
    void Clear();
    // Replaces every point.
    void Assign(const std::vector<TPoint>& points);
    void Assign(TPointArray points);
    // Removes every point whose x lies within `tolerance` of the point kept before it.
    void RemoveCloseSuccessors(double tolerance);
    void Reserve(std::size_t n) { FPoints.reserve(n); }
    // Gives back the memory of the capacity past the points that was touched (a huge page is
    // touched whole); the capacity stays.
    void ReleaseSlack() { FPoints.ReleaseSlack(); }
    std::size_t Capacity() const { return FPoints.capacity(); }

    // Index of the first point with x >= value (Size() when none).
    std::size_t LowerBound(double value) const;
    // The same, for a value whose answer is known to be at or after `from` (every x before
    // `from` is below it), found near where a steady pace of x puts it.
    std::size_t LowerBoundNear(double value, std::size_t from) const;
    // The points with x0 <= x < x1.
    TColumnSummary Summarize(double x0, double x1) const;
    // The points with index in [begin, end).
    TColumnSummary SummarizeIndices(std::size_t begin, std::size_t end) const;

    // The median step (see above); 0 with fewer than two points that differ in x.
    double TypicalStep() const;
    // Steps longer than this are gaps: max(2, 3 x TypicalStep()).
    double GapThreshold() const;
    // Whether the step into point i is a gap (never for point 0).
    bool GapBefore(std::size_t i) const;
    // The first i in [begin, end) with a gap before it; end when there is none.
    std::size_t NextGap(std::size_t begin, std::size_t end) const;
    // Whether every point in [begin, end) has a gap before it (true for an empty range).
    bool AllGaps(std::size_t begin, std::size_t end) const;

private:
    struct TMinMax {
        double Min;
        double Max;
    };
    // The extremes of [begin, end) over an index of levels, scan giving those of a level's run.
    template <class TScan>
    static TMinMax ClimbMinMax(std::size_t levels, std::size_t begin, std::size_t end,
                               const TScan& scan);
    // The steps of one bucket of the histogram.
    struct TStepBucket {
        std::uint32_t Key;
        std::int64_t Count;
        double Seconds;
    };
    void Invalidate(std::size_t from);
    void Extend() const;
    void Scan(int level, std::size_t begin, std::size_t end, TMinMax& mm) const;
    void ScanSteps(int level, std::size_t begin, std::size_t end, TMinMax& mm) const;
    // The step into point i as the index keeps it: 0 for point 0 and for steps that do not move
    // forward (a NaN step among them).
    double StepInto(std::size_t i) const;
    // The step from a to b into the histogram (Count +1) or out of it (-1).
    void CountStep(double a, double b, int count) const;
    std::size_t FindBucket(std::uint32_t key, bool make) const;
    // The bucket of a (kept) step: its double without the last mantissa bits (positive doubles
    // order as their bits do).
    static std::uint32_t StepKey(double kept) {
        std::uint64_t bits;
        std::memcpy(&bits, &kept, sizeof bits);
        return std::uint32_t(bits >> KeyShift);
    }
    void CountSteps(const TPoint* first, const TPoint* last) const;
    bool CountSteadySteps(const TPoint* first, const TPoint* last) const;
    void CountMixedSteps(const TPoint* first, const TPoint* last) const;
    // Counts the steps into the points from FCounted up to end (at most Size()).
    void CountUpTo(std::size_t end) const;
    void CatchUp() const { CountUpTo(Size()); }
    void CountStepsAround(std::size_t at, int count);
    void RecountSteps();
    // Whether a step at level (-1: one point) of index j, under threshold, holds a gap.
    bool BlockHasGap(int level, std::size_t j, double threshold) const;

    TPointArray FPoints;
    // FLevels[l][j] covers points [j * F * B^l, (j+1) * F * B^l) (F = FirstBlockSize); only whole
    // blocks are kept, and only for the first FIndexed points. Appends keep it up to date, queries
    // bring it up to date after other changes.
    mutable std::vector<TPodArray<TMinMax>> FLevels;
    mutable std::size_t FIndexed = 0;
    // The same for the steps: FStepLevels[l][j] holds the smallest and largest StepInto.
    mutable std::vector<TPodArray<TMinMax>> FStepLevels;
    // The histogram of the steps, by key; FSteps counts them all. It holds the steps into the first
    // FCounted points; those of the points appended since are counted when their block is full or
    // the histogram is asked for.
    mutable std::vector<TStepBucket> FStepBuckets;
    mutable std::int64_t FSteps = 0;
    mutable std::size_t FCounted = 0;
    mutable double FThreshold = 2.0;
    // Where the last step went: the next one mostly goes there too.
    mutable std::uint32_t FLastBucket = 0;
    mutable bool FThresholdStale = false;
};
