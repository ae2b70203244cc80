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
    explicit TSettingsGroup(TxyGraph& owner) : FOwner(owner) {}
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
    TxyGraph& FOwner;
};

class TAppearance : public TSettingsGroup {
public:
    explicit TAppearance(TxyGraph& owner);

    bool AllowDuplicates() const { return FAllowDuplicates; }
    TColor AxesColor() const { return FAxesColor; }
    TColor BackgroundColor() const { return FBackgroundColor; }
    TColor MarginColor() const { return FMarginColor; }
    bool PrintBkgndColor() const { return FPrintBkgndColor; }
    const QString& ErrorCaption() const { return FErrorCaption; }
    TColor GridColor() const { return FGridColor; }
    std::uint8_t GridStyle() const { return FGridStyle; }
    bool ShowGraphLabels() const { return FShowGraphLabels; }
    bool PlotOffGraph() const { return FPlotOffGraph; }
    bool ShowMarks() const { return FShowMarks; }
    bool ShowTicks() const { return FShowTicks; }
    const QString& GraphTitle() const { return FGraphTitle; }
    std::uint16_t MinSteps() const { return FMinSteps; }
    std::uint16_t MaxSteps() const { return FMaxSteps; }
    const TFont& TitleFont() const { return FTitleFont; }
    const TFont& CaptionFont() const { return FCaptionFont; }
    const TFont& LabelFont() const { return FLabelFont; }
    bool CrossAtZero() const { return FCrossAtZero; }
    TColor CrossColor() const { return FCrossColor; }
    std::uint16_t Crosslength() const { return FCrosslength; }
    bool PrintLineStyle() const { return FPrintLineStyle; }

    // Also handed to every series of the graph.
    void SetAllowDuplicates(bool v);
    void SetAxesColor(TColor v) { Set(FAxesColor, v); }
    void SetBackgroundColor(TColor v) { Set(FBackgroundColor, v); }
    void SetMarginColor(TColor v) { Set(FMarginColor, v); }
    void SetPrintBkgndColor(bool v) { Set(FPrintBkgndColor, v); }
    void SetErrorCaption(const QString& v) { Set(FErrorCaption, v); }
    void SetGridColor(TColor v) { Set(FGridColor, v); }
    void SetGridStyle(std::int32_t v) { Set(FGridStyle, std::uint8_t(v)); }
    void SetShowGraphLabels(bool v) { Set(FShowGraphLabels, v); }
    void SetPlotOffGraph(bool v) { Set(FPlotOffGraph, v); }
    void SetShowMarks(bool v) { Set(FShowMarks, v); }
    void SetShowTicks(bool v) { Set(FShowTicks, v); }
    void SetGraphTitle(const QString& v) { Set(FGraphTitle, v); }
    // Taken only when not 0 and below MaxSteps / 2.5.
    void SetMinSteps(std::int32_t v);
    // Taken only when above MinSteps * 2.5 and at most 90.
    void SetMaxSteps(std::int32_t v);
    void SetTitleFont(const TFont& v) { Set(FTitleFont, v); }
    void SetCaptionFont(const TFont& v) { Set(FCaptionFont, v); }
    void SetLabelFont(const TFont& v) { Set(FLabelFont, v); }
    void SetCrossAtZero(bool v) { Set(FCrossAtZero, v); }
    void SetCrossColor(TColor v) { Set(FCrossColor, v); }
    void SetCrosslength(std::int32_t v) { Set(FCrosslength, std::uint16_t(v)); }
    void SetPrintLineStyle(bool v) { Set(FPrintLineStyle, v); }

    // Reset values; fonts and PrintBkgndColor stay.
    void Reset();

private:
    friend class TDimensions;

    // Set by Reset(), which the constructor runs; an initialiser here is the value Reset keeps.
    bool FAllowDuplicates;
    TColor FAxesColor;
    TColor FBackgroundColor;
    TColor FMarginColor;
    bool FPrintBkgndColor = false;
    QString FErrorCaption;
    TColor FGridColor;
    std::uint8_t FGridStyle;
    bool FShowGraphLabels;
    bool FPlotOffGraph;
    bool FShowMarks;
    bool FShowTicks;
    QString FGraphTitle;
    std::uint16_t FMinSteps;
    std::uint16_t FMaxSteps;
    TFont FTitleFont;
    TFont FCaptionFont;
    TFont FLabelFont;
    bool FCrossAtZero;
    TColor FCrossColor;
    std::uint16_t FCrosslength;
    bool FPrintLineStyle;
};

class TDimensions : public TSettingsGroup {
public:
    explicit TDimensions(TxyGraph& owner);

