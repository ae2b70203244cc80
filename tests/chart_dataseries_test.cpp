// The per-column summary of a series against a scan of every point.
#include "chart/dataseries.h"
#include "chart/xygraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

TColumnSummary BruteForce(const std::vector<TPoint>& pts, double x0, double x1) {
    TColumnSummary s;
    s.MinY = std::numeric_limits<double>::infinity();
    s.MaxY = -s.MinY;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!(pts[i].x >= x0 && pts[i].x < x1))
            continue;
        if (!s.Any)
            s.First = i, s.FirstY = pts[i].y;
        s.Any = true;
        s.Last = i;
        s.LastY = pts[i].y;
        if (!std::isnan(pts[i].y)) {
            s.MinY = std::min(s.MinY, pts[i].y);
            s.MaxY = std::max(s.MaxY, pts[i].y);
        }
    }
    return s;
}

void ExpectSame(const TColumnSummary& got, const TColumnSummary& want, double x0, double x1) {
    ASSERT_EQ(got.Any, want.Any) << x0 << ".." << x1;
    if (!want.Any)
        return;
    EXPECT_EQ(got.First, want.First) << x0 << ".." << x1;
    EXPECT_EQ(got.Last, want.Last) << x0 << ".." << x1;
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    EXPECT_TRUE(same(got.FirstY, want.FirstY)) << got.FirstY << " " << want.FirstY;
    EXPECT_TRUE(same(got.LastY, want.LastY)) << got.LastY << " " << want.LastY;
    EXPECT_EQ(got.MinY, want.MinY) << x0 << ".." << x1;
    EXPECT_EQ(got.MaxY, want.MaxY) << x0 << ".." << x1;
}

// Queries of every width, from a single column to the whole series, on growing data with
// appends, out-of-order inserts and replacements between the rounds of queries.
TEST(ChartIndex, ColumnSummaryMatchesScan) {
    std::mt19937_64 rng(42);
    TxyGraph graph;
    graph.SetPlotting(false);
    TSeries& s = graph.GetSeries(1);
    std::uniform_real_distribution<double> ys(-1000, 1000);
    double next = 0;
    for (int round = 0; round < 12; ++round) {
        const int appends = round < 6 ? 50 << round : 20000;
        for (int i = 0; i < appends; ++i) {
            next += std::uniform_real_distribution<double>(0.01, 2)(rng);
            s.InsertPoint(next, ys(rng));
        }
        std::uniform_real_distribution<double> anyX(-5, next + 5);
        for (int i = 0; i < 50; ++i) // out of order, some replacing
            s.InsertPoint(i % 5 == 0 ? s.Point(int(rng() % std::uint64_t(s.PointCount()))).x
                                     : anyX(rng),
                          ys(rng));
        if (round == 8) { // duplicates, then a tolerance that removes close points again
            s.SetDuplicatesAllowed(true);
            for (int i = 0; i < 50; ++i)
                s.InsertPoint(s.Point(int(rng() % std::uint64_t(s.PointCount()))).x, ys(rng));
            s.SetNumericalTolerance(0.05);
            s.SetDuplicatesAllowed(false);
        }
        const auto& pts = s.Points();
        ASSERT_TRUE(std::is_sorted(pts.begin(), pts.end(),
                                   [](const TPoint& a, const TPoint& b) { return a.x < b.x; }));
        for (int q = 0; q < 200; ++q) {
            const double x0 = anyX(rng);
            const double width = std::pow(10.0, std::uniform_real_distribution<double>(-2, 5)(rng));
            ExpectSame(s.Data().Summarize(x0, x0 + width), BruteForce(pts, x0, x0 + width), x0,
                       x0 + width);
        }
    }
    EXPECT_GT(s.PointCount(), 100000);
}

