// Graph records: the default record byte for byte, round trips, tolerant reading, the setter
// rules during a load, and every failure with the state it leaves.
#include "testgraphfile.h"

#include "testwalk.h"

#include "graphfile/graphrecord.h"
#include "graphfile/xyreader.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <tuple>

using namespace gft;

namespace {

QByteArray defaultRecord() {
    const TFont font; // fonts are not reset: the chart's creation font
    const int white = 0xFFFFFF;
    QByteArray r = hex("06 09 78 79 67 67 30 33 2E 30 31");
    r += S(99, "Appearance") + B(1, false) + I(2, 0) + I(3, white) + I(4, white) + B(5, false) +
         I(7, 0xC0C0C0) + I(8, 2) + B(9, true) + B(10, false) + B(11, false) + B(12, true) +
         S(13, "xyGraph 3.01") + I(14, 5) + I(15, 50) + F(16, font) + F(17, font) + F(18, font) +
         B(19, true) + I(20, 0xFF) + I(21, 4) + B(22, true) + end();
    r += S(99, "Dimensions") + I(1, 40) + I(2, 40) + I(3, 15) + I(4, 30) + I(5, 4) + I(6, 4) +
         I(7, 2) + I(8, 4) + I(9, 2) + I(10, 7) + I(11, 5) + I(12, 20) + I(13, 90) + end();
    struct {
        const char* title;
        bool autoDecimals, visible, flipped;
        int offsetMode;
        bool grid;
    } const axes[] = {{"X axis", true, true, false, 0, true},
                      {"Y axis", true, true, false, 0, true},
                      {"Second Y axis", false, false, true, 1, false}};
    for (const auto& a : axes)
        r += S(99, "Axis") + S(1, a.title) + I(2, 1) + B(3, a.autoDecimals) + I(4, 2) +
             B(5, false) + D(6, 1.0) + D(7, 0.0) + D(8, 0.2) + D(9, 0.0) + B(10, false) +
             S(11, "dd-mmm") + I(12, 0) + B(13, a.visible) + B(14, a.flipped) +
             I(15, a.offsetMode) + D(16, 0.0) + B(17, a.grid) + B(18, false) + B(19, false) + end();
    r += S(99, "Legend") + B(1, false) + I(2, white) + I(3, 0) + I(4, 0) + I(5, 10) + I(6, 10) +
         I(7, 696 - 20) + I(8, 20) + F(9, font) + I(10, 20) + I(11, 10) + I(12, 5) + end();
    return r + hex("06 01 49 02 00 06 01 49 02 00 00 00 00 00");
}

TEST(GraphRecord, DefaultGraphIsPinnedByteForByte) {
    TxyGraph graph;
    EXPECT_EQ(saved(graph).toHex(' '), defaultRecord().toHex(' '));
    TxyGraph loaded;
    EXPECT_EQ(loadBytes(loaded, defaultRecord()), QString());
    EXPECT_EQ(saved(loaded).toHex(' '), defaultRecord().toHex(' '));
}

// A graph with non-default settings of every kind, series on both axes, points and marks.
void fillRich(TxyGraph& g) {
    g.SetPlotting(false);
    const TFont bold{
        QString::fromUtf8("Fran\xC3\xA7ois Sans"), 11, 0x123456, true, false, true, false};
    g.Appearance.SetAllowDuplicates(true);
    g.Appearance.SetAxesColor(int32_t(0xFF00000F)); // a system colour
    g.Appearance.SetGridStyle(psDashDot);
    g.Appearance.SetShowMarks(true);
    g.Appearance.SetGraphTitle(QString(300, 'T'));
    g.Appearance.SetMinSteps(7);
    g.Appearance.SetMaxSteps(80);
    g.Appearance.SetTitleFont(bold);
    g.Appearance.SetCrosslength(65535);
    g.Dimensions.SetLeftMargin(70);
    g.Dimensions.SetXAxisTitleOffset(-5);
    g.Dimensions.SetPrintScalePct(100);
    g.XAxis.SetTitle("t, s");
    g.XAxis.SetMax(3600.5);
    g.XAxis.SetMin(-1e-300);
    g.XAxis.SetLogCycleDivisions(7);
    g.YAxis.SetTitle(QString::fromUtf8("U, \xE2\x80\xB0"));
    g.YAxis.SetStepSize(0.1);
    g.YAxis.SetAutoSizing(true);
    g.YAxis_Second.SetShowAxis(true);
    g.YAxis_Second.SetOffset(std::numeric_limits<double>::denorm_min());
    g.YAxis_Second.SetDateTickType(dt_custom);
    g.Legend.SetVisible(true);
    g.Legend.SetWidth(180);
    g.Legend.SetFont(bold);
    for (int n : {1, 2, 3}) {
        TSeries& s = g.GetSeries(n);
        s.SetShowPoints(n != 2);
        s.SetFirstAxis(n != 3);
        s.SetPointShape(shStep);
        s.SetPointSize(5);
        s.SetUpperBound(1.5 * n);
        s.SetShowInLegend(4);
        s.SetSeriesName(QString("Series %1 \xC3\xA9").arg(n));
        s.SetNumericalTolerance(0.001);
        s.SetZeroValue(-0.25);
        s.SetTextSeparators(";");
        for (int i = 0; i < 100 * n; ++i)
            s.InsertPoint(i * 0.5, std::sin(i) * n);
    }
    g.GetSeries(2).InsertPoint(1e308, -HUGE_VAL);
    g.AddMark(5, 0xFF, true, mkBox, "box", 1, 2, 3, 4);
    g.AddMark(2, 0x00FF00, false, mkLine, QString::fromUtf8("\xC3\xA9t\xC3\xA9"), -1, -2, 5, 6);
    g.AddMark(9, 0, false, mkVerticalLine, "", 0.5, 0, 0, 0);
    g.SetPlotting(true); // fits the auto-sizing axis, as a load does at its end
}

TEST(GraphRecord, RichGraphSavesLoadsAndSavesAgainTheSameBytes) {
    TxyGraph rich;
    fillRich(rich);
    const QByteArray first = saved(rich);
    TxyGraph loaded;
    ASSERT_EQ(loadBytes(loaded, first), QString());
    const QByteArray second = saved(loaded);
    EXPECT_EQ(second.size(), first.size());
    const auto diff = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    EXPECT_TRUE(diff.first == first.end())
        << "first difference at " << diff.first - first.begin() << ": "
        << first.mid(diff.first - first.begin() - 40, 60).toHex(' ').constData();
    EXPECT_TRUE(loaded.Plotting());
    ASSERT_EQ(loaded.NumberOfSeries(), 3);
    EXPECT_EQ(loaded.SeriesAt(2).Axis(), TSeriesAxis::YAxis_Second);
    EXPECT_EQ(loaded.SeriesAt(1).PointCount(), 201);
    EXPECT_EQ(loaded.SeriesAt(1).Points().back().y, -HUGE_VAL);
    EXPECT_EQ(loaded.YAxis_Second.Offset(), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(loaded.Appearance.TitleFont(), rich.Appearance.TitleFont());
    EXPECT_EQ(loaded.YAxis.Title(), rich.YAxis.Title());
    ASSERT_EQ(loaded.NumberOfMarks(), 3);
    EXPECT_EQ(loaded.Marks()[0].Caption, rich.Marks()[0].Caption);
    EXPECT_EQ(loaded.SeriesCount(), 3);
    EXPECT_EQ(loaded.MarkCount(), 3);
}

TEST(GraphRecord, WithoutPointsSeriesKeepTheirSettings) {
    TxyGraph rich;
    fillRich(rich);
    TxyGraph loaded;
    ASSERT_EQ(loadBytes(loaded, saved(rich, false)), QString());
    EXPECT_FALSE(rich.IncludePoints());
    ASSERT_EQ(loaded.NumberOfSeries(), 3);
    EXPECT_EQ(loaded.SeriesAt(0).PointCount(), 0);
    EXPECT_EQ(loaded.SeriesAt(0).SeriesName(), rich.SeriesAt(0).SeriesName());
    const QByteArray threePoints = [] {
        TxyGraph g;
        for (int i = 1; i <= 3; ++i)
            g.GetSeries(1).InsertPoint(i, 10 * i);
        return saved(g);
    }();
    const QByteArray block = I(1, 3) + I(2, 2) + str("D") + real(1) + real(10) + real(2) +
                             real(20) + real(3) + real(30) + le32(0);
    EXPECT_TRUE(threePoints.endsWith(block));
}

TEST(GraphRecord, ThreeRecordsReadOneAfterAnotherFromOneStream) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const char* titles[] = {"current", "voltage", "temperature"};
    for (const char* title : titles) {
        TxyGraph g;
        g.Appearance.SetGraphTitle(title);
        g.GetSeries(1).InsertPoint(1, 2);
        SaveGraphToStream(g, &buffer, true);
    }
    buffer.seek(0);
    for (const char* title : titles) {
        TxyGraph g;
        ASSERT_EQ(load(g, &buffer), QString());
        EXPECT_EQ(g.Appearance.GraphTitle(), title);
        EXPECT_EQ(g.SeriesAt(0).PointCount(), 1);
    }
    EXPECT_TRUE(buffer.atEnd());
}

// --- tolerant reading -------------------------------------------------------------------------

enum { Appearance, Dimensions, XAxis, YAxis, YAxis2, Legend };

struct ReadCase {
    const char* name;
    Record record;
    std::function<void(const TxyGraph&)> check;
};

Record with(int section, const QByteArray& fields) {
    Record r;
    r.sections[section] = fields;
    return r;
}

Record withSeries(std::initializer_list<QByteArray> series) {
    Record r;
    r.seriesCount = int32_t(series.size());
    for (const QByteArray& s : series)
        r.series += s;
    return r;
}

Record withMarks(std::initializer_list<QByteArray> marks) {
    Record r;
    r.markCount = int32_t(marks.size());
    for (const QByteArray& m : marks)
        r.marks += S(99, "Mark") + m + end();
    return r;
}

std::vector<ReadCase> tolerantCases() {
    const QByteArray unknown = B(50, true) + I(50, 7) + D(50, 2.5) + S(50, "x") + F(50, TFont{}) +
                               tagged("50Q", {}) + S(99, "Anything");
    Record trailer8 = with(Appearance, S(13, "first"));
    trailer8.trailer = le32(8) + QByteArray(8, '\x7F');
    return {
        {"unknown tags of each kind", with(Appearance, unknown + S(13, "kept")),
         [](const TxyGraph& g) { EXPECT_EQ(g.Appearance.GraphTitle(), "kept"); }},
        {"unknown tags in series and marks",
         withSeries({seriesRecord(unknown + I(6, 0xFF), unknown + S(1, "named"), {{1, 2}})}),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.SeriesAt(0).PointColor(), 0xFF);
             EXPECT_EQ(g.SeriesAt(0).SeriesName(), "named");
             EXPECT_EQ(g.SeriesAt(0).PointCount(), 1);
         }},
        {"missing tags leave reset values", Record(),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.Appearance.GraphTitle(), "xyGraph 3.01");
             EXPECT_EQ(g.Appearance.ErrorCaption(), "MAX/MIN VALUES INCONSISTENT");
             EXPECT_EQ(g.XAxis.Title(), "X axis");
             EXPECT_EQ(g.YAxis_Second.Title(), "Second Y axis");
             EXPECT_FALSE(g.YAxis.AutoSizing());
             EXPECT_FALSE(g.Legend.visible());
             EXPECT_EQ(g.Dimensions.YAxisTitleOffset(), 4);
         }},
        {"key name in front of the tag", with(Appearance, tagged("TitleOfGraph13S", str("named"))),
         [](const TxyGraph& g) { EXPECT_EQ(g.Appearance.GraphTitle(), "named"); }},
        {"error caption is read", with(Appearance, S(6, "bad range")),
         [](const TxyGraph& g) { EXPECT_EQ(g.Appearance.ErrorCaption(), "bad range"); }},
        {"S TRUE reads false", with(Appearance, tagged("12S", str("TRUE"))),
         [](const TxyGraph& g) { EXPECT_FALSE(g.Appearance.ShowTicks()); }},
        {"I 2 reads false", with(Appearance, tagged("12I", integer(2))),
         [](const TxyGraph& g) { EXPECT_FALSE(g.Appearance.ShowTicks()); }},
        {"D 2.9 reads 2, -2.9 reads -2",
         [] {
             Record r;
             r.sections[XAxis] = tagged(" 2D", real(2.9));
             r.sections[YAxis] = tagged(" 2D", real(-2.9));
             return r;
         }(),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.XAxis.LabelDecimals(), 2);
             EXPECT_EQ(g.YAxis.LabelDecimals(), -2);
         }},
        {"an unknown letter keeps a string", with(XAxis, tagged(" 1Q", {}) + S(11, "hh:nn")),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.XAxis.Title(), "X axis");
             EXPECT_EQ(g.XAxis.DateTimeFormat(), "hh:nn");
         }},
        {"narrow settings keep the low bits", with(Appearance, I(8, 0x1203) + I(21, 0x10005)),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.Appearance.GridStyle(), 3);
             EXPECT_EQ(g.Appearance.Crosslength(), 5);
         }},
        {"count records as strings",
         [] {
             Record r;
             r.counts = str("X") + str("1") + str("N") + str("0");
             r.series = seriesRecord({}, {}, {{1, 1}});
             return r;
         }(),
         [](const TxyGraph& g) { EXPECT_EQ(g.NumberOfSeries(), 1); }},
        {"trailer of 8 bytes skipped", trailer8,
         [](const TxyGraph& g) { EXPECT_EQ(g.Appearance.GraphTitle(), "first"); }},
    };
}

