// The point store of a series: points in ascending x in one array, with a min/max index
// that answers "what do the points of this pixel column look like" without visiting them.
//
// Gaps: the step into point i (x[i] - x[i-1]) is a gap when it is longer than
// max(2, 3 x the typical step), the rule of the run summary's gaps (chart/gaprule.h); a view draws
// no line across it. The typical step is the median of the steps that move forward, kept in a
// histogram of buckets of relative width 2^-4 (16 a doubling, steps below 2^-20 and above 2^40
// share the end buckets) that follows every insertion and removal; the median is taken as the
// mean of the steps of the bucket it falls in (the mean of the two middle ones for an even
// count): exact when that bucket's steps are all equal, as a clocked sampler's are, else within
// 2^-4 of the true value. The steps have a min/max index of their own beside the one of y, so
// where the gaps are is found without visiting the points, whatever the threshold.
#pragma once

#include "chart/charttypes.h"
#include "chart/gaprule.h"
#include "chart/pointarray.h"

#include <cstddef>
#include <cstdint>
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
    static constexpr double LowestKeyedStep = TGapRule::LowestKeyedStep;
    static constexpr double HighestKeyedStep = TGapRule::HighestKeyedStep;
    static constexpr int KeptBits = 4;
    static constexpr int KeyShift = 52 - KeptBits;

    const TPointArray& Points() const { return FPoints; }
    std::size_t Size() const { return FPoints.size(); }
    bool Empty() const { return FPoints.empty(); }
    const TPoint& operator[](std::size_t I) const { return FPoints[I]; }
    const TPoint& Back() const { return FPoints.back(); }

    // Callers keep x ascending; the store does not check. A point appended alone is taken into
    // the step histogram and the index once its block of the index is full (or once they are
    // asked for), with the rest of the block: so the first query finds them ready.
    void Append(TPoint Point) {
        FPoints.push_back(Point);
        if (FPoints.size() % FirstBlockSize == 0)
            AppendWritten(FPoints.size() - FirstBlockSize);
    }
    // Appends the points [First, Last): copied, and taken into the index.
    void Append(const TPoint* First, const TPoint* Last);
    // Room for N points past the last, written by the caller before anything else reads the
    // series; then AppendWritten(Before) takes the points from `Before` on as Append would
    // (DropWritten first drops those not wanted).
    TPoint* Room(std::size_t N) { return FPoints.Extend(N); }
    void AppendWritten(std::size_t Before);
    void DropWritten(std::size_t Before) { FPoints.resize(Before); }
    void Insert(std::size_t At, TPoint Point);
    void Overwrite(std::size_t At, TPoint Point);
    void Erase(std::size_t At);
    void Clear();
    // Replaces every point.
    void Assign(const std::vector<TPoint>& Points);
    void Assign(TPointArray Points);
    // Removes every point whose x lies within `Tolerance` of the point kept before it.
    void RemoveCloseSuccessors(double Tolerance);
    void Reserve(std::size_t N) { FPoints.reserve(N); }
    std::size_t Capacity() const { return FPoints.capacity(); }

    // Index of the first point with x >= Value (Size() when none).
    std::size_t LowerBound(double Value) const;
    // The same, for a value whose answer is known to be at or after `From` (every x before
    // `From` is below it).
    std::size_t LowerBound(double Value, std::size_t From) const;
    // The points with X0 <= x < X1.
    TColumnSummary Summarize(double X0, double X1) const;
    // The points with index in [Begin, End).
    TColumnSummary SummarizeIndices(std::size_t Begin, std::size_t End) const;

    // The median step (see above); 0 with fewer than two points that differ in x.
    double TypicalStep() const;
    // Steps longer than this are gaps: max(2, 3 x TypicalStep()).
    double GapThreshold() const;
    // Whether the step into point I is a gap (never for point 0).
    bool GapBefore(std::size_t I) const;
    // The first i in [Begin, End) with a gap before it; End when there is none.
    std::size_t NextGap(std::size_t Begin, std::size_t End) const;
    // Whether every point in [Begin, End) has a gap before it (true for an empty range).
    bool AllGaps(std::size_t Begin, std::size_t End) const;

private:
    struct TMinMax {
        double Min;
        double Max;
    };
    // The extremes of [Begin, End) over an index of levels, Scan giving those of a level's run.
    template <class TScan>
    static TMinMax ClimbMinMax(std::size_t Levels, std::size_t Begin, std::size_t End,
                               const TScan& Scan);
    // The steps of one bucket of the histogram.
    struct TStepBucket {
        std::uint32_t Key;
        std::int64_t Count;
        double Seconds;
    };
    void Invalidate(std::size_t From);
    void Extend() const;
    void Scan(int Level, std::size_t Begin, std::size_t End, TMinMax& Extremes) const;
    void ScanSteps(int Level, std::size_t Begin, std::size_t End, TMinMax& Extremes) const;
    // The step into point I as the index keeps it: 0 for point 0 and for steps that do not move
    // forward (a NaN step among them).
    double StepInto(std::size_t I) const;
    // The step from A to B into the histogram (Count +1) or out of it (-1).
    void CountStep(double A, double B, int Count) const;
    // The bucket of Key: a new one when there is none and Make; else the number of buckets.
    std::size_t FindBucket(std::uint32_t Key, bool Make) const;
    std::size_t SearchBucket(std::uint32_t Key, bool Make) const;
    // Counts the steps into the points from FCounted up to End (at most Size()).
    void CountUpTo(std::size_t End) const;
    void CatchUp() const { CountUpTo(Size()); }
    void CountStepsAround(std::size_t At, int Count);
    void RecountSteps();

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
    mutable double FThreshold = TGapRule::LongestJoinedStep;
    // Where the last step went: the next one mostly goes there too.
    mutable std::size_t FLastBucket = 0;
    mutable bool FThresholdStale = false;
};