TEST(ChartIndex, EdgesAndNaN) {
    TDataSeries d;
    EXPECT_FALSE(d.Summarize(0, 10).Any);
    for (int i = 0; i < 100; ++i)
        d.Append({double(i), i == 40 ? std::nan("") : double(i % 7)});
    struct Case {
        double x0, x1;
    };
    for (Case c : {Case{0, 100}, Case{40, 41}, Case{-5, 0}, Case{99, 1000}, Case{10, 10},
                   Case{20, 10}, Case{0.5, 1}, Case{15.5, 79.5}}) {
        ExpectSame(d.Summarize(c.x0, c.x1), BruteForce(d.Points(), c.x0, c.x1), c.x0, c.x1);
    }
    const TColumnSummary nanOnly = d.Summarize(40, 41);
    EXPECT_TRUE(std::isnan(nanOnly.FirstY));
    EXPECT_GT(nanOnly.MinY, nanOnly.MaxY); // no number to show
    EXPECT_EQ(d.LowerBound(-1), 0u);
    EXPECT_EQ(d.LowerBound(40), 40u);
    EXPECT_EQ(d.LowerBound(40.5), 41u);
    EXPECT_EQ(d.LowerBound(1e9), 100u);
}

} // namespace

namespace {

// The gap rule from a scan: steps that move forward, their exact median (the mean of the two
// middle ones for an even count), max(2, 3 x that).
double ScannedThreshold(const std::vector<TPoint>& pts) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].x - pts[i - 1].x > 0)
            steps.push_back(pts[i].x - pts[i - 1].x);
    if (steps.empty())
        return 2.0;
    std::sort(steps.begin(), steps.end());
    const std::size_t n = steps.size();
    const double median = (steps[(n - 1) / 2] + steps[n / 2]) / 2;
    return std::max(2.0, 3 * median);
}

void ExpectGapsAsScanned(const TDataSeries& d, std::mt19937_64& rng, const std::string& when) {
    const std::vector<TPoint>& pts = d.Points();
    const double threshold = ScannedThreshold(pts);
    ASSERT_EQ(d.GapThreshold(), threshold) << when;
    std::vector<bool> gap(pts.size() + 1, false);
    for (std::size_t i = 1; i < pts.size(); ++i)
        gap[i] = pts[i].x - pts[i - 1].x > threshold;
    for (std::size_t i = 0; i < pts.size(); ++i)
        ASSERT_EQ(d.GapBefore(i), gap[i]) << when << " at " << i;
    std::uniform_int_distribution<std::size_t> at(0, pts.size());
    for (int q = 0; q < 300; ++q) {
        std::size_t b = at(rng), e = at(rng);
        if (b > e)
            std::swap(b, e);
        std::size_t want = b;
        while (want < e && !gap[want])
            ++want;
        ASSERT_EQ(d.NextGap(b, e), want) << when << " " << b << ".." << e;
        bool all = true;
        for (std::size_t i = b; i < e; ++i)
            all = all && gap[i];
        ASSERT_EQ(d.AllGaps(b, e), all) << when << " " << b << ".." << e;
    }
}

} // namespace