TEST(GraphRecord, ReadsTolerantly) {
    for (const ReadCase& c : tolerantCases()) {
        TxyGraph g;
        fillRich(g); // whatever was there before is gone
        g.SetPlotting(true);
        ASSERT_EQ(loadBytes(g, c.record.bytes() + defaultRecord()), QString()) << c.name;
        c.check(g);
        EXPECT_TRUE(g.Plotting()) << c.name;
        EXPECT_EQ(g.NumberOfMarks(), 0) << c.name;
    }
}

TEST(GraphRecord, TrailerExtensionIsSkippedAndTheNextRecordRead) {
    Record first = with(Appearance, S(13, "first"));
    first.trailer = le32(8) + QByteArray(8, '\x06');
    QBuffer buffer;
    buffer.setData(first.bytes() + with(Appearance, S(13, "second")).bytes());
    buffer.open(QIODevice::ReadOnly);
    TxyGraph a, b;
    ASSERT_EQ(load(a, &buffer), QString());
    ASSERT_EQ(load(b, &buffer), QString());
    EXPECT_EQ(b.Appearance.GraphTitle(), "second");
    EXPECT_TRUE(buffer.atEnd());
}

// --- setter rules during a load -----------------------------------------------------------------

TEST(GraphRecord, SetterRulesApplyInFileOrder) {
    struct {
        const char* name;
        Record record;
        std::function<void(const TxyGraph&)> check;
    } const cases[] = {
        {"MinSteps 25 with MaxSteps 80", with(Appearance, I(14, 25) + I(15, 80)),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.Appearance.MinSteps(), 5);
             EXPECT_EQ(g.Appearance.MaxSteps(), 80);
         }},
        {"TickLength 0 wins over TicksAreShown",
         [] {
             Record r = with(Appearance, B(12, true));
             r.sections[Dimensions] = I(5, 0);
             return r;
         }(),
         [](const TxyGraph& g) { EXPECT_FALSE(g.Appearance.ShowTicks()); }},
        {"stored AllowAutoSize and AllowTickRescale remain",
         with(YAxis, D(6, 10) + D(7, -10) + D(8, 5) + B(18, true) + B(19, true)),
         [](const TxyGraph& g) {
             EXPECT_TRUE(g.YAxis.AutoSizing());
             EXPECT_TRUE(g.YAxis.AutoStepping());
             EXPECT_EQ(g.YAxis.Max(), 10);
         }},
        {"Max alone switches AutoSizing off", with(XAxis, B(18, true) + D(6, 10)),
         [](const TxyGraph& g) { EXPECT_FALSE(g.XAxis.AutoSizing()); }},
        {"LogCycleDivisions", with(XAxis, I(4, 4)),
         [](const TxyGraph& g) { EXPECT_EQ(g.XAxis.LogCycleDivisions(), 5); }},
        {"PointSize even unless the shape is a step",
         withSeries({seriesRecord(I(8, 1) + I(10, 5), {}), seriesRecord(I(8, 4) + I(10, 5), {}),
                     seriesRecord(I(8, 0) + I(10, 0), {})}),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.SeriesAt(0).PointSize(), 6);
             EXPECT_EQ(g.SeriesAt(1).PointSize(), 5);
             EXPECT_EQ(g.SeriesAt(2).PointSize(), 2);
         }},
        {"ZeroValue switches AutoZero off", withSeries({seriesRecord({}, B(4, true) + D(5, 3))}),
         [](const TxyGraph& g) {
             EXPECT_FALSE(g.SeriesAt(0).AutoZero());
             EXPECT_EQ(g.SeriesAt(0).ZeroValue(), 3);
         }},
        {"FirstAxis false", withSeries({seriesRecord(B(11, false), {})}),
         [](const TxyGraph& g) { EXPECT_EQ(g.SeriesAt(0).Axis(), TSeriesAxis::YAxis_Second); }},
        {"series take the defaults of their new number",
         withSeries({seriesRecord({}, {}), seriesRecord({}, {})}),
         [](const TxyGraph& g) {
             EXPECT_EQ(g.SeriesAt(1).SeriesNumber(), 2);
             EXPECT_EQ(g.SeriesAt(1).PointColor(), 0xFF0000);
             EXPECT_EQ(g.SeriesAt(1).SeriesName(), "Series 2");
         }},
        {"points in file order through InsertPoint",
         withSeries({seriesRecord({}, {}, {{3, 1}, {1, 2}, {2, 3}, {3, 9}})}),
         [](const TxyGraph& g) {
             const auto& p = g.SeriesAt(0).Points();
             ASSERT_EQ(p.size(), 3u);
             EXPECT_EQ(p[0].x, 1);
             EXPECT_EQ(p[2].y, 9);
         }},
        {"two marks with one ID, caption carried",
         withMarks({I(1, 4) + S(7, "first") + I(8, 2), I(1, 4) + D(2, 7.5), I(1, 1) + I(6, 0xFF)}),
         [](const TxyGraph& g) {
             ASSERT_EQ(g.NumberOfMarks(), 2);
             const tMark& one = g.Marks()[0];
             const tMark& four = g.Marks()[1];
             EXPECT_EQ(one.ID, 1);
             EXPECT_EQ(one.Caption, "first");
             EXPECT_EQ(one.X1, 7.5);
             EXPECT_EQ(four.X1, 7.5);
             EXPECT_EQ(four.Kind, mkBox);
         }},
        {"mark fields absent from the first record are zero", withMarks({S(7, "only")}),
         [](const TxyGraph& g) {
             ASSERT_EQ(g.NumberOfMarks(), 1);
             const tMark& m = g.Marks()[0];
             EXPECT_EQ(m.ID, 0);
             EXPECT_EQ(m.X1, 0.0);
             EXPECT_EQ(m.Y2, 0.0);
             EXPECT_EQ(m.Color, 0);
             EXPECT_EQ(m.Kind, 0);
             EXPECT_FALSE(m.WhenDrawn);
         }},
    };
    for (const auto& c : cases) {
        TxyGraph g;
        ASSERT_EQ(loadBytes(g, c.record.bytes()), QString()) << c.name;
        c.check(g);
    }
}

