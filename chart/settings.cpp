#include "chart/settings.h"

#include "chart/xygraph.h"

void TSettingsGroup::Changed() {
    Owner_.Changed();
}

TAppearance::TAppearance(TxyGraph& owner) : TSettingsGroup(owner) {
    Reset();
}

void TAppearance::Reset() {
    AllowDuplicates_ = false;
    AxesColor_ = 0;
    BackgroundColor_ = ControlColor;
    MarginColor_ = ControlColor;
    ErrorCaption_ = QStringLiteral("MAX/MIN VALUES INCONSISTENT");
    GridColor_ = 0xC0C0C0;
    GridStyle_ = psDot;
    ShowGraphLabels_ = true;
    PlotOffGraph_ = false;
    ShowMarks_ = false;
    ShowTicks_ = true;
    GraphTitle_ = QStringLiteral("xyGraph 3.01");
    MinSteps_ = 5;
    MaxSteps_ = 50;
    CrossAtZero_ = true;
    CrossColor_ = 0xFF;
    Crosslength_ = 4;
    PrintLineStyle_ = true;
}

void TAppearance::SetAllowDuplicates(bool v) {
    AllowDuplicates_ = v;
    Owner_.HandDuplicatesToSeries(v);
    Changed();
}

void TAppearance::SetMinSteps(std::int32_t v) {
    const std::uint16_t steps = std::uint16_t(v);
    if (steps != 0 && steps < MaxSteps_ / 2.5)
        MinSteps_ = steps;
    Changed();
}

void TAppearance::SetMaxSteps(std::int32_t v) {
    const std::uint16_t steps = std::uint16_t(v);
    if (steps > MinSteps_ * 2.5 && steps <= 90)
        MaxSteps_ = steps;
    Changed();
}

TDimensions::TDimensions(TxyGraph& owner) : TSettingsGroup(owner) {
    Reset();
}

void TDimensions::Reset() {
    BottomMargin_ = 40;
    LeftMargin_ = 40;
    RightMargin_ = 15;
    TopMargin_ = 30;
    TickLength_ = 4;
    XAxisTitleOffset_ = 4;
    XAxisLabelOffset_ = 2;
    YAxisTitleOffset_ = 4;
    YAxisLabelOffset_ = 2;
    GraphTitleOffset_ = 7;
    PrintXOffsetPct_ = 5;
    PrintYOffsetPct_ = 20;
    PrintScalePct_ = 90;
}

void TDimensions::SetTickLength(std::int32_t v) {
    TickLength_ = std::uint16_t(v);
    if (TickLength_ == 0)
        Owner_.Appearance.ShowTicks_ = false;
    Changed();
}

TAxis::TAxis(TxyGraph& owner, TAxisKind kind) : TSettingsGroup(owner), Kind_(kind) {
    AutoLabelDecimals_ = kind != TAxisKind::YSecond;
    Reset();
}

void TAxis::Reset() {
    const bool second = Kind_ == TAxisKind::YSecond;
    switch (Kind_) {
    case TAxisKind::X:
        Title_ = QStringLiteral("X axis");
        break;
    case TAxisKind::Y:
        Title_ = QStringLiteral("Y axis");
        break;
    case TAxisKind::YSecond:
        Title_ = QStringLiteral("Second Y axis");
        break;
    }
    LabelDecimals_ = 1;
    if (!second)
        AutoLabelDecimals_ = true;
    LogCycleDivisions_ = 2;
    LogScale_ = false;
    Max_ = 1.0;
    Min_ = 0.0;
    StepSize_ = 0.2;
    MinScaleLength_ = 0.0;
    ShowAsTime_ = false;
    DateTimeFormat_ = QStringLiteral("dd-mmm");
    ShowAxis_ = !second;
    Reversed_ = second;
    OffsetType_ = second ? ao_Maximum : ao_Minimum;
    Offset_ = 0.0;
    Gridlines_ = !second;
    AutoSizing_ = false;
    AutoStepping_ = false;
}

void TAxis::SetLogCycleDivisions(std::int32_t v) {
    std::uint16_t d = std::uint16_t(v);
    if (d > 9)
        d = 9;
    else if (d == 3)
        d = 2;
    else if (d == 4 || d == 6)
        d = 5;
    else if (d == 8)
        d = 7;
    Set(LogCycleDivisions_, d);
}

void TAxis::SetMax(double v) {
    Max_ = v;
    AutoSizing_ = false;
    Changed();
}

void TAxis::SetMin(double v) {
    Min_ = v;
    AutoSizing_ = false;
    Changed();
}

void TAxis::SetStepSize(double v) {
    StepSize_ = v;
    AutoStepping_ = false;
    Changed();
}

// The graph resets the legend once its control width is known.
TLegend::TLegend(TxyGraph& owner) : TSettingsGroup(owner) {}

void TLegend::Reset() {
    visible_ = false;
    color_ = ControlColor;
    borderStyle_ = bsNone;
    Layout_ = lsAcross;
    top_ = 10;
    left_ = 10;
    width_ = Owner_.ControlWidth() - 20;
    height_ = 20;
    SymbolSpace_ = 20;
    XMargin_ = 10;
    YMargin_ = 5;
}