// The gaps a view breaks its lines at, against the rule worked out from every step, while the
// series grows and points are inserted, replaced and removed anywhere. Steps on a grid of
// quarters keep each bucket's steps equal, so the median is exact.
TEST(ChartIndex, GapsFollowTheRuleAsPointsComeAndGo) {
    std::mt19937_64 rng(7);
    const double steps[] = {0.25, 0.5, 1, 1, 1, 1.5, 2.75, 3, 5};
    const double gaps[] = {10, 30.5, 100, 1e6};
    for (int run = 0; run < 3; ++run) {
        TDataSeries d;
        double x = 0;
        auto nextStep = [&] {
            const double u = std::uniform_real_distribution<double>(0, 1)(rng);
            return u < 0.03 ? gaps[rng() % 4] : steps[rng() % 9] * (run == 2 ? 8 : 1);
        };
        for (int round = 0; round < 8; ++round) {
            const int appends = round < 4 ? 20 << round : 3000;
            for (int i = 0; i < appends; ++i) {
                x += nextStep();
                d.Append({x, double(i % 7)});
            }
            ExpectGapsAsScanned(d, rng, "appended, round " + std::to_string(round));
            // A point put between two others, one replaced in place, one taken out, a repeated x.
            for (int k = 0; k < 20; ++k) {
                const std::size_t i = 1 + rng() % (d.Size() - 2);
                const double mid = (d[i - 1].x + d[i].x) / 2;
                if (std::fmod(mid * 4, 1) == 0)
                    d.Insert(i, {mid, 1});
                d.Overwrite(i, {d[i].x, 2});
                d.Erase(1 + rng() % (d.Size() - 2));
                d.Insert(i, d[i]);
            }
            ExpectGapsAsScanned(d, rng, "edited, round " + std::to_string(round));
        }
        std::vector<TPoint> copy = d.Points();
        d.Clear();
        EXPECT_EQ(d.TypicalStep(), 0);
        EXPECT_EQ(d.GapThreshold(), 2);
        d.Assign(std::move(copy));
        ExpectGapsAsScanned(d, rng, "assigned");
        d.RemoveCloseSuccessors(0);
        ExpectGapsAsScanned(d, rng, "repeats removed");
    }
}

// The index of the steps finds a lone gap, and a lone joined step among gaps, at an odd or an
// even place of a block, in a series' first block or a later one, of points appended one by one.
TEST(ChartIndex, ALoneGapOrJoinedStepIsFoundAnywhereInABlock) {
    const std::size_t n = 4096, from = 3072;
    for (const std::size_t at : {1, 2, 3, 126, 127, 128, 129, 1001, 2047, 2048, 2049, 2175, 4095}) {
        // Steps of 1 but the one into `at` (50); from `from` on, steps of 10 but one (1).
        const std::size_t joined = from + at % (n - from);
        TDataSeries lone, among;
        double x = 0, y = 0;
        for (std::size_t i = 0; i < n; ++i) {
            lone.Append({x += i == at ? 50 : 1, 0});
            among.Append({y += i < from || i == joined ? 1 : 10, 0});
        }
        EXPECT_EQ(lone.NextGap(0, n), at) << at;
        EXPECT_EQ(lone.NextGap(at + 1, n), n) << at;
        EXPECT_FALSE(among.AllGaps(from, n)) << joined;
        EXPECT_TRUE(among.AllGaps(from, joined) && among.AllGaps(joined + 1, n)) << joined;
        EXPECT_EQ(among.NextGap(from, n), joined == from ? from + 1 : from) << joined;
    }
}

// The typical step of irregular steps lies within the buckets' width of the median.
TEST(ChartIndex, TypicalStepOfJitteredStepsIsNearTheMedian) {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> jitter(0, 0.02);
    TDataSeries d;
    double x = 1000;
    std::vector<double> steps;
    for (int i = 0; i < 5001; ++i) {
        const double step = (i % 10 == 0 ? 7 : 1) + jitter(rng);
        x += step;
        d.Append({x, 0});
    }
    for (std::size_t i = 1; i < d.Size(); ++i)
        steps.push_back(d[i].x - d[i - 1].x);
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    const double median = steps[steps.size() / 2];
    EXPECT_NEAR(d.TypicalStep(), median, median * 0.0625);
    EXPECT_TRUE(d.GapBefore(10)); // a 7 s step among 1 s ones
    EXPECT_FALSE(d.GapBefore(11));
}