TEST(GraphRecord, PointsAsStringsAndExtraEntriesLoadOnlyXAndY) {
    const QByteArray sections = end() + end();
    Record r = withSeries(
        {sections + I(1, 2) + I(2, 2) + str("S") + str("1.5") + str("-2") + str("3") + str("4"),
         sections + I(1, 2) + I(2, 3) + str("D") + real(1.5) + real(-2) + str("x") + real(3) +
             real(4) + str("y")});
    TxyGraph g;
    ASSERT_EQ(loadBytes(g, r.bytes()), QString());
    ASSERT_EQ(g.NumberOfSeries(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& p = g.SeriesAt(i).Points();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].x, 1.5);
        EXPECT_EQ(p[0].y, -2);
        EXPECT_EQ(p[1].x, 3);
        EXPECT_EQ(p[1].y, 4);
    }
}

// A foreign file may hold its points in descending x; they load as the walk of the placing rule,
// point by point, places them (the reference), every repeated x replacing the one before it.
TEST(GraphRecord, DescendingPointsLoadAsPlacedOneByOne) {
    const int count = 100000;
    std::list<std::pair<double, double>> walked;
    const QByteArray points = bytesOf([&](TxyWriter& w) {
        for (int i = 0; i < count; ++i) {
            const double x = (count - i - (i % 5 == 2)) * 0.25, y = std::sin(i);
            w.WriteReal(x);
            w.WriteReal(y);
            WalkInsert(walked, x, y, 0, false);
        }
    });
    TxyGraph g;
    ASSERT_EQ(
        loadBytes(g,
                  withSeries({end() + end() + I(1, count) + I(2, 2) + str("D") + points}).bytes()),
        QString());
    const TSeries& s = g.SeriesAt(0);
    ASSERT_EQ(std::size_t(s.PointCount()), walked.size());
    EXPECT_TRUE(std::equal(
        walked.begin(), walked.end(), s.Points().begin(),
        [](const auto& w, const TPoint& p) { return w.first == p.x && w.second == p.y; }));
    EXPECT_EQ(s.XMin(), 0.25);
    EXPECT_EQ(s.XMax(), count * 0.25);
}

