// The settings groups of a graph. Getters carry the setting's name; setters are Set<Name>.
// Setters take what a graph file holds (Integers as 32-bit ints): narrow settings keep the low
// bits. Every setter redraws the graph while it is plotting; the rules that act at run time and
// during a load live in the setters.
#pragma once

#include "chart/charttypes.h"

#include <QString>

#include <cstdint>

class TxyGraph;

class TSettingsGroup {
public:
    explicit TSettingsGroup(TxyGraph& owner) : Owner_(owner) {}
    TSettingsGroup(const TSettingsGroup&) = delete;

protected:
    // Copies the values only (a group never changes its graph), without a redraw: for
    // TxyGraph::CopySettings and SwapContents.
    TSettingsGroup& operator=(const TSettingsGroup&) { return *this; }
    void Changed();
    template <class T> void Set(T& field, const T& v) {
        field = v;
        Changed();
    }
    TxyGraph& Owner_;
};

class TAppearance : public TSettingsGroup {
public:
    explicit TAppearance(TxyGraph& owner);

    bool AllowDuplicates() const { return AllowDuplicates_; }
    TColor AxesColor() const { return AxesColor_; }
    TColor BackgroundColor() const { return BackgroundColor_; }
    TColor MarginColor() const { return MarginColor_; }
    bool PrintBkgndColor() const { return PrintBkgndColor_; }
    const QString& ErrorCaption() const { return ErrorCaption_; }
    TColor GridColor() const { return GridColor_; }
    std::uint8_t GridStyle() const { return GridStyle_; }
    bool ShowGraphLabels() const { return ShowGraphLabels_; }
    bool PlotOffGraph() const { return PlotOffGraph_; }
    bool ShowMarks() const { return ShowMarks_; }
    bool ShowTicks() const { return ShowTicks_; }
    const QString& GraphTitle() const { return GraphTitle_; }
    std::uint16_t MinSteps() const { return MinSteps_; }
    std::uint16_t MaxSteps() const { return MaxSteps_; }
    const TFont& TitleFont() const { return TitleFont_; }
    const TFont& CaptionFont() const { return CaptionFont_; }
    const TFont& LabelFont() const { return LabelFont_; }
    bool CrossAtZero() const { return CrossAtZero_; }
    TColor CrossColor() const { return CrossColor_; }
    std::uint16_t Crosslength() const { return Crosslength_; }
    bool PrintLineStyle() const { return PrintLineStyle_; }

    // Also handed to every series of the graph.
    void SetAllowDuplicates(bool v);
    void SetAxesColor(TColor v) { Set(AxesColor_, v); }
    void SetBackgroundColor(TColor v) { Set(BackgroundColor_, v); }
    void SetMarginColor(TColor v) { Set(MarginColor_, v); }
    void SetPrintBkgndColor(bool v) { Set(PrintBkgndColor_, v); }
    void SetErrorCaption(const QString& v) { Set(ErrorCaption_, v); }
    void SetGridColor(TColor v) { Set(GridColor_, v); }
    void SetGridStyle(std::int32_t v) { Set(GridStyle_, std::uint8_t(v)); }
    void SetShowGraphLabels(bool v) { Set(ShowGraphLabels_, v); }
    void SetPlotOffGraph(bool v) { Set(PlotOffGraph_, v); }
    void SetShowMarks(bool v) { Set(ShowMarks_, v); }
    void SetShowTicks(bool v) { Set(ShowTicks_, v); }
    void SetGraphTitle(const QString& v) { Set(GraphTitle_, v); }
    // Taken only when not 0 and below MaxSteps / 2.5.
    void SetMinSteps(std::int32_t v);
    // Taken only when above MinSteps * 2.5 and at most 90.
    void SetMaxSteps(std::int32_t v);
    void SetTitleFont(const TFont& v) { Set(TitleFont_, v); }
    void SetCaptionFont(const TFont& v) { Set(CaptionFont_, v); }
    void SetLabelFont(const TFont& v) { Set(LabelFont_, v); }
    void SetCrossAtZero(bool v) { Set(CrossAtZero_, v); }
    void SetCrossColor(TColor v) { Set(CrossColor_, v); }
    void SetCrosslength(std::int32_t v) { Set(Crosslength_, std::uint16_t(v)); }
    void SetPrintLineStyle(bool v) { Set(PrintLineStyle_, v); }

    // Reset values; fonts and PrintBkgndColor stay.
    void Reset();

private:
    friend class TDimensions;

