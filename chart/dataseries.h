// The point store of a series: points in ascending x in one array, with a min/max index
// that answers "what do the points of this pixel column look like" without visiting them.
#pragma once

#include "chart/charttypes.h"

#include <cstddef>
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

class TDataSeries {
public:
    // Points per block on every level of the index.
    static constexpr std::size_t BlockSize = 16;

    const std::vector<TPoint>& Points() const { return FPoints; }
    std::size_t Size() const { return FPoints.size(); }
    bool Empty() const { return FPoints.empty(); }
    const TPoint& operator[](std::size_t i) const { return FPoints[i]; }
    const TPoint& Back() const { return FPoints.back(); }

    // Callers keep x ascending; the store does not check.
    void Append(TPoint p);
    void Insert(std::size_t at, TPoint p);
    void Overwrite(std::size_t at, TPoint p);
    void Erase(std::size_t at);
    void Clear();
    // Replaces every point.
    void Assign(std::vector<TPoint> points);
    // Removes every point whose x lies within `tolerance` of the point kept before it.
    void RemoveCloseSuccessors(double tolerance);
    void Reserve(std::size_t n) { FPoints.reserve(n); }

    // Index of the first point with x >= value (Size() when none).
    std::size_t LowerBound(double value) const;
    // The same, for a value whose answer is known to be at or after `from` (every x before
    // `from` is below it), found near where a steady pace of x puts it.
    std::size_t LowerBoundNear(double value, std::size_t from) const;
    // The points with x0 <= x < x1.
    TColumnSummary Summarize(double x0, double x1) const;
    // The points with index in [begin, end).
    TColumnSummary SummarizeIndices(std::size_t begin, std::size_t end) const;

private:
    struct TMinMax {
        double Min;
        double Max;
    };
    void Invalidate(std::size_t from);
    void Extend() const;
    void Scan(int level, std::size_t begin, std::size_t end, TMinMax& mm) const;

    std::vector<TPoint> FPoints;
    // FLevels[l][j] covers points [j * B^(l+1), (j+1) * B^(l+1)); only whole blocks are kept,
    // and only for the first FIndexed points. Queries bring it up to date.
    mutable std::vector<std::vector<TMinMax>> FLevels;
    mutable std::size_t FIndexed = 0;
};
