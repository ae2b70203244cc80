// The graph file's field numbers and kinds as written and read: every setting of every section,
// series, data and mark record gets a value of its own, and the record must hold each under the
// tag and kind letter of the file format. The tables below are written from the format itself,
// not taken from the program's own tables, so that two tags swapped alike in the writer and the
// reader still fail here (and would break files exchanged with other installations).
#include "testgraphfile.h"

#include "testfont.h"

#include "graphfile/xyreader.h"

#include <QBuffer>
#include <QStringList>

#include <variant>
#include <vector>

using namespace gft;

namespace {

using Value = std::variant<bool, int32_t, double, QString, TFont>;

// One field: tag, kind letter, the value the test gives it (booleans get theirs from the run),
// and how the setting takes it.
template <class G> struct Field {
    int tag;
    char kind;
    Value value;
    void (*set)(G&, const Value&);
};
template <class G> using Fields = std::vector<Field<G>>;

#define FIELD(tag, kind, type, setter, value)                                                      \
    Field<G> {                                                                                     \
        tag, kind, Value(type(value)), [](G& g, const Value& v) { g.setter(std::get<type>(v)); }   \
    }
#define B_(tag, setter) FIELD(tag, 'B', bool, setter, false)
#define D_(tag, setter, value) FIELD(tag, 'D', double, setter, value)
#define F_(tag, setter, value) FIELD(tag, 'F', TFont, setter, value)
#define I_(tag, setter, value) FIELD(tag, 'I', int32_t, setter, value)
#define S_(tag, setter, value) FIELD(tag, 'S', QString, setter, value)

TFont fontOf(int tag) {
    return TFont{QStringLiteral("Font %1").arg(tag),
                 tag,
                 0x010101 * tag,
                 tag % 2 == 0,
                 tag % 3 == 0,
                 tag % 5 == 0,
                 tag % 7 == 0};
}

Fields<TAppearance> appearance() {
    using G = TAppearance;
    return {
        B_(1, SetAllowDuplicates),
        I_(2, SetAxesColor, 0x000202),
        I_(3, SetBackgroundColor, 0x030303),
        I_(4, SetMarginColor, 0x040400),
        B_(5, SetPrintBkgndColor),
        // 6, the error caption, is read but never written.
        I_(7, SetGridColor, 0x070007),
        I_(8, SetGridStyle, 4),
        B_(9, SetShowGraphLabels),
        B_(10, SetPlotOffGraph),
        B_(11, SetShowMarks),
        B_(12, SetShowTicks),
        S_(13, SetGraphTitle, "title 13"),
        I_(14, SetMinSteps, 14), // below the maximum / 2.5 at that moment (50)
        I_(15, SetMaxSteps, 75),
        F_(16, SetTitleFont, fontOf(16)),
        F_(17, SetCaptionFont, fontOf(17)),
        F_(18, SetLabelFont, fontOf(18)),
        B_(19, SetCrossAtZero),
        I_(20, SetCrossColor, 0x140014),
        I_(21, SetCrosslength, 21),
        B_(22, SetPrintLineStyle),
    };
}

Fields<TDimensions> dimensions() {
    using G = TDimensions;
    return {
        I_(1, SetBottomMargin, 101),     I_(2, SetLeftMargin, 102),
        I_(3, SetRightMargin, 103),      I_(4, SetTopMargin, 104),
        I_(5, SetTickLength, 105),       I_(6, SetXAxisTitleOffset, -106),
        I_(7, SetXAxisLabelOffset, 107), I_(8, SetYAxisTitleOffset, 108),
        I_(9, SetYAxisLabelOffset, 109), I_(10, SetGraphTitleOffset, 110),
        I_(11, SetPrintXOffsetPct, 111), I_(12, SetPrintYOffsetPct, 112),
        I_(13, SetPrintScalePct, 113),
    };
}

// k: 0 the x axis, 1 the y axis, 2 the second y axis; each axis has values of its own.
Fields<TAxis> axis(int k) {
    using G = TAxis;
    const int divisions[] = {5, 7, 9}; // values the setter keeps
    const int offsetTypes[] = {2, 3, 1};
    return {
        S_(1, SetTitle, QStringLiteral("axis %1").arg(k)),
        I_(2, SetLabelDecimals, 20 + k),
        B_(3, SetAutoLabelDecimals),
        I_(4, SetLogCycleDivisions, divisions[k]),
        B_(5, SetLogScale),
        D_(6, SetMax, 6.5 + k),
        D_(7, SetMin, -7.25 - k),
        D_(8, SetStepSize, 0.125 * (k + 1)),
        D_(9, SetMinScaleLength, 9.75 + k),
        B_(10, SetShowAsTime),
        S_(11, SetDateTimeFormat, QStringLiteral("format %1").arg(k)),
        I_(12, SetDateTickType, 10 + k),
        B_(13, SetShowAxis),
        B_(14, SetReversed),
        I_(15, SetOffsetType, offsetTypes[k]),
        D_(16, SetOffset, 16.5 + k),
        B_(17, SetGridlines),
        B_(18, SetAutoSizing),
        B_(19, SetAutoStepping),
    };
}

Fields<TLegend> legend() {
    using G = TLegend;
    return {
        B_(1, SetVisible),        I_(2, SetColor, 0x020002), I_(3, SetBorderStyle, 1),
        I_(4, SetLayout, 0), // the other value of the two
        I_(5, SetTop, 505),       I_(6, SetLeft, 606),       I_(7, SetWidth, 707),
        I_(8, SetHeight, 808),    F_(9, SetFont, fontOf(9)), I_(10, SetSymbolSpace, 1010),
        I_(11, SetXMargin, 1111), I_(12, SetYMargin, 1212),
    };
}

// k: 0 or 1, the first or the second series.
Fields<TSeries> seriesSection(int k) {
    using G = TSeries;
    return {
        B_(1, SetShowSeries),
        B_(2, SetShowLine),
        B_(3, SetShowPoints),
        B_(4, SetFillPoints),
        I_(5, SetLineColor, 0x050500 + k),
        I_(6, SetPointColor, 0x060600 + k),
        I_(7, SetBoundLineColor, 0x070700 + k),
        I_(8, SetPointShape, 3 - k), // cross, diamond: sizes stay as set
        I_(9, SetLineStyle, 5),
        I_(10, SetPointSize, 12 + 2 * k),
        B_(11, SetFirstAxis),
        D_(12, SetUpperBound, 12.5 + k),
        D_(13, SetLowerBound, -13.5 - k),
        I_(14, SetBoundsMode, 4),
        I_(15, SetBoundLineMode, 1),
        I_(16, SetRegressionLineColor, 0x161600 + k),
        I_(17, SetRegressionLineStyle, 6),
        I_(18, SetShowInLegend, 2 + k),
    };
}

Fields<TSeries> dataSection(int k) {
    using G = TSeries;
    return {
        S_(1, SetSeriesName, QStringLiteral("name %1").arg(k)),
        D_(2, SetNumericalTolerance, 0.002 + k),
        B_(3, SetDuplicatesAllowed),
        B_(4, SetAutoZero),
        D_(5, SetZeroValue, -5.5 - k),
        I_(6, SetRegressionType, 7 - k),
        I_(7, SetRegressionControlValue1, 70000 + k),
        D_(8, SetRegressionControlValue2, 8.25 + k),
        I_(9, SetDataSource, 9 + 10 * k),
        S_(10, SetDatasourceInfo, QStringLiteral("info %1").arg(k)),
        B_(12, SetDivideTextByWidth),
        I_(13, SetFileHasHeaders, 13 + 10 * k),
        S_(14, SetTextSeparators, QStringLiteral(";%1").arg(k)),
        S_(15, SetTextMarkers, QStringLiteral("`%1").arg(k)),
        S_(16, SetXDataColumn, QStringLiteral("x col %1").arg(k)),
        S_(17, SetYDataColumn, QStringLiteral("y col %1").arg(k)),
        I_(18, SetRowSamplingFrequency, 18 + 10 * k),
        I_(19, SetColumnWidth, 19 + 10 * k),
        I_(20, SetRowChoiceMode, 20 + 10 * k),
        D_(21, SetRowChoiceValue1, 21.5 + k),
        D_(22, SetRowChoiceValue2, 22.5 + k),
        I_(23, SetXFormat, 23 + 10 * k),
        I_(24, SetYFormat, 24 + 10 * k),
    };
}

#define MARK(tag, kind, type, member, value)                                                       \
    Field<tMark> {                                                                                 \
        tag, kind, Value(type(value)),                                                             \
            [](tMark& m, const Value& v) { m.member = std::get<type>(v); }                         \
    }

Fields<tMark> mark(int k) {
    return {
        MARK(1, 'I', int32_t, ID, 100 + k),
        MARK(2, 'D', double, X1, 2.5 + k),
        MARK(3, 'D', double, Y1, 3.5 + k),
        MARK(4, 'D', double, X2, 4.5 + k),
        MARK(5, 'D', double, Y2, 5.5 + k),
        MARK(6, 'I', int32_t, Color, 0x060606 + k),
        MARK(7, 'S', QString, Caption, QStringLiteral("caption %1").arg(k)),
        MARK(8, 'I', int32_t, Kind, 3 - k),
        MARK(9, 'B', bool, WhenDrawn, false),
    };
}

// Booleans take bit `run` of their rank among the section's booleans (counted from 1): over four
// runs every boolean of a section shows a pattern of its own.
template <class G> Fields<G> forRun(Fields<G> fields, int run) {
    int rank = 0;
    for (Field<G>& f : fields) {
        if (f.kind == 'B')
            f.value = bool((++rank >> run) & 1);
    }
    return fields;
}

// The booleans last: some other setters switch booleans by rule (Max, Min, ZeroValue, ...).
template <class G> void setAll(G& target, const Fields<G>& fields) {
    for (bool booleans : {false, true}) {
        for (const Field<G>& f : fields) {
            if ((f.kind == 'B') == booleans)
                f.set(target, f.value);
        }
    }
}

// A section as the format lays it out: header, fields in ascending tag order, end.
template <class G> QByteArray section(const char* header, const Fields<G>& fields) {
    QByteArray out = header ? S(99, header) : QByteArray();
    for (const Field<G>& f : fields) {
        switch (f.kind) {
        case 'B':
            out += B(f.tag, std::get<bool>(f.value));
            break;
        case 'D':
            out += D(f.tag, std::get<double>(f.value));
            break;
        case 'F':
            out += F(f.tag, std::get<TFont>(f.value));
            break;
        case 'I':
            out += I(f.tag, std::get<int32_t>(f.value));
            break;
        default:
            out += S(f.tag, std::get<QString>(f.value));
            break;
        }
    }
    return out + end();
}

const std::vector<TPoint> pointsOf[] = {{{1.5, -0.25}, {2.5, 7.0}}, {{-3.0, 1e9}}};

// The graph with every field of the run set, and the record it must be saved as.
struct Example {
    TxyGraph graph;
    QByteArray record;