// The point store keeps every point as it grows, as points go in and out anywhere (one of its
// own put before it), and when copied, moved, resized and shrunk.
TEST(ChartIndex, PointStoreKeepsItsPointsAsItGrows) {
    TPointArray a;
    auto expectRamp = [&a](const char* when) {
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i].x, double(i)) << when << " at " << i;
    };
    for (std::size_t n : {std::size_t(1000), std::size_t(20000), std::size_t(3000000)}) {
        while (a.size() < n)
            a.push_back({double(a.size()), -double(a.size())});
        expectRamp("grown");
    }
    a.push_back(a[5]); // a point of the array itself, where the array grows
    EXPECT_EQ(a.back().x, 5);
    a.pop_back();
    a.insert(0, a[5]); // and put before it
    EXPECT_EQ(a[0].x, 5);
    a.erase(0);
    const TPointArray copy = a;
    const std::vector<TPoint> asVector = a;
    TPointArray moved = std::move(a);
    EXPECT_TRUE(a.empty());
    ASSERT_EQ(moved.size(), copy.size());
    ASSERT_EQ(asVector.size(), copy.size());
    EXPECT_EQ(moved.back().y, -double(moved.size() - 1));
    EXPECT_EQ(copy.back().y, moved.back().y);
    moved.resize(300000);
    moved.shrink_to_fit();
    EXPECT_EQ(moved.capacity(), 300000u);
    moved.resize(1000);
    moved.shrink_to_fit();
    std::swap(a, moved);
    expectRamp("shrunk");
    EXPECT_EQ(a.size(), 1000u);
    a.resize(1010); // what a store grows by is zero
    EXPECT_EQ(a.back().x, 0);
    EXPECT_EQ(a.back().y, 0);
}

// A store that cannot have the memory it asks for throws std::bad_alloc (a load reports it as
// its error) and keeps its points: asked for more than memory can address, or, in a child that
// the limit cannot outlive, for more than a limit on the process's size leaves it. The child
// returns 0 when it does.
#ifdef __linux__
int GrowUnderASizeLimit() {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t kb = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            kb = std::stoul(line.substr(7));
    rlimit size;
    size.rlim_cur = size.rlim_max = rlim_t(kb + (std::size_t(256) << 10)) * 1024;
    if (kb == 0 || setrlimit(RLIMIT_AS, &size) != 0)
        return 2;
    TPointArray a;
    for (std::size_t i = 0; i < 1000000; ++i)
        a.push_back({double(i), 1});
    try {
        a.reserve(std::size_t(1) << 32);
        return 3;
    } catch (const std::bad_alloc&) {
    }
    try {
        a.Extend(std::size_t(1) << 32);
        return 4;
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != double(i))
            return 5;
    return a.size() == 1000000 ? 0 : 6;
}
#endif

// The sanitizers' allocators end the process where an allocation fails.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

TEST(ChartIndex, PointStoreThatCannotGrowThrowsAndKeepsItsPoints) {
    TPointArray a;
    for (std::size_t i = 0; i < 1000; ++i)
        a.push_back({double(i), 1});
    for (const std::size_t n : {std::numeric_limits<std::size_t>::max(),
                                std::numeric_limits<std::size_t>::max() / sizeof(TPoint) + 1}) {
        EXPECT_THROW(a.reserve(n), std::bad_alloc) << n;
        EXPECT_THROW(a.Extend(n), std::bad_alloc) << n;
        EXPECT_THROW(a.resize(n), std::bad_alloc) << n;
    }
    ASSERT_EQ(a.size(), 1000u);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i].x, double(i)) << i;
#ifdef __linux__
    if (Sanitized)
        GTEST_SKIP() << "the sanitizers end a process whose allocation fails";
    EXPECT_EXIT(std::_Exit(GrowUnderASizeLimit()), testing::ExitedWithCode(0), "");
#endif
}

