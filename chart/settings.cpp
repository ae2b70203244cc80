/*
 * Holds the defaults and the less simple setters of a graph's appearance, dimension, axis and
 * legend settings. Each group keeps a reference to its owning graph, and its setters store a value
 * and then report to that graph through Changed. The Reset methods assign the fields directly and
 * report nothing, so a caller that resets a live graph has to trigger the redraw itself.
 */
#include "chart/settings.h"

#include "chart/xygraph.h"

void TSettingsGroup::Changed() {
    FOwner.Changed();
}

TAppearance::TAppearance(TxyGraph& owner) : TSettingsGroup(owner) {
    Reset();
}

void TAppearance::Reset() {
    FAllowDuplicates = false;
    FAxesColor = 0;
    FBackgroundColor = ControlColor;
    FMarginColor = ControlColor;
    FErrorCaption = QStringLiteral("MAX/MIN VALUES INCONSISTENT");
    FGridColor = 0xC0C0C0;
    FGridStyle = psDot;
    FShowGraphLabels = true;
    FPlotOffGraph = false;
    FShowMarks = false;
    FShowTicks = true;
    FGraphTitle = QStringLiteral("xyGraph 3.01");
    FMinSteps = 5;
    FMaxSteps = 50;
    FCrossAtZero = true;
    FCrossColor = 0xFF;
    FCrosslength = 4;
    FPrintLineStyle = true;
}

void TAppearance::SetAllowDuplicates(bool v) {
    FAllowDuplicates = v;
    // Existing series get the new value before the change is reported; series made later read it
    // from here in their constructor.
    FOwner.HandDuplicatesToSeries(v);
    Changed();
}

void TAppearance::SetMinSteps(std::int32_t v) {
    const std::uint16_t steps = std::uint16_t(v);
    // The two step limits stay more than a factor of 2.5 apart: with a maximum of 50, 19 is taken
    // and 20 is refused. A refused value leaves the old one in place, yet Changed still runs.
    if (steps != 0 && steps < FMaxSteps / 2.5)
        FMinSteps = steps;
    Changed();
}

void TAppearance::SetMaxSteps(std::int32_t v) {
    const std::uint16_t steps = std::uint16_t(v);
    if (steps > FMinSteps * 2.5 && steps <= 90)
        FMaxSteps = steps;
    Changed();
}

TDimensions::TDimensions(TxyGraph& owner) : TSettingsGroup(owner) {
    Reset();
}

void TDimensions::Reset() {
    FBottomMargin = 40;
    FLeftMargin = 40;
    FRightMargin = 15;
    FTopMargin = 30;
    FTickLength = 4;
    FXAxisTitleOffset = 4;
    FXAxisLabelOffset = 2;
    FYAxisTitleOffset = 4;
    FYAxisLabelOffset = 2;
    FGraphTitleOffset = 7;
    FPrintXOffsetPct = 5;
    FPrintYOffsetPct = 20;
    FPrintScalePct = 90;
}

void TDimensions::SetTickLength(std::int32_t v) {
    FTickLength = std::uint16_t(v);
    // One way only: a later non-zero length does not turn the ticks back on.
    if (FTickLength == 0)
        FOwner.Appearance.FShowTicks = false;
    Changed();
}

TAxis::TAxis(TxyGraph& owner, TAxisKind kind) : TSettingsGroup(owner), FKind(kind) {
    // Set before Reset, which leaves this field alone for the second Y axis.
    FAutoLabelDecimals = kind != TAxisKind::YSecond;
    Reset();
}

void TAxis::Reset() {
    const bool second = FKind == TAxisKind::YSecond;
    switch (FKind) {
    case TAxisKind::X:
        FTitle = QStringLiteral("X axis");
        break;
    case TAxisKind::Y:
        FTitle = QStringLiteral("Y axis");
        break;
    case TAxisKind::YSecond:
        FTitle = QStringLiteral("Second Y axis");
        break;
    }
    FLabelDecimals = 1;
    if (!second)
        FAutoLabelDecimals = true;
    FLogCycleDivisions = 2;
    FLogScale = false;
    FMax = 1.0;
    FMin = 0.0;
    FStepSize = 0.2;
    FMinScaleLength = 0.0;
    FShowAsTime = false;
    FDateTimeFormat = QStringLiteral("dd-mmm");
    FShowAxis = !second;
    FReversed = second;
    FOffsetType = second ? ao_Maximum : ao_Minimum;
    FOffset = 0.0;
    FGridlines = !second;
    FAutoSizing = false;
    FAutoStepping = false;
}

void TAxis::SetLogCycleDivisions(std::int32_t v) {
    std::uint16_t d = std::uint16_t(v);
    // Rounds to 0, 1, 2, 5, 7 or 9: 3 becomes 2, 4 and 6 become 5, 8 becomes 7. A negative such as
    // -1 wraps to 65535 and so ends as 9.
    if (d > 9)
        d = 9;
    else if (d == 3)
        d = 2;
    else if (d == 4 || d == 6)
        d = 5;
    else if (d == 8)
        d = 7;
    Set(FLogCycleDivisions, d);
}

void TAxis::SetMax(double v) {
    FMax = v;
    // An explicit end takes the axis out of automatic sizing, even when the value is unchanged.
    FAutoSizing = false;
    Changed();
}

void TAxis::SetMin(double v) {
    FMin = v;
    FAutoSizing = false;
    Changed();
}

void TAxis::SetStepSize(double v) {
    FStepSize = v;
    FAutoStepping = false;
    Changed();
}

// The graph resets the legend once its control width is known.
TLegend::TLegend(TxyGraph& owner) : TSettingsGroup(owner) {}

void TLegend::Reset() {
    FVisible = false;
    FColor = ControlColor;
    FBorderStyle = bsNone;
    FLayout = lsAcross;
    FTop = 10;
    FLeft = 10;
    // With FLeft at 10 this leaves 10 on the right too: a control 400 wide gives a legend of 380.
    FWidth = FOwner.ControlWidth() - 20;
    FHeight = 20;
    FSymbolSpace = 20;
    FXMargin = 10;
    FYMargin = 5;
}
