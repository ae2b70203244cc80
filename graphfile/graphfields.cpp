/*
 * Builds one table per settings section, each row tying a tag and kind letter to functions that
 * fetch a setting as a TFieldValue and put it back. The record writer walks a table from top to
 * bottom, so row order is the order of fields in the file. The reader looks rows up by tag and
 * skips tags it does not find. Tags must therefore be unique within a table and keep their
 * meaning, and 0 is ruled out because it ends a section.
 */
#include "graphfile/graphfields.h"

// Integer settings narrower than 32 bits are widened unsigned by their getters' types.
#define CM_FIELD(tag, kind, type, name, setter, written)                                           \
    {                                                                                              \
        tag, #kind[0], #name, written, [](const G& g) { return TFieldValue(type(g.name())); },     \
            [](G& g, const TFieldValue& v) { g.setter(std::get<type>(v)); }                        \
    }
// A mark's fields are plain members.
#define CM_MEMBER(tag, kind, type, name)                                                           \
    {                                                                                              \
        tag, #kind[0], #name, true, [](const G& g) { return TFieldValue(type(g.name)); },          \
            [](G& g, const TFieldValue& v) { g.name = decltype(g.name)(std::get<type>(v)); }       \
    }
// The shorthands fix the letter and the C++ type together, because the setter's std::get throws
// when the variant holds another type. B(1, AllowDuplicates, SetAllowDuplicates) gives tag 1, kind
// 'B', a getter returning bool(g.AllowDuplicates()) and a setter passing std::get<bool>(v) to
// SetAllowDuplicates. The letter is turned into text with #, so the macro of the same name is not
// expanded there.
#define B(tag, name, setter) CM_FIELD(tag, B, bool, name, setter, true)
#define D(tag, name, setter) CM_FIELD(tag, D, double, name, setter, true)
// When a font is read, the current one is fetched through the getter, changed by the reader and
// handed back through the setter, so both functions are needed for loading too.
#define F(tag, name, setter) CM_FIELD(tag, F, TFont, name, setter, true)
#define I(tag, name, setter) CM_FIELD(tag, I, int32_t, name, setter, true)
// The record reader calls this setter only if it got a text; otherwise the setting stays as it
// was.
#define S(tag, name, setter) CM_FIELD(tag, S, QString, name, setter, true)

// Tag 6 is spelled out with CM_FIELD because its last argument is false: saving leaves
// ErrorCaption out, while a file that has the field still sets it.
const TFieldTable<TAppearance>& AppearanceFields() {
    using G = TAppearance;
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program ends. The lambdas capture nothing, which lets them become the plain
    // function pointers of TGraphField; they find the section's class through the local alias G.
    static const TFieldTable<G> fields = {
        B(1, AllowDuplicates, SetAllowDuplicates),
        I(2, AxesColor, SetAxesColor),
        I(3, BackgroundColor, SetBackgroundColor),
        I(4, MarginColor, SetMarginColor),
        B(5, PrintBkgndColor, SetPrintBkgndColor),
        CM_FIELD(6, S, QString, ErrorCaption, SetErrorCaption, false),
        I(7, GridColor, SetGridColor),
        I(8, GridStyle, SetGridStyle),
        B(9, ShowGraphLabels, SetShowGraphLabels),
        B(10, PlotOffGraph, SetPlotOffGraph),
        B(11, ShowMarks, SetShowMarks),
        B(12, ShowTicks, SetShowTicks),
        S(13, GraphTitle, SetGraphTitle),
        I(14, MinSteps, SetMinSteps),
        I(15, MaxSteps, SetMaxSteps),
        F(16, TitleFont, SetTitleFont),
        F(17, CaptionFont, SetCaptionFont),
        F(18, LabelFont, SetLabelFont),
        B(19, CrossAtZero, SetCrossAtZero),
        I(20, CrossColor, SetCrossColor),
        I(21, Crosslength, SetCrosslength),
        B(22, PrintLineStyle, SetPrintLineStyle),
    };
    return fields;
}

// Every row is an integer, so a new setting of another kind needs the shorthand for its own type.
const TFieldTable<TDimensions>& DimensionsFields() {
    using G = TDimensions;
    static const TFieldTable<G> fields = {
        I(1, BottomMargin, SetBottomMargin),
        I(2, LeftMargin, SetLeftMargin),
        I(3, RightMargin, SetRightMargin),
        I(4, TopMargin, SetTopMargin),
        I(5, TickLength, SetTickLength),
        I(6, XAxisTitleOffset, SetXAxisTitleOffset),
        I(7, XAxisLabelOffset, SetXAxisLabelOffset),
        I(8, YAxisTitleOffset, SetYAxisTitleOffset),
        I(9, YAxisLabelOffset, SetYAxisLabelOffset),
        I(10, GraphTitleOffset, SetGraphTitleOffset),
        I(11, PrintXOffsetPct, SetPrintXOffsetPct),
        I(12, PrintYOffsetPct, SetPrintYOffsetPct),
        I(13, PrintScalePct, SetPrintScalePct),
    };
    return fields;
}