// Points go to the series a block at a time while they come in x order; where the order breaks
// (past the first block here), the rest is placed together. Either way the series ends as
// InsertPoint one by one leaves it: repeats replaced, points and extents bit for bit.
TEST(GraphRecord, PointsLoadAsPlacedOneByOneWhereverTheOrderBreaks) {
    for (const int ordered : {40000, 20000, 0}) {
        const int count = 40000;
        TxyGraph reference;
        TSeries& one = reference.GetSeries(1);
        one.SetPointLimit(0);
        std::uint64_t seed = 5;
        const QByteArray points = bytesOf([&](TxyWriter& w) {
            for (int i = 0; i < count; ++i) {
                seed = seed * 6364136223846793005u + 1442695040888963407u;
                const double x =
                    i < ordered ? (i - (i % 7 == 3)) * 0.5 : double(seed >> 40) / 1024.0;
                const double y = std::sin(i) - 0.5;
                w.WriteReal(x);
                w.WriteReal(y);
                one.InsertPoint(x, y);
            }
        });
        TxyGraph g;
        ASSERT_EQ(
            loadBytes(
                g, withSeries({end() + end() + I(1, count) + I(2, 2) + str("D") + points}).bytes()),
            QString());
        const TSeries& s = g.SeriesAt(0);
        ASSERT_EQ(s.PointCount(), one.PointCount()) << ordered;
        EXPECT_EQ(std::memcmp(s.Points().data(), one.Points().data(),
                              std::size_t(one.PointCount()) * sizeof(TPoint)),
                  0)
            << ordered;
        EXPECT_EQ(std::make_tuple(s.XMin(), s.XMax(), s.YMin(), s.YMax()),
                  std::make_tuple(one.XMin(), one.XMax(), one.YMin(), one.YMax()))
            << ordered;
    }
}