// The typical step worked out from every step: the steps that move forward in buckets of 16 a
// doubling, each bucket's sum taken in the points' order; the mean of the bucket of each middle
// step (within that bucket's bounds), and the mean of the two.
double ReferenceTypicalStep(const std::vector<TPoint>& pts) {
    std::map<std::uint64_t, std::pair<std::int64_t, double>> buckets;
    std::int64_t steps = 0;
    auto keyOf = [](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits >> TDataSeries::KeyShift;
    };
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double step = pts[i].x - pts[i - 1].x;
        if (!(step > 0))
            continue;
        const double kept =
            std::clamp(step, TDataSeries::LowestKeyedStep, TDataSeries::HighestKeyedStep);
        auto& b = buckets[keyOf(kept)];
        ++b.first;
        b.second += kept;
        ++steps;
    }
    if (steps == 0)
        return 0;
    auto meanAt = [&](std::int64_t rank) {
        for (const auto& [key, b] : buckets) {
            if (rank < b.first) {
                auto start = [](std::uint64_t k) {
                    const std::uint64_t bits = k << TDataSeries::KeyShift;
                    double v;
                    std::memcpy(&v, &bits, sizeof v);
                    return v;
                };
                return std::clamp(b.second / double(b.first), start(key), start(key + 1));
            }
            rank -= b.first;
        }
        return 0.0;
    };
    const double low = meanAt((steps - 1) / 2), high = meanAt(steps / 2);
    return low == high ? low : (low + high) / 2;
}

// Appended points, one by one or in a run, give the same series and index as the same points
// assigned at once.
TEST(ChartIndex, AppendedPointsIndexAsAssignedOnes) {
    std::mt19937_64 rng(11);
    std::vector<TPoint> pts;
    double x = 0;
    for (int i = 0; i < 100000; ++i) {
        x += rng() % 50 == 0 ? 40 : 0.5 + double(rng() % 3);
        pts.push_back({x, double(rng() % 1000) - 500});
    }
    TDataSeries one, run, assigned;
    for (const TPoint& p : pts)
        one.Append(p);
    run.Append(pts.data(), pts.data() + 777);
    run.Append(pts.data() + 777, pts.data() + pts.size());
    assigned.Assign(pts);
    for (const TDataSeries* d : {&one, &run}) {
        EXPECT_EQ(d->GapThreshold(), assigned.GapThreshold());
        for (int q = 0; q < 500; ++q) {
            std::size_t b = rng() % pts.size(), e = rng() % pts.size();
            if (b > e)
                std::swap(b, e);
            const TColumnSummary s = d->SummarizeIndices(b, e), t = assigned.SummarizeIndices(b, e);
            ASSERT_EQ(std::make_tuple(s.Any, s.MinY, s.MaxY),
                      std::make_tuple(t.Any, t.MinY, t.MaxY));
            ASSERT_EQ(d->NextGap(b, e), assigned.NextGap(b, e));
            ASSERT_EQ(d->AllGaps(b, e), assigned.AllGaps(b, e));
        }
    }
}

// The typical step of points appended one by one (asked for now and then meanwhile), in a run, or
// assigned at once is the one worked out from every step. Most come at a clocked pace (steps of
// one bucket that differ in their last bits, the median's bucket) among uneven ones.
TEST(ChartIndex, AppendedPointsHaveTheTypicalStepOfEveryStep) {
    std::mt19937_64 rng(11);
    std::vector<TPoint> pts;
    double x = 0;
    for (int i = 0; i < 100500; ++i) {
        const bool clocked = i / 1000 % 3 != 0;
        x += clocked ? 0.1 : rng() % 50 == 0 ? 40 : 0.5 + double(rng() % 3);
        pts.push_back({x, 0});
    }
    TDataSeries one, run, assigned;
    for (const TPoint& p : pts) {
        one.Append(p);
        if (rng() % 300 == 0)
            (void)one.TypicalStep();
    }
    run.Append(pts.data(), pts.data() + 777);
    run.Append(pts.data() + 777, pts.data() + pts.size());
    assigned.Assign(pts);
    const double typical = ReferenceTypicalStep(pts);
    for (const TDataSeries* d : {&one, &run, &assigned})
        EXPECT_EQ(d->TypicalStep(), typical);
}