// One table serves the X axis, the Y axis and the second Y axis. The reader tells the three
// sections apart only by their order in the record, not by anything in the rows.
const TFieldTable<TAxis>& AxisFields() {
    using G = TAxis;
    static const TFieldTable<G> fields = {
        S(1, Title, SetTitle),
        I(2, LabelDecimals, SetLabelDecimals),
        B(3, AutoLabelDecimals, SetAutoLabelDecimals),
        I(4, LogCycleDivisions, SetLogCycleDivisions),
        B(5, LogScale, SetLogScale),
        D(6, Max, SetMax),
        D(7, Min, SetMin),
        D(8, StepSize, SetStepSize),
        D(9, MinScaleLength, SetMinScaleLength),
        B(10, ShowAsTime, SetShowAsTime),
        S(11, DateTimeFormat, SetDateTimeFormat),
        I(12, DateTickType, SetDateTickType),
        B(13, ShowAxis, SetShowAxis),
        B(14, Reversed, SetReversed),
        I(15, OffsetType, SetOffsetType),
        D(16, Offset, SetOffset),
        B(17, Gridlines, SetGridlines),
        B(18, AutoSizing, SetAutoSizing),
        B(19, AutoStepping, SetAutoStepping),
    };
    return fields;
}

const TFieldTable<TLegend>& LegendFields() {
    using G = TLegend;
    static const TFieldTable<G> fields = {
        B(1, visible, SetVisible),
        I(2, color, SetColor),
        I(3, borderStyle, SetBorderStyle),
        I(4, Layout, SetLayout),
        I(5, top, SetTop),
        I(6, left, SetLeft),
        I(7, width, SetWidth),
        I(8, height, SetHeight),
        F(9, font, SetFont),
        I(10, SymbolSpace, SetSymbolSpace),
        I(11, XMargin, SetXMargin),
        I(12, YMargin, SetYMargin),
    };
    return fields;
}

// Covers the first of two field lists stored for a series. Its tags overlap those of DataFields:
// tag 1 is ShowSeries here and SeriesName there, so the end of section between the lists decides
// which table applies.
const TFieldTable<TSeries>& SeriesFields() {
    using G = TSeries;
    static const TFieldTable<G> fields = {
        B(1, ShowSeries, SetShowSeries),
        B(2, ShowLine, SetShowLine),
        B(3, ShowPoints, SetShowPoints),
        B(4, FillPoints, SetFillPoints),
        I(5, LineColor, SetLineColor),
        I(6, PointColor, SetPointColor),
        I(7, BoundLineColor, SetBoundLineColor),
        I(8, PointShape, SetPointShape),
        I(9, LineStyle, SetLineStyle),
        I(10, PointSize, SetPointSize),
        B(11, FirstAxis, SetFirstAxis),
        D(12, UpperBound, SetUpperBound),
        D(13, LowerBound, SetLowerBound),
        I(14, BoundsMode, SetBoundsMode),
        I(15, BoundLineMode, SetBoundLineMode),
        I(16, RegressionLineColor, SetRegressionLineColor),
        I(17, RegressionLineStyle, SetRegressionLineStyle),
        I(18, ShowInLegend, SetShowInLegend),
    };
    return fields;
}

// Written straight after the SeriesFields list, without a section name of its own, and followed by
// the point header. Tag 11 has no row, so a value stored under it is skipped on reading.
const TFieldTable<TSeries>& DataFields() {
    using G = TSeries;
    static const TFieldTable<G> fields = {
        S(1, SeriesName, SetSeriesName),
        D(2, NumericalTolerance, SetNumericalTolerance),
        B(3, DuplicatesAllowed, SetDuplicatesAllowed),
        B(4, AutoZero, SetAutoZero),
        D(5, ZeroValue, SetZeroValue),
        I(6, RegressionType, SetRegressionType),
        I(7, RegressionControlValue1, SetRegressionControlValue1),
        D(8, RegressionControlValue2, SetRegressionControlValue2),
        I(9, DataSource, SetDataSource),
        S(10, DatasourceInfo, SetDatasourceInfo),
        B(12, DivideTextByWidth, SetDivideTextByWidth),
        I(13, FileHasHeaders, SetFileHasHeaders),
        S(14, TextSeparators, SetTextSeparators),
        S(15, TextMarkers, SetTextMarkers),
        S(16, XDataColumn, SetXDataColumn),
        S(17, YDataColumn, SetYDataColumn),
        I(18, RowSamplingFrequency, SetRowSamplingFrequency),
        I(19, ColumnWidth, SetColumnWidth),
        I(20, RowChoiceMode, SetRowChoiceMode),
        D(21, RowChoiceValue1, SetRowChoiceValue1),
        D(22, RowChoiceValue2, SetRowChoiceValue2),
        I(23, XFormat, SetXFormat),
        I(24, YFormat, SetYFormat),
    };
    return fields;
}

// The setters cast back to each member's own type, since the variant holds only int32_t for
// integers. A field missing from a mark record calls no setter, so ReadMarkBlock's held mark keeps
// the value from the record before.
const TFieldTable<tMark>& MarkFields() {
    using G = tMark;
    static const TFieldTable<G> fields = {
        CM_MEMBER(1, I, int32_t, ID),      CM_MEMBER(2, D, double, X1),
        CM_MEMBER(3, D, double, Y1),       CM_MEMBER(4, D, double, X2),
        CM_MEMBER(5, D, double, Y2),       CM_MEMBER(6, I, int32_t, Color),
        CM_MEMBER(7, S, QString, Caption), CM_MEMBER(8, I, int32_t, Kind),
        CM_MEMBER(9, B, bool, WhenDrawn),
    };
    return fields;
}