// A point count is room asked for, never granted beyond what the bytes left can hold.
TEST(GraphRecord, ACountBeyondTheFileReservesNoMoreThanItsBytesHold) {
    const QByteArray points = bytesOf([](TxyWriter& w) {
        for (int i = 0; i < 3; ++i) {
            w.WriteReal(i);
            w.WriteReal(i);
        }
    });
    TxyGraph g;
    const QByteArray file = withSeries({end() + end() + I(1, std::numeric_limits<int32_t>::max()) +
                                        I(2, 2) + str("D") + points})
                                .bytes();
    EXPECT_NE(loadBytes(g, file), QString()); // the bytes after the points are no points
    ASSERT_EQ(g.NumberOfSeries(), 1);
    EXPECT_EQ(g.SeriesAt(0).PointCount(), 3); // what was read is kept
    EXPECT_LE(g.SeriesAt(0).Data().Capacity(), std::size_t(file.size()));
}

TEST(GraphRecord, SeriesAreRenumberedInFileOrder) {
    TxyGraph g;
    g.GetSeries(1).InsertPoint(1, 1);
    g.GetSeries(3).InsertPoint(3, 3);
    TxyGraph loaded;
    ASSERT_EQ(loadBytes(loaded, saved(g)), QString());
    ASSERT_EQ(loaded.NumberOfSeries(), 2);
    EXPECT_EQ(loaded.SeriesAt(1).SeriesNumber(), 2);
    EXPECT_EQ(loaded.SeriesAt(1).Points()[0].x, 3);
}

