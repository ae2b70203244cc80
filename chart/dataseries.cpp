#include "chart/dataseries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::size_t B = TDataSeries::BlockSize;

// NaN compares false both ways, so it never enters a minimum or maximum.
void Take(double& mn, double& mx, double lo, double hi) {
    if (lo < mn)
        mn = lo;
    if (hi > mx)
        mx = hi;
}

} // namespace

void TDataSeries::Append(TPoint p) {
    FPoints.push_back(p);
}

void TDataSeries::Insert(std::size_t at, TPoint p) {
    FPoints.insert(FPoints.begin() + std::ptrdiff_t(at), p);
    Invalidate(at);
}

void TDataSeries::Overwrite(std::size_t at, TPoint p) {
    FPoints[at] = p;
    Invalidate(at);
}

void TDataSeries::Erase(std::size_t at) {
    FPoints.erase(FPoints.begin() + std::ptrdiff_t(at));
    Invalidate(at);
}

void TDataSeries::Clear() {
    FPoints.clear();
    Invalidate(0);
}

void TDataSeries::Assign(std::vector<TPoint> points) {
    FPoints = std::move(points);
    Invalidate(0);
}

void TDataSeries::RemoveCloseSuccessors(double tolerance) {
    auto close = [tolerance](const TPoint& kept, const TPoint& p) {
        return std::fabs(p.x - kept.x) <= tolerance;
    };
    const std::size_t before = FPoints.size();
    FPoints.erase(std::unique(FPoints.begin(), FPoints.end(), close), FPoints.end());
    if (FPoints.size() != before)
        Invalidate(0);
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
    const std::vector<TPoint>& p = FPoints;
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
    TMinMax mm{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // Climb while whole blocks of the next level fit inside; scan the ragged ends on the way.
    int level = -1;
    std::size_t lo = begin, hi = end;
    while (std::size_t(level + 1) < FLevels.size()) {
        const std::size_t nlo = (lo + B - 1) / B, nhi = hi / B;
        if (nlo >= nhi)
            break;
        Scan(level, lo, nlo * B, mm);
        Scan(level, nhi * B, hi, mm);
        lo = nlo;
        hi = nhi;
        ++level;
    }
    Scan(level, lo, hi, mm);
    s.MinY = mm.Min;
    s.MaxY = mm.Max;
    return s;
}

void TDataSeries::Scan(int level, std::size_t begin, std::size_t end, TMinMax& mm) const {
    if (level < 0) {
        for (std::size_t i = begin; i < end; ++i)
            Take(mm.Min, mm.Max, FPoints[i].y, FPoints[i].y);
        return;
    }
    const auto& entries = FLevels[std::size_t(level)];
    for (std::size_t i = begin; i < end; ++i)
        Take(mm.Min, mm.Max, entries[i].Min, entries[i].Max);
}

void TDataSeries::Invalidate(std::size_t from) {
    if (from >= FIndexed)
        return;
    FIndexed = from;
    std::size_t span = B;
    for (auto& level : FLevels) {
        level.resize(std::min(level.size(), FIndexed / span));
        span *= B;
    }
}

// Brings the index up to the points: each whole block of a level becomes one entry of the next.
void TDataSeries::Extend() const {
    const std::size_t n = FPoints.size();
    while (FIndexed < n) {
        const std::size_t next = (FIndexed / B + 1) * B;
        if (next > n) {
            FIndexed = n;
            break;
        }
        FIndexed = next;
        TMinMax mm{std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()};
        Scan(-1, next - B, next, mm);
        if (FLevels.empty())
            FLevels.emplace_back();
        FLevels[0].push_back(mm);
        for (std::size_t l = 0; FLevels[l].size() % B == 0; ++l) {
            if (FLevels.size() == l + 1)
                FLevels.emplace_back();
            TMinMax up{std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()};
            Scan(int(l), FLevels[l].size() - B, FLevels[l].size(), up);
            FLevels[l + 1].push_back(up);
        }
    }
}