    std::uint16_t BottomMargin() const { return FBottomMargin; }
    std::uint16_t LeftMargin() const { return FLeftMargin; }
    std::uint16_t RightMargin() const { return FRightMargin; }
    std::uint16_t TopMargin() const { return FTopMargin; }
    std::uint16_t TickLength() const { return FTickLength; }
    std::int32_t XAxisTitleOffset() const { return FXAxisTitleOffset; }
    std::int32_t XAxisLabelOffset() const { return FXAxisLabelOffset; }
    std::int32_t YAxisTitleOffset() const { return FYAxisTitleOffset; }
    std::int32_t YAxisLabelOffset() const { return FYAxisLabelOffset; }
    std::int32_t GraphTitleOffset() const { return FGraphTitleOffset; }
    std::uint16_t PrintXOffsetPct() const { return FPrintXOffsetPct; }
    std::uint16_t PrintYOffsetPct() const { return FPrintYOffsetPct; }
    std::uint16_t PrintScalePct() const { return FPrintScalePct; }

    void SetBottomMargin(std::int32_t v) { Set(FBottomMargin, std::uint16_t(v)); }
    void SetLeftMargin(std::int32_t v) { Set(FLeftMargin, std::uint16_t(v)); }
    void SetRightMargin(std::int32_t v) { Set(FRightMargin, std::uint16_t(v)); }
    void SetTopMargin(std::int32_t v) { Set(FTopMargin, std::uint16_t(v)); }
    // 0 also switches Appearance.ShowTicks off.
    void SetTickLength(std::int32_t v);
    void SetXAxisTitleOffset(std::int32_t v) { Set(FXAxisTitleOffset, v); }
    void SetXAxisLabelOffset(std::int32_t v) { Set(FXAxisLabelOffset, v); }
    void SetYAxisTitleOffset(std::int32_t v) { Set(FYAxisTitleOffset, v); }
    void SetYAxisLabelOffset(std::int32_t v) { Set(FYAxisLabelOffset, v); }
    void SetGraphTitleOffset(std::int32_t v) { Set(FGraphTitleOffset, v); }
    void SetPrintXOffsetPct(std::int32_t v) { Set(FPrintXOffsetPct, std::uint16_t(v)); }
    void SetPrintYOffsetPct(std::int32_t v) { Set(FPrintYOffsetPct, std::uint16_t(v)); }
    void SetPrintScalePct(std::int32_t v) { Set(FPrintScalePct, std::uint16_t(v)); }

    void Reset();

private:
    // Set by Reset(), which the constructor runs.
    std::uint16_t FBottomMargin;
    std::uint16_t FLeftMargin;
    std::uint16_t FRightMargin;
    std::uint16_t FTopMargin;
    std::uint16_t FTickLength;
    std::int32_t FXAxisTitleOffset;
    std::int32_t FXAxisLabelOffset;
    std::int32_t FYAxisTitleOffset;
    std::int32_t FYAxisLabelOffset;
    std::int32_t FGraphTitleOffset;
    std::uint16_t FPrintXOffsetPct;
    std::uint16_t FPrintYOffsetPct;
    std::uint16_t FPrintScalePct;
};

// Which of the graph's three axes a TAxis is: decides its reset values.
enum class TAxisKind { X, Y, YSecond };

class TAxis : public TSettingsGroup {
public:
    TAxis(TxyGraph& owner, TAxisKind kind);

    TAxisKind Kind() const { return FKind; }

    const QString& Title() const { return FTitle; }
    std::int32_t LabelDecimals() const { return FLabelDecimals; }
    bool AutoLabelDecimals() const { return FAutoLabelDecimals; }
    std::uint16_t LogCycleDivisions() const { return FLogCycleDivisions; }
    bool LogScale() const { return FLogScale; }
    double Max() const { return FMax; }
    double Min() const { return FMin; }
    double StepSize() const { return FStepSize; }
    double MinScaleLength() const { return FMinScaleLength; }
    bool ShowAsTime() const { return FShowAsTime; }
    const QString& DateTimeFormat() const { return FDateTimeFormat; }
    std::uint8_t DateTickType() const { return FDateTickType; }
    bool ShowAxis() const { return FShowAxis; }
    bool Reversed() const { return FReversed; }
    std::uint8_t OffsetType() const { return FOffsetType; }
    double Offset() const { return FOffset; }
    bool Gridlines() const { return FGridlines; }
    bool AutoSizing() const { return FAutoSizing; }
    bool AutoStepping() const { return FAutoStepping; }

    // Minimum below maximum: the axis can be drawn and series plotted against it.
    bool RangeValid() const { return FMin < FMax; }