    explicit Example(int run) {
        graph.SetPlotting(false);
        const auto app = forRun(appearance(), run);
        const auto dim = forRun(dimensions(), run);
        const auto leg = forRun(legend(), run);
        setAll(graph.Appearance, app);
        setAll(graph.Dimensions, dim);
        setAll(graph.XAxis, forRun(axis(0), run));
        setAll(graph.YAxis, forRun(axis(1), run));
        setAll(graph.YAxis_Second, forRun(axis(2), run));
        setAll(graph.Legend, leg);
        graph.Appearance.SetErrorCaption("never written");
        record = str("xygg03.01") + section("Appearance", app) + section("Dimensions", dim);
        for (int k = 0; k < 3; ++k)
            record += section("Axis", forRun(axis(k), run));
        record += section("Legend", leg) + str("I") + integer(2) + str("I") + integer(2);

        for (int k = 0; k < 2; ++k) {
            TSeries& s = graph.GetSeries(k + 1);
            for (const TPoint& p : pointsOf[k])
                s.InsertPoint(p.x, p.y);
            const auto display = forRun(seriesSection(k), run);
            const auto data = forRun(dataSection(k), run);
            setAll(s, display);
            setAll(s, data);
            record += section("Series", display) + section(nullptr, data) +
                      I(1, int32_t(pointsOf[k].size())) + I(2, 2) + str("D");
            for (const TPoint& p : pointsOf[k])
                record += real(p.x) + real(p.y);
        }
        for (int k = 0; k < 2; ++k) {
            const auto fields = forRun(mark(k), run);
            tMark m;
            setAll(m, fields);
            graph.AddMark(m);
            record += section("Mark", fields);
        }
        record += le32(0);
    }
};

// A record read field by field into lines "where tag+kind value", so that a failure names the
// field. Follows the record's frame; knows nothing of what the tags mean.
QStringList fieldsOf(const QByteArray& record) {
    QBuffer buffer;
    buffer.setData(record);
    buffer.open(QIODevice::ReadOnly);
    TxyReader r(&buffer, 4096);
    QStringList lines{r.ReadString()};
    const auto readSection = [&](const QString& where) {
        for (int tag = r.ReadTag(); tag != 0; tag = r.ReadTag()) {
            const char kind = r.PendingLetter();
            QString value;
            if (kind == 'F') {
                TFont font;
                r.ReadFontValue(font);
                value = FontText(font);
            } else {
                value = r.ReadValueAsString().value_or("?");
            }
            lines << QStringLiteral("%1 %2%3 %4").arg(where).arg(tag).arg(QChar(kind)).arg(value);
        }
    };
    for (const char* where :
         {"Appearance", "Dimensions", "X axis", "Y axis", "second Y axis", "Legend"})
        readSection(where);
    const auto count = [&] {
        lines << r.ReadString();
        return r.ReadInteger();
    };
    const int series = count(), marks = count();
    for (int i = 1; i <= series; ++i) {
        readSection(QStringLiteral("series %1").arg(i));
        readSection(QStringLiteral("data %1").arg(i));
        const int points = r.ReadPointHeader();
        QString line = QStringLiteral("points %1:").arg(i);
        for (int p = 0; p < points; ++p) {
            double x, y;
            r.ReadPoint(x, y);
            line += QStringLiteral(" (%1, %2)").arg(x).arg(y);
        }
        lines << line;
    }
    for (int i = 1; i <= marks; ++i)
        readSection(QStringLiteral("mark %1").arg(i));
    r.Release();
    lines << QString::fromLatin1(buffer.read(4).toHex())
          << QString::number(buffer.bytesAvailable());
    return lines;
}

TEST(GraphFields, EverySettingIsWrittenUnderItsOwnTagAndKind) {
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        Example example(run);
        const QByteArray written = saved(example.graph);
        EXPECT_EQ(fieldsOf(written), fieldsOf(example.record));
        EXPECT_EQ(written.toHex(' '), example.record.toHex(' '));
    }
}

TEST(GraphFields, EveryFieldIsReadIntoItsOwnSetting) {
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        Example example(run);
        TxyGraph loaded;
        loaded.SetPlotting(false); // a redraw would fit the axes that size themselves
        ASSERT_EQ(loadBytes(loaded, example.record), QString());
        // ZeroValue, read after AutoZero, switches AutoZero off by rule: put it back.
        for (int k = 0; k < 2; ++k)
            loaded.SeriesAt(k).SetAutoZero(example.graph.SeriesAt(k).AutoZero());
        const QByteArray written = saved(loaded);
        EXPECT_EQ(fieldsOf(written), fieldsOf(example.record));
        EXPECT_EQ(written.toHex(' '), example.record.toHex(' '));
    }
}

} // namespace