// --- failures ---------------------------------------------------------------------------------

TEST(GraphRecord, EveryFailureKeepsWhatWasReadAndRestoresPlotting) {
    Record truncated = with(Appearance, S(13, "partial"));
    const QByteArray partial = truncated.bytes().left(str("xygg03.01").size() +
                                                      S(13, "partial").size() + end().size() + 3);
    Record manyPoints = withSeries({end() + end() + I(1, 1000000000) + I(2, 2) + str("D") +
                                    real(1) + real(2) + real(3) + real(4)});
    manyPoints.trailer.clear();
    Record negativeTrailer;
    negativeTrailer.trailer = le32(-8);
    Record longTrailer;
    longTrailer.trailer = le32(100) + "short";
    Record shortTrailer;
    shortTrailer.trailer = hex("00 00");
    Record hugeCount = with(Appearance, S(13, "x"));
    hugeCount.seriesCount = 70000; // 4464 after truncation to 16 bits
    hugeCount.trailer.clear();
    struct {
        const char* name;
        QByteArray bytes;
        QString error;
        std::function<void(const TxyGraph&)> check;
    } const cases[] = {
        {"empty stream",
         {},
         "Stream read error",
         [](const TxyGraph& g) { EXPECT_EQ(g.Appearance.GraphTitle(), "xyGraph 3.01"); }},
        {"not a graph file", str("XYGG03.01"), "Not a valid graph file", {}},
        {"short magic", str("xyg"), "Not a valid graph file", {}},
        {"wrong version", str("xygg13.01"), "Wrong Graph version", {}},
        {"magic of four characters", str("xygg"), "Wrong Graph version", {}},
        {"other version text",
         [] {
             Record r;
             r.magic = str("xygg0 anything");
             return r.bytes();
         }(),
         "",
         {}},
        {"first value no string", integer(5), "Invalid property value", {}},
        {"wrong code for a kind",
         with(Appearance, tagged("13S", integer(1))).bytes(),
         "Invalid property value",
         {}},
        {"ends inside a record", partial, "Stream read error",
         [](const TxyGraph& g) { EXPECT_EQ(g.Appearance.GraphTitle(), "partial"); }},
        {"font under another letter",
         with(Appearance, tagged("16I", integer(1))).bytes(),
         "conversion error",
         {}},
        {"tag number not a number",
         with(Appearance, tagged("1XS", str("x"))).bytes(),
         "'1X' is not a valid integer value",
         {}},
        {"count not a number",
         [] {
             Record r;
             r.counts = str("N") + str("many");
             return r.bytes();
         }(),
         "'many' is not a valid integer value",
         {}},
        {"point text not a number",
         withSeries({end() + end() + I(1, 1) + I(2, 2) + str("S") + str("one") + str("1")}).bytes(),
         "'one' is not a valid floating point value",
         {}},
        {"data section followed by tag 2",
         withSeries({S(1, "x") + end() + S(1, "named") + end() + I(2, 2)}).bytes(),
         "Stream read Error",
         [](const TxyGraph& g) {
             ASSERT_EQ(g.NumberOfSeries(), 1);
             EXPECT_EQ(g.SeriesAt(0).SeriesName(), "named");
         }},
        {"NumberOfPoints followed by tag 3",
         withSeries({end() + end() + I(1, 0) + I(3, 2)}).bytes(),
         "Stream Read Error",
         {}},
        {"point count beyond the data", manyPoints.bytes(), "Stream read error",
         [](const TxyGraph& g) { EXPECT_EQ(g.SeriesAt(0).PointCount(), 2); }},
        {"series count beyond the data", hugeCount.bytes(), "Stream read error",
         [](const TxyGraph& g) {
             EXPECT_EQ(g.SeriesCount(), 70000 % 65536);
             EXPECT_LE(g.NumberOfSeries(), 1);
         }},
        {"mark count beyond the data",
         [] {
             Record r = withMarks({I(1, 1)});
             r.markCount = 3;
             r.trailer.clear();
             return r.bytes();
         }(),
         "Stream read error", [](const TxyGraph& g) { EXPECT_GE(g.NumberOfMarks(), 1); }},
        {"negative trailer", negativeTrailer.bytes(), "Stream read error", {}},
        {"trailer beyond the data", longTrailer.bytes(), "Stream read error", {}},
        {"trailer cut short", shortTrailer.bytes(), "Stream read error", {}},
    };
    for (const auto& c : cases) {
        for (bool plotting : {true, false}) {
            TxyGraph g;
            fillRich(g);
            g.SetPlotting(plotting);
            EXPECT_EQ(loadBytes(g, c.bytes), c.error) << c.name;
            EXPECT_EQ(g.Plotting(), plotting) << c.name;
            if (c.error == "Not a valid graph file" || c.error == "Wrong Graph version") {
                EXPECT_EQ(g.NumberOfSeries(), 0) << c.name;
                EXPECT_EQ(g.NumberOfMarks(), 0) << c.name;
                EXPECT_EQ(g.XAxis.Title(), "X axis") << c.name;
            }
            if (c.check)
                c.check(g);
        }
    }
}

TEST(GraphRecord, BlocksNeedTheirCounts) {
    TxyGraph g;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const std::pair<void (*)(TxyGraph&, QIODevice*), const char*> cases[] = {
        {WriteSeriesBlock, "internal filing error: TxyGraph"},
        {ReadSeriesBlock, "internal filing error: TxyGraph"},
        {WriteMarkBlock, "internal filing error2: TxyGraph"},
        {ReadMarkBlock, "internal filing error2: TxyGraph"},
    };
    for (const auto& [call, message] : cases) {
        QString error;
        try {
            call(g, &buffer);
        } catch (const EGraphFileError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, message);
    }
}

} // namespace
