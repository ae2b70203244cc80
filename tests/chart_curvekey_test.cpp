// Telling the curves of a graph apart: colours alike or not, the next colour free, a graph's
// curves coloured apart around its live ones, names made unique, one series taken out.
#include "chart/curvekey.h"
#include "chart/xygraph.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<TColor>& Palette() {
    return CurvePalette();
}

TEST(CurveColors, WhichColoursAreAlike) {
    const struct {
        const char* name;
        TColor a, b;
        bool alike;
    } cases[] = {
        {"the same", 0x00123456, 0x00123456, true},
        {"full blue and a darker blue", 0x00FF0000, 0x00C00000, true},
        {"full red and a darker red", 0x000000FF, 0x000000C0, true},
        {"two greys", 0x00808080, 0x00606060, true},
        {"green and lime", 0x00008000, 0x0000C878, false},
        {"black and white", 0x00000000, 0x00FFFFFF, false},
        {"red and blue", 0x000000C0, 0x00C00000, false},
        {"a system colour, whose look is not known", TColor(0xFF000005), 0x00000000, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorsAlike(c.a, c.b), c.alike) << c.name;
        EXPECT_EQ(ColorsAlike(c.b, c.a), c.alike) << c.name;
    }
    for (std::size_t i = 0; i < Palette().size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(ColorsAlike(Palette()[i], Palette()[j])) << i << " " << j;
}

TEST(CurveColors, TheNextColourIsTheFirstOfThePaletteAlikeNoneInUse) {
    std::vector<TColor> allOfPalette = Palette();
    std::vector<TColor> many;
    for (int i = 0; i < 400; ++i) // more than the hues spread past the palette
        many.push_back(TColor(i * 0x010203 & 0x00FFFFFF));
    many.insert(many.end(), Palette().begin(), Palette().end());
    const struct {
        const char* name;
        std::vector<TColor> inUse;
        int expected; // index into the palette; -1: any colour alike none in use
    } cases[] = {
        {"nothing in use", {}, 0},
        {"the first in use", {Palette()[0]}, 1},
        {"one alike the first in use", {0x00101010}, 1},
        {"the first two in use, the other way round", {Palette()[1], Palette()[0]}, 2},
        {"a system colour in use", {TColor(0xFF000005)}, 0},
        {"the whole palette in use", allOfPalette, -1},
    };
    for (const auto& c : cases) {
        const TColor next = NextCurveColor(c.inUse);
        if (c.expected >= 0) {
            EXPECT_EQ(next, Palette()[std::size_t(c.expected)]) << c.name;
        } else {
            for (TColor used : c.inUse)
                EXPECT_FALSE(ColorsAlike(next, used)) << c.name;
        }
    }
    // With every hue taken the next is at least no colour in use exactly.
    const TColor crowded = NextCurveColor(many);
    for (TColor used : many)
        EXPECT_NE(crowded, used);
}

// Live series 1 in green, then curves of files: one in green too, one in a blue alike the
// reserved blue, one in a colour of its own, and two alike each other.
TEST(CurveColors, EveryCurveButTheLiveOneTakesAColourAlikeNoOther) {
    TxyGraph graph;
    const TColor colours[] = {0x00008000, 0x00008000, 0x00FF0000,
                              0x00A000FF, 0x00000000, 0x00101010};
    for (int n = 1; n <= 6; ++n) {
        graph.GetSeries(n).SetLineColor(colours[n - 1]);
        graph.GetSeries(n).SetPointColor(colours[n - 1]);
    }
    const std::vector<TColor> reserved = {0x00C00000}; // a charger's blue
    SpreadCurveColors(graph, {1}, reserved);

    EXPECT_EQ(graph.FindSeries(1)->LineColor(), 0x00008000); // the live curve keeps its own
    EXPECT_EQ(graph.FindSeries(4)->LineColor(), 0x00A000FF); // alike none: kept
    EXPECT_EQ(graph.FindSeries(5)->LineColor(), 0x00000000); // the first of two alike keeps it
    for (int n = 1; n <= 6; ++n) {
        const TSeries& s = *graph.FindSeries(n);
        EXPECT_EQ(s.PointColor(), s.LineColor()) << n;
        for (TColor r : reserved)
            EXPECT_FALSE(ColorsAlike(s.LineColor(), r)) << n;
        for (int m = 1; m < n; ++m)
            EXPECT_FALSE(ColorsAlike(s.LineColor(), graph.FindSeries(m)->LineColor()))
                << n << " and " << m;
    }
    // Again, nothing changes.
    std::vector<TColor> before;
    for (int n = 1; n <= 6; ++n)
        before.push_back(graph.FindSeries(n)->LineColor());
    SpreadCurveColors(graph, {1}, reserved);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(graph.FindSeries(n)->LineColor(), before[std::size_t(n - 1)]) << n;
}

TEST(CurveNames, ANameAnotherCurveHasTakesTheNextNumber) {
    TxyGraph graph;
    graph.GetSeries(1).SetSeriesName("run");
    graph.GetSeries(2).SetSeriesName("run (2)");
    graph.GetSeries(3).SetSeriesName("Live");
    const struct {
        QString name, unique;
    } cases[] = {
        {"charge", "charge"},       {"run", "run (3)"}, {"Live", "Live (2)"},
        {"run (2)", "run (2) (2)"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniqueCurveName(graph, c.name), c.unique) << c.name.toStdString();
}

TEST(DeleteSeries, TakesOutOneSeriesAndLeavesTheOthersAndTheZoom) {
    TxyGraph graph;
    for (int n = 1; n <= 3; ++n)
        graph.GetSeries(n).InsertPoint(n, n);
    std::vector<int> deleted;
    graph.OnDeleteSeries = [&](TSeries&, std::int32_t number) { deleted.push_back(number); };
    const long replaced = graph.ReplaceCount();
    const long redraws = graph.RedrawCount();
    graph.DeleteSeries(2);
    graph.DeleteSeries(7); // none of that number: nothing happens
    ASSERT_EQ(graph.NumberOfSeries(), 2);
    EXPECT_EQ(graph.SeriesAt(0).SeriesNumber(), 1);
    EXPECT_EQ(graph.SeriesAt(1).SeriesNumber(), 3);
    EXPECT_FALSE(graph.FindSeries(2));
    EXPECT_EQ(deleted, std::vector<int>{2});
    EXPECT_EQ(graph.ReplaceCount(), replaced);
    EXPECT_EQ(graph.RedrawCount(), redraws + 1);
}

} // namespace