    // Set by Reset(), which the constructor runs; an initialiser here is the value Reset keeps.
    bool AllowDuplicates_;
    TColor AxesColor_;
    TColor BackgroundColor_;
    TColor MarginColor_;
    bool PrintBkgndColor_ = false;
    QString ErrorCaption_;
    TColor GridColor_;
    std::uint8_t GridStyle_;
    bool ShowGraphLabels_;
    bool PlotOffGraph_;
    bool ShowMarks_;
    bool ShowTicks_;
    QString GraphTitle_;
    std::uint16_t MinSteps_;
    std::uint16_t MaxSteps_;
    TFont TitleFont_;
    TFont CaptionFont_;
    TFont LabelFont_;
    bool CrossAtZero_;
    TColor CrossColor_;
    std::uint16_t Crosslength_;
    bool PrintLineStyle_;
};

class TDimensions : public TSettingsGroup {
public:
    explicit TDimensions(TxyGraph& owner);

    std::uint16_t BottomMargin() const { return BottomMargin_; }
    std::uint16_t LeftMargin() const { return LeftMargin_; }
    std::uint16_t RightMargin() const { return RightMargin_; }
    std::uint16_t TopMargin() const { return TopMargin_; }
    std::uint16_t TickLength() const { return TickLength_; }
    std::int32_t XAxisTitleOffset() const { return XAxisTitleOffset_; }
    std::int32_t XAxisLabelOffset() const { return XAxisLabelOffset_; }
    std::int32_t YAxisTitleOffset() const { return YAxisTitleOffset_; }
    std::int32_t YAxisLabelOffset() const { return YAxisLabelOffset_; }
    std::int32_t GraphTitleOffset() const { return GraphTitleOffset_; }
    std::uint16_t PrintXOffsetPct() const { return PrintXOffsetPct_; }
    std::uint16_t PrintYOffsetPct() const { return PrintYOffsetPct_; }
    std::uint16_t PrintScalePct() const { return PrintScalePct_; }

    void SetBottomMargin(std::int32_t v) { Set(BottomMargin_, std::uint16_t(v)); }
    void SetLeftMargin(std::int32_t v) { Set(LeftMargin_, std::uint16_t(v)); }
    void SetRightMargin(std::int32_t v) { Set(RightMargin_, std::uint16_t(v)); }
    void SetTopMargin(std::int32_t v) { Set(TopMargin_, std::uint16_t(v)); }
    // 0 also switches Appearance.ShowTicks off.
    void SetTickLength(std::int32_t v);
    void SetXAxisTitleOffset(std::int32_t v) { Set(XAxisTitleOffset_, v); }
    void SetXAxisLabelOffset(std::int32_t v) { Set(XAxisLabelOffset_, v); }
    void SetYAxisTitleOffset(std::int32_t v) { Set(YAxisTitleOffset_, v); }
    void SetYAxisLabelOffset(std::int32_t v) { Set(YAxisLabelOffset_, v); }
    void SetGraphTitleOffset(std::int32_t v) { Set(GraphTitleOffset_, v); }
    void SetPrintXOffsetPct(std::int32_t v) { Set(PrintXOffsetPct_, std::uint16_t(v)); }
    void SetPrintYOffsetPct(std::int32_t v) { Set(PrintYOffsetPct_, std::uint16_t(v)); }
    void SetPrintScalePct(std::int32_t v) { Set(PrintScalePct_, std::uint16_t(v)); }

    void Reset();

private:
    // Set by Reset(), which the constructor runs.
    std::uint16_t BottomMargin_;
    std::uint16_t LeftMargin_;
    std::uint16_t RightMargin_;
    std::uint16_t TopMargin_;
    std::uint16_t TickLength_;
    std::int32_t XAxisTitleOffset_;
    std::int32_t XAxisLabelOffset_;
    std::int32_t YAxisTitleOffset_;
    std::int32_t YAxisLabelOffset_;
    std::int32_t GraphTitleOffset_;
    std::uint16_t PrintXOffsetPct_;
    std::uint16_t PrintYOffsetPct_;
    std::uint16_t PrintScalePct_;
};

// Which of the graph's three axes a TAxis is: decides its reset values.
enum class TAxisKind { X, Y, YSecond };

class TAxis : public TSettingsGroup {
public:
    TAxis(TxyGraph& owner, TAxisKind kind);

    TAxisKind Kind() const { return Kind_; }

    const QString& Title() const { return Title_; }
    std::int32_t LabelDecimals() const { return LabelDecimals_; }
    bool AutoLabelDecimals() const { return AutoLabelDecimals_; }
    std::uint16_t LogCycleDivisions() const { return LogCycleDivisions_; }
    bool LogScale() const { return LogScale_; }
    double Max() const { return Max_; }
    double Min() const { return Min_; }
    double StepSize() const { return StepSize_; }
    double MinScaleLength() const { return MinScaleLength_; }
    bool ShowAsTime() const { return ShowAsTime_; }
    const QString& DateTimeFormat() const { return DateTimeFormat_; }
    std::uint8_t DateTickType() const { return DateTickType_; }
    bool ShowAxis() const { return ShowAxis_; }
    bool Reversed() const { return Reversed_; }
    std::uint8_t OffsetType() const { return OffsetType_; }
    double Offset() const { return Offset_; }
    bool Gridlines() const { return Gridlines_; }
    bool AutoSizing() const { return AutoSizing_; }
    bool AutoStepping() const { return AutoStepping_; }