    void SetTitle(const QString& v) { Set(FTitle, v); }
    void SetLabelDecimals(std::int32_t v) { Set(FLabelDecimals, v); }
    void SetAutoLabelDecimals(bool v) { Set(FAutoLabelDecimals, v); }
    // Keeps 0, 1, 2, 5, 7, 9: above 9 -> 9, 3 -> 2, 4 and 6 -> 5, 8 -> 7.
    void SetLogCycleDivisions(std::int32_t v);
    void SetLogScale(bool v) { Set(FLogScale, v); }
    // Max and Min switch AutoSizing off, StepSize switches AutoStepping off.
    void SetMax(double v);
    void SetMin(double v);
    void SetStepSize(double v);
    void SetMinScaleLength(double v) { Set(FMinScaleLength, v); }
    void SetShowAsTime(bool v) { Set(FShowAsTime, v); }
    void SetDateTimeFormat(const QString& v) { Set(FDateTimeFormat, v); }
    void SetDateTickType(std::int32_t v) { Set(FDateTickType, std::uint8_t(v)); }
    void SetShowAxis(bool v) { Set(FShowAxis, v); }
    void SetReversed(bool v) { Set(FReversed, v); }
    void SetOffsetType(std::int32_t v) { Set(FOffsetType, std::uint8_t(v)); }
    void SetOffset(double v) { Set(FOffset, v); }
    void SetGridlines(bool v) { Set(FGridlines, v); }
    void SetAutoSizing(bool v) { Set(FAutoSizing, v); }
    void SetAutoStepping(bool v) { Set(FAutoStepping, v); }

    // Reset values; DateTickType stays, and the second y axis keeps AutoLabelDecimals.
    void Reset();

private:
    friend class TxyGraph; // fitting moves the range without switching AutoSizing off

    TAxisKind FKind;
    // Set by Reset(), which the constructor runs; an initialiser here is the value Reset keeps.
    QString FTitle;
    std::int32_t FLabelDecimals;
    bool FAutoLabelDecimals;
    std::uint16_t FLogCycleDivisions;
    bool FLogScale;
    double FMax;
    double FMin;
    double FStepSize;
    double FMinScaleLength;
    bool FShowAsTime;
    QString FDateTimeFormat;
    std::uint8_t FDateTickType = dt_minute;
    bool FShowAxis;
    bool FReversed;
    std::uint8_t FOffsetType;
    double FOffset;
    bool FGridlines;
    bool FAutoSizing;
    bool FAutoStepping;
};

class TLegend : public TSettingsGroup {
public:
    explicit TLegend(TxyGraph& owner);

    bool visible() const { return FVisible; }
    TColor color() const { return FColor; }
    std::uint8_t borderStyle() const { return FBorderStyle; }
    std::uint8_t Layout() const { return FLayout; }
    std::int32_t top() const { return FTop; }
    std::int32_t left() const { return FLeft; }
    std::int32_t width() const { return FWidth; }
    std::int32_t height() const { return FHeight; }
    const TFont& font() const { return FFont; }
    std::int32_t SymbolSpace() const { return FSymbolSpace; }
    std::int32_t XMargin() const { return FXMargin; }
    std::int32_t YMargin() const { return FYMargin; }

    void SetVisible(bool v) { Set(FVisible, v); }
    void SetColor(TColor v) { Set(FColor, v); }
    void SetBorderStyle(std::int32_t v) { Set(FBorderStyle, std::uint8_t(v)); }
    void SetLayout(std::int32_t v) { Set(FLayout, std::uint8_t(v)); }
    void SetTop(std::int32_t v) { Set(FTop, v); }
    void SetLeft(std::int32_t v) { Set(FLeft, v); }
    void SetWidth(std::int32_t v) { Set(FWidth, v); }
    void SetHeight(std::int32_t v) { Set(FHeight, v); }
    void SetFont(const TFont& v) { Set(FFont, v); }
    void SetSymbolSpace(std::int32_t v) { Set(FSymbolSpace, v); }
    void SetXMargin(std::int32_t v) { Set(FXMargin, v); }
    void SetYMargin(std::int32_t v) { Set(FYMargin, v); }

    // Reset values (width from the graph's ControlWidth); the font stays.
    void Reset();

private:
    // Set by Reset(), which the graph runs once its control width is known; the font stays.
    bool FVisible;
    TColor FColor;
    std::uint8_t FBorderStyle;
    std::uint8_t FLayout;
    std::int32_t FTop;
    std::int32_t FLeft;
    std::int32_t FWidth;
    std::int32_t FHeight;
    TFont FFont;
    std::int32_t FSymbolSpace;
    std::int32_t FXMargin;
    std::int32_t FYMargin;
};
