// InsertPoint: ordering, replacement, tolerance, duplicates, extents, AutoZero, point limit.
#include "chart/xygraph.h"

#include "testwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

Points PointsOf(const TSeries& s) {
    Points out;
    for (const TPoint& p : s.Points())
        out.emplace_back(p.x, p.y);
    return out;
}

struct InsertCase {
    const char* name;
    double tolerance;
    bool duplicates;
    Points inserts;
    Points expected;
};

class ChartInsertTable : public ::testing::TestWithParam<InsertCase> {};

TEST_P(ChartInsertTable, HoldsPointsInAscendingX) {
    const InsertCase& c = GetParam();
    TxyGraph graph;
    TSeries& s = graph.GetSeries(1);
    s.SetNumericalTolerance(c.tolerance);
    s.SetDuplicatesAllowed(c.duplicates);
    for (auto [x, y] : c.inserts)
        s.InsertPoint(x, y);
    EXPECT_EQ(PointsOf(s), c.expected);
    EXPECT_EQ(s.PointCount(), int(c.expected.size()));
}

const double NaN = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartInsertTable,
    ::testing::Values(
        InsertCase{"single", 0, false, {{2, 5}}, {{2, 5}}},
        InsertCase{
            "out_of_order", 0, false, {{1, 10}, {3, 30}, {2, 20}}, {{1, 10}, {2, 20}, {3, 30}}},
        InsertCase{"replace_last",
                   0,
                   false,
                   {{1, 10}, {3, 30}, {2, 20}, {3, 33}},
                   {{1, 10}, {2, 20}, {3, 33}}},
        InsertCase{"replace_inner",
                   0,
                   false,
                   {{1, 10}, {2, 20}, {3, 30}, {2, 22}},
                   {{1, 10}, {2, 22}, {3, 30}}},
        InsertCase{"before_first", 0, false, {{5, 1}, {6, 2}, {-1, 3}}, {{-1, 3}, {5, 1}, {6, 2}}},
        InsertCase{"duplicates_kept",
                   0,
                   true,
                   {{1, 10}, {1, 11}, {0, 1}, {1, 12}},
                   {{0, 1}, {1, 10}, {1, 11}, {1, 12}}},
        InsertCase{"duplicate_out_of_order_goes_first",
                   0,
                   true,
                   {{1, 10}, {2, 20}, {1, 11}},
                   {{1, 11}, {1, 10}, {2, 20}}},
        InsertCase{"tolerance_overwrites_last",
                   0.5,
                   false,
                   {{1, 10}, {2, 20}, {2.3, 23}},
                   {{1, 10}, {2.3, 23}}},
        InsertCase{"tolerance_overwrites_inner",
                   0.5,
                   false,
                   {{1, 10}, {3, 30}, {1.2, 12}},
                   {{1.2, 12}, {3, 30}}},
        InsertCase{"tolerance_inserts_when_far",
                   0.5,
                   false,
                   {{1, 10}, {3, 30}, {2, 20}, {-1, 0}},
                   {{-1, 0}, {1, 10}, {2, 20}, {3, 30}}},
        InsertCase{"tolerance_edge_overwrites",
                   0.5,
                   false,
                   {{1, 10}, {3, 30}, {2.5, 25}},
                   {{1, 10}, {2.5, 25}}},
        // Duplicates with a tolerance: the point goes to its place in x, never before a smaller x.
        InsertCase{"duplicates_ignore_tolerance",
                   0.5,
                   true,
                   {{1, 10}, {2, 20}, {3, 30}, {2.5, 25}},
                   {{1, 10}, {2, 20}, {2.5, 25}, {3, 30}}},
        // A negative tolerance never overwrites and never breaks the order.
        InsertCase{"negative_tolerance",
                   -1,
                   false,
                   {{1, 10}, {2, 20}, {3, 30}, {1.5, 15}, {2, 21}},
                   {{1, 10}, {1.5, 15}, {2, 21}, {2, 20}, {3, 30}}},
        // x - t rounds down onto a point just below x: that point is within the tolerance,
        // and the new one takes its place rather than going before it.
        InsertCase{"tolerance_rounding_keeps_order",
                   0.1,
                   false,
                   {{2.797816145904856, 1}, {5, 5}, {2.897816145904856, 2}},
                   {{2.897816145904856, 2}, {5, 5}}},
        InsertCase{"nan_tolerance_keeps_order",
                   NaN,
                   false,
                   {{1, 10}, {3, 30}, {2, 20}},
                   {{1, 10}, {2, 20}, {3, 30}}},
        InsertCase{"nan_x_not_kept", 0, false, {{1, 10}, {NaN, 5}, {2, 20}}, {{1, 10}, {2, 20}}},
        InsertCase{"infinite_x_ordered",
                   0,
                   false,
                   {{1, 10}, {INFINITY, 1}, {-INFINITY, 2}, {5, 50}},
                   {{-INFINITY, 2}, {1, 10}, {5, 50}, {INFINITY, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once earlier points lie closer than a raised tolerance, a replacement still keeps x order.
TEST(ChartInsert, ReplacementAfterRaisedToleranceKeepsOrder) {
    TxyGraph graph;
    TSeries& s = graph.GetSeries(1);
    for (double x : {1.0, 1.2, 1.4, 3.0})
        s.InsertPoint(x, x);
    s.SetNumericalTolerance(0.5);
    s.InsertPoint(1.45, 9);
    EXPECT_EQ(PointsOf(s), (Points{{1.2, 1.2}, {1.4, 1.4}, {1.45, 9}, {3, 3}}));
}

// Binary search gives what the walk gives, wherever the walk keeps the order. With a tolerance
// the walk can replace a point by one beyond its successor; from there on only the order is
// checked.
TEST(ChartInsert, MatchesTheWalkOnRandomData) {
    struct Mode {
        double t;
        bool d;
    };
    auto ascending = [](const Points& p) {
        return std::is_sorted(p.begin(), p.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    std::mt19937 rng(7);
    for (Mode m : {Mode{0, false}, Mode{0, true}, Mode{0.75, false}, Mode{3, false}}) {
        TxyGraph graph;
        graph.SetPlotting(false);
        TSeries& s = graph.GetSeries(1);
        s.SetNumericalTolerance(m.t);
        s.SetDuplicatesAllowed(m.d);
        Points ref;
        std::uniform_int_distribution<int> xs(0, 400);
        int compared = 0;
        for (int i = 0; i < 3000; ++i) {
            const double x = xs(rng) / 4.0, y = i;
            s.InsertPoint(x, y);
            WalkInsert(ref, x, y, m.t, m.d);
            if (ascending(ref)) {
                ASSERT_EQ(PointsOf(s), ref) << "tolerance " << m.t << " insert " << i;
                ++compared;
            } else {
                ASSERT_TRUE(ascending(PointsOf(s)));
                ref = PointsOf(s);
            }
        }
        EXPECT_GT(compared, 1500) << "tolerance " << m.t;
    }
}

struct ExtentCase {
    const char* name;
    bool autoZero;
    Points inserts;
    double xmin, xmax, ymin, ymax, zero;
};

class ChartExtentTable : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(ChartExtentTable, KeepsExtents) {
    const ExtentCase& c = GetParam();
    TxyGraph graph;
    TSeries& s = graph.GetSeries(1);
    s.SetAutoZero(c.autoZero);
    for (auto [x, y] : c.inserts)
        s.InsertPoint(x, y);
    s.UpdateExtents();
    EXPECT_EQ(s.XMin(), c.xmin);
    EXPECT_EQ(s.XMax(), c.xmax);
    EXPECT_EQ(s.YMin(), c.ymin);
    EXPECT_EQ(s.YMax(), c.ymax);
    EXPECT_EQ(s.ZeroValue(), c.zero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartExtentTable,
    ::testing::Values(
        ExtentCase{"single", false, {{2, 5}}, 2, 2, 5, 5, 0},
        ExtentCase{"widen", false, {{2, 5}, {1, -3}, {4, 1}}, 1, 4, -3, 5, 0},
        // Replacing a point never shrinks the extents.
        ExtentCase{"overwrite_keeps", false, {{1, 1}, {2, 10}, {2, 2}}, 1, 2, 1, 10, 0},
        // The only point replaced: the extents follow it.
        ExtentCase{"overwrite_single", false, {{1, 10}, {1, 2}}, 1, 1, 2, 2, 0},
        ExtentCase{"non_finite_y_ignored",
                   false,
                   {{1, 1}, {2, INFINITY}, {3, NAN}, {4, 2}},
                   1,
                   4,
                   1,
                   2,
                   0},
        ExtentCase{"autozero_first", true, {{3, 5}}, 3, 3, 0, 0, 5},
        ExtentCase{"autozero_higher", true, {{3, 5}, {4, 8}}, 3, 4, 0, 3, 5},
        // A lower y moves the zero and the extents are taken again from all points.
        ExtentCase{"autozero_lower", true, {{3, 5}, {4, 8}, {5, 2}, {6, 12}}, 3, 6, 0, 10, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartInsert, AutoZeroDefersUntilUpdate) {
    TxyGraph graph;
    graph.SetPlotting(false); // a redraw would take the extents again
    TSeries& s = graph.GetSeries(1);
    s.SetAutoZero(true);
    s.InsertPoint(0, 5);
    s.InsertPoint(1, 7);
    s.InsertPoint(2, 3);
    EXPECT_TRUE(s.ExtentsPending());
    s.InsertPoint(3, 20);
    EXPECT_EQ(s.YMax(), 2); // not widened while pending
    s.UpdateExtents();
    EXPECT_FALSE(s.ExtentsPending());
    EXPECT_EQ(s.YMax(), 17);
    EXPECT_EQ(s.XMax(), 3);
}

// The extents of finite coordinates worked out from every point, -0 below +0.
std::vector<std::uint64_t> ReferenceExtents(const TSeries& s) {
    auto below = [](double v, double held) { return v < held || (v == held && std::signbit(v)); };
    bool hasX = false, hasY = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const TPoint& p : s.Points()) {
        const double y = p.y - s.ZeroValue();
        if (std::isfinite(p.x)) {
            x0 = !hasX || below(p.x, x0) ? p.x : x0;
            x1 = !hasX || below(x1, p.x) ? p.x : x1;
            hasX = true;
        }
        if (std::isfinite(y)) {
            y0 = !hasY || below(y, y0) ? y : y0;
            y1 = !hasY || below(y1, y) ? y : y1;
            hasY = true;
        }
    }
    const double values[] = {x0, x1, y0, y1, double(hasX), double(hasY)};
    std::vector<std::uint64_t> bits(std::size(values));
    std::memcpy(bits.data(), values, sizeof values);
    return bits;
}

std::vector<std::uint64_t> ExtentsOf(const TSeries& s) {
    const double values[] = {
        s.XMin(), s.XMax(), s.YMin(), s.YMax(), double(s.HasXExtent()), double(s.HasYExtent())};
    std::vector<std::uint64_t> bits(std::size(values));
    std::memcpy(bits.data(), values, sizeof values);
    return bits;
}

// Points appended one by one have the extents of all their points whenever these are asked for
// (after a few points or a thousand, from the callback of the point limit, when the zero value
// moves and after): x across -0 and +0, y with zeros of both signs, infinities and NaN.
TEST(ChartInsert, AppendedPointsHaveTheExtentsOfAllTheirPoints) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pause(1, 1500), kind(0, 40);
    for (const std::int32_t limit : {0, 3000}) {
        TxyGraph graph;
        graph.SetPlotting(false);
        TSeries& s = graph.GetSeries(1);
        s.SetPointLimit(limit);
        int calls = 0;
        graph.OnTooManyPoints = [&](TxyGraph&, int) {
            if (++calls % 97 == 0) {
                ASSERT_EQ(ExtentsOf(s), ReferenceExtents(s)) << "point " << s.PointCount();
            }
        };
        for (int i = -2000, next = pause(rng); i < 8000; ++i) {
            const int k = kind(rng);
            const double y = k == 0   ? 0.0
                             : k == 1 ? -0.0
                             : k == 2 ? INFINITY
                             : k == 3 ? NAN
                                      : std::sin(i);
            s.InsertPoint(i == 0 ? -0.0 : i * 0.25, i > 3000 && i < 3500 ? -std::abs(y) : y);
            if (i == 5000) { // until the update, the extents measured from the old zero
                const auto before = ReferenceExtents(s);
                s.SetZeroValue(0.5);
                ASSERT_EQ(ExtentsOf(s), before);
            }
            if (--next == 0 || i == 5000) {
                s.UpdateExtents();
                ASSERT_EQ(ExtentsOf(s), ReferenceExtents(s)) << "limit " << limit << " point " << i;
                next = pause(rng);
            }
        }
        EXPECT_EQ(ExtentsOf(s), ReferenceExtents(s)) << "limit " << limit;
    }
}

TEST(ChartInsert, PointLimitOnlyNotifies) {
    for (auto [limit, inserts, calls] : {std::tuple{3, 5, 2}, std::tuple{0, 5, 0},
                                         std::tuple{TSeries::DefaultPointLimit, 30001, 1}}) {
        TxyGraph graph;
        std::vector<int> seen;
        graph.OnTooManyPoints = [&](TxyGraph& g, int n) {
            EXPECT_EQ(&g, &graph);
            seen.push_back(n);
        };
        graph.SetPlotting(false);
        TSeries& s = graph.GetSeries(4);
        EXPECT_EQ(s.PointLimit(), TSeries::DefaultPointLimit);
        s.SetPointLimit(limit);
        for (int i = 0; i < inserts; ++i)
            s.InsertPoint(i, i);
        EXPECT_EQ(s.PointCount(), inserts);
        EXPECT_EQ(seen, std::vector<int>(std::size_t(calls), 4)) << "limit " << limit;
    }
}

// --- many points at once -----------------------------------------------------------------------

// What a series shows of its points and extents, bit for bit (signed zeros, NaN y).
std::vector<std::uint64_t> StateOf(const TSeries& s) {
    std::vector<double> values;
    for (const TPoint& p : s.Points())
        values.insert(values.end(), {p.x, p.y});
    values.insert(values.end(),
                  {s.XMin(), s.XMax(), s.YMin(), s.YMax(), s.ZeroValue(), double(s.HasXExtent()),
                   double(s.HasYExtent()), double(s.ExtentsPending()), double(s.AutoZero())});
    std::vector<std::uint64_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
    return bits;
}

struct PlaceMode {
    double tolerance;
    bool duplicates;
    bool autoZero;
};

// A series of one graph with the mode's rule, and the calls of OnTooManyPoints counted.
struct Placed {
    TxyGraph graph;
    TSeries& series;
    int tooMany = 0;
    explicit Placed(const PlaceMode& m) : series(graph.GetSeries(1)) {
        graph.SetPlotting(false);
        graph.OnTooManyPoints = [this](TxyGraph&, int) { ++tooMany; };
        series.SetPointLimit(40);
        series.SetNumericalTolerance(m.tolerance);
        series.SetDuplicatesAllowed(m.duplicates);
        series.SetAutoZero(m.autoZero);
    }
};

// Placing many points at once ends exactly where placing them one by one ends (the reference):
// random orders with many equal x, replacements within a tolerance, odd values of x, and points
// already held, some of equal x.
TEST(ChartInsertPoints, EndsWhereOneByOneEnds) {
    const PlaceMode modes[] = {{0, false, false}, {0, true, false},   {0.75, false, false},
                               {3, false, true},  {-1, false, false}, {NAN, false, false},
                               {0.5, true, true}, {0, false, true},   {INFINITY, false, false}};
    const double odd[] = {NAN, INFINITY, -INFINITY, 0.0, -0.0, 1e-300};
    std::mt19937 rng(13);
    for (const PlaceMode& m : modes) {
        for (int round = 0; round < 12; ++round) {
            std::uniform_int_distribution<int> xs(0, 30 + 150 * (round % 3));
            std::vector<TPoint> held, more;
            for (int i = 0; i < round * 5; ++i)
                held.push_back({xs(rng) / 4.0, double(i)});
            if (round % 2)
                std::sort(held.begin(), held.end(),
                          [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
            for (int i = 0; i < 400; ++i)
                more.push_back({rng() % 50 ? xs(rng) / 4.0 : odd[rng() % std::size(odd)],
                                rng() % 40 ? double(xs(rng) - 200) : NAN});
            if (round % 4 == 3) // the system's own files: ascending, then a stray point
                std::sort(more.begin(), more.end() - 1,
                          [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
            Placed one(m), many(m), chunked(m), written(m);
            for (Placed* p : {&one, &many, &chunked, &written}) {
                // Points held from before, some of equal x (a negative tolerance lets them in).
                p->series.SetNumericalTolerance(round % 3 ? m.tolerance : -1);
                for (const TPoint& h : held)
                    p->series.InsertPoint(h.x, h.y);
                p->series.SetNumericalTolerance(m.tolerance);
            }
            for (const TPoint& p : more)
                one.series.InsertPoint(p.x, p.y);
            many.series.InsertPoints(more);
            // In chunks, and written straight into the series: each chunk's answer the same.
            for (std::size_t at = 0, n; at < more.size(); at += n) {
                n = std::min<std::size_t>(37 + round, more.size() - at);
                const TPoint* chunk = more.data() + at;
                bool allAtEnd = false;
                ASSERT_TRUE(written.series.InsertWritten(
                    n, [&](TPoint* out) { return std::copy(chunk, chunk + n, out), true; },
                    allAtEnd));
                ASSERT_EQ(allAtEnd, chunked.series.InsertPoints(chunk, chunk + n)) << at;
            }
            for (const Placed* p : {&many, &chunked, &written}) {
                ASSERT_EQ(StateOf(p->series), StateOf(one.series))
                    << "tolerance " << m.tolerance << " duplicates " << m.duplicates << " round "
                    << round << " way "
                    << (p == &many      ? 0
                        : p == &chunked ? 1
                                        : 2);
                ASSERT_EQ(p->tooMany, one.tooMany) << "tolerance " << m.tolerance;
                ASSERT_EQ(p->series.Data().TypicalStep(), one.series.Data().TypicalStep());
            }
            ASSERT_TRUE(std::is_sorted(one.series.Points().begin(), one.series.Points().end(),
                                       [](const TPoint& a, const TPoint& b) { return a.x < b.x; }));
        }
    }
}

// A run's extents where zeros of both signs meet (the smaller is -0, the larger +0, as one by
// one), and where an infinity or a NaN is left out; also when the index gives a run's y.
TEST(ChartInsertPoints, ARunsExtentsKeepTheSignOfZero) {
    std::vector<TPoint> longRun;
    for (int i = 1; i <= 1000; ++i)
        longRun.push_back({double(i), i == 300 ? NAN : i % 250 == 0 ? 0.0 : std::sin(i)});
    longRun[600].y = -0.0;
    const std::vector<TPoint> runs[] = {
        {{-0.0, 1}, {0.0, -0.0}, {0.0, 0.0}, {1, 2}},
        {{0.0, 0.0}, {-0.0, -0.0}, {-0.0, 3}},
        {{-1, -0.0}, {-0.0, 0.0}, {2, -0.0}},
        {{0.0, 1}, {1, INFINITY}, {2, NAN}, {INFINITY, -0.0}},
        {{1, 5}, {2, 0.0}, {3, -0.0}, {4, 7}},
        {{-5, 1}, {-4, NAN}, {-3, -INFINITY}, {-2, 2}},
        {{-5, 1}, {-4, -3}, {-3, 2}},
        longRun,
    };
    for (const bool held : {false, true}) {
        for (const auto& run : runs) {
            Placed one({0, true, false}), many({0, true, false});
            for (Placed* p : {&one, &many})
                if (held)
                    p->series.InsertPoint(-0.0, 0.0);
            for (const TPoint& p : run)
                one.series.InsertPoint(p.x, p.y);
            many.series.InsertPoints(run);
            EXPECT_EQ(StateOf(many.series), StateOf(one.series)) << held << " " << run[0].x;
        }
    }
}

// Points that arrive in descending x, as a foreign file may hold them: the walk from the
// smallest x (the rule as written) finds each place at once, so it stays a quick reference.
TEST(ChartInsertPoints, DescendingPointsAsTheWalkPlacesThem) {
    std::list<std::pair<double, double>> walked;
    std::vector<TPoint> points;
    for (int i = 0; i < 100000; ++i) {
        const double x = 100000 - i - (i % 7 == 3); // every seventh point repeats an x
        points.push_back({x, double(i)});
        WalkInsert(walked, x, double(i), 0, false);
    }
    TxyGraph graph;
    graph.SetPlotting(false);
    TSeries& s = graph.GetSeries(1);
    s.InsertPoints(points);
    ASSERT_EQ(std::size_t(s.PointCount()), walked.size());
    EXPECT_TRUE(std::equal(
        walked.begin(), walked.end(), s.Points().begin(),
        [](const auto& w, const TPoint& p) { return w.first == p.x && w.second == p.y; }));
    EXPECT_EQ(s.XMin(), walked.front().first);
    EXPECT_EQ(s.XMax(), 100000);
}

// The live path: a point at the end never walks, and many points redraw once.
TEST(ChartInsertPoints, RedrawsOnceWhilePlotting) {
    TxyGraph graph;
    TSeries& s = graph.GetSeries(1);
    const long before = graph.RedrawCount();
    s.InsertPoints({{3, 1}, {1, 2}, {2, 3}});
    EXPECT_EQ(graph.RedrawCount(), before + 1);
    EXPECT_EQ(PointsOf(s), (Points{{1, 2}, {2, 3}, {3, 1}}));
    s.InsertPoints({});
    EXPECT_EQ(graph.RedrawCount(), before + 1);
    // Written in place: one redraw; a write that fails takes nothing and draws nothing.
    bool allAtEnd = false;
    EXPECT_TRUE(s.InsertWritten(
        2,
        [](TPoint* out) {
            return out[0] = {5, 1}, out[1] = {4, 2}, true;
        },
        allAtEnd));
    EXPECT_FALSE(allAtEnd);
    EXPECT_EQ(graph.RedrawCount(), before + 2);
    EXPECT_FALSE(s.InsertWritten(
        3,
        [](TPoint* out) {
            return out[0] = {9, 9}, false;
        },
        allAtEnd));
    EXPECT_FALSE(allAtEnd);
    EXPECT_EQ(graph.RedrawCount(), before + 2);
    EXPECT_TRUE(s.InsertWritten(
        0, [](TPoint*) { return true; }, allAtEnd));
    EXPECT_TRUE(allAtEnd);
    EXPECT_EQ(graph.RedrawCount(), before + 2);
    EXPECT_EQ(PointsOf(s), (Points{{1, 2}, {2, 3}, {3, 1}, {4, 2}, {5, 1}}));
}

} // namespace