    // Minimum below maximum: the axis can be drawn and series plotted against it.
    bool RangeValid() const { return Min_ < Max_; }

    void SetTitle(const QString& v) { Set(Title_, v); }
    void SetLabelDecimals(std::int32_t v) { Set(LabelDecimals_, v); }
    void SetAutoLabelDecimals(bool v) { Set(AutoLabelDecimals_, v); }
    // Keeps 0, 1, 2, 5, 7, 9: above 9 -> 9, 3 -> 2, 4 and 6 -> 5, 8 -> 7.
    void SetLogCycleDivisions(std::int32_t v);
    void SetLogScale(bool v) { Set(LogScale_, v); }
    // Max and Min switch AutoSizing off, StepSize switches AutoStepping off.
    void SetMax(double v);
    void SetMin(double v);
    void SetStepSize(double v);
    void SetMinScaleLength(double v) { Set(MinScaleLength_, v); }
    void SetShowAsTime(bool v) { Set(ShowAsTime_, v); }
    void SetDateTimeFormat(const QString& v) { Set(DateTimeFormat_, v); }
    void SetDateTickType(std::int32_t v) { Set(DateTickType_, std::uint8_t(v)); }
    void SetShowAxis(bool v) { Set(ShowAxis_, v); }
    void SetReversed(bool v) { Set(Reversed_, v); }
    void SetOffsetType(std::int32_t v) { Set(OffsetType_, std::uint8_t(v)); }
    void SetOffset(double v) { Set(Offset_, v); }
    void SetGridlines(bool v) { Set(Gridlines_, v); }
    void SetAutoSizing(bool v) { Set(AutoSizing_, v); }
    void SetAutoStepping(bool v) { Set(AutoStepping_, v); }

    // Reset values; DateTickType stays, and the second y axis keeps AutoLabelDecimals.
    void Reset();

private:
    friend class TxyGraph; // fitting moves the range without switching AutoSizing off

    TAxisKind Kind_;
    // Set by Reset(), which the constructor runs; an initialiser here is the value Reset keeps.
    QString Title_;
    std::int32_t LabelDecimals_;
    bool AutoLabelDecimals_;
    std::uint16_t LogCycleDivisions_;
    bool LogScale_;
    double Max_;
    double Min_;
    double StepSize_;
    double MinScaleLength_;
    bool ShowAsTime_;
    QString DateTimeFormat_;
    std::uint8_t DateTickType_ = dt_minute;
    bool ShowAxis_;
    bool Reversed_;
    std::uint8_t OffsetType_;
    double Offset_;
    bool Gridlines_;
    bool AutoSizing_;
    bool AutoStepping_;
};

class TLegend : public TSettingsGroup {
public:
    explicit TLegend(TxyGraph& owner);

    bool visible() const { return visible_; }
    TColor color() const { return color_; }
    std::uint8_t borderStyle() const { return borderStyle_; }
    std::uint8_t Layout() const { return Layout_; }
    std::int32_t top() const { return top_; }
    std::int32_t left() const { return left_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const TFont& font() const { return font_; }
    std::int32_t SymbolSpace() const { return SymbolSpace_; }
    std::int32_t XMargin() const { return XMargin_; }
    std::int32_t YMargin() const { return YMargin_; }

    void SetVisible(bool v) { Set(visible_, v); }
    void SetColor(TColor v) { Set(color_, v); }
    void SetBorderStyle(std::int32_t v) { Set(borderStyle_, std::uint8_t(v)); }
    void SetLayout(std::int32_t v) { Set(Layout_, std::uint8_t(v)); }
    void SetTop(std::int32_t v) { Set(top_, v); }
    void SetLeft(std::int32_t v) { Set(left_, v); }
    void SetWidth(std::int32_t v) { Set(width_, v); }
    void SetHeight(std::int32_t v) { Set(height_, v); }
    void SetFont(const TFont& v) { Set(font_, v); }
    void SetSymbolSpace(std::int32_t v) { Set(SymbolSpace_, v); }
    void SetXMargin(std::int32_t v) { Set(XMargin_, v); }
    void SetYMargin(std::int32_t v) { Set(YMargin_, v); }

    // Reset values (width from the graph's ControlWidth); the font stays.
    void Reset();

private:
    // Set by Reset(), which the graph runs once its control width is known; the font stays.
    bool visible_;
    TColor color_;
    std::uint8_t borderStyle_;
    std::uint8_t Layout_;
    std::int32_t top_;
    std::int32_t left_;
    std::int32_t width_;
    std::int32_t height_;
    TFont font_;
    std::int32_t SymbolSpace_;
    std::int32_t XMargin_;
    std::int32_t YMargin_;
};
