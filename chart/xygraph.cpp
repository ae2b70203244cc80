/*
 * Keeps the series and marks sorted, tells the handlers of changes and fits the axes to the data.
 * Deletions, marks and exchanged contents end in Changed; while plotting, that leads to Redraw,
 * which fits the axes before it calls OnRedraw, so a handler finds ranges that match the data.
 * FitAxes gathers the extents of the shown series and has FittedRange work out each axis.
 * AddSeries and CopySettings ask for no redraw themselves.
 */
#include "chart/xygraph.h"

#include "chart/axisfit.h"

#include <algorithm>
#include <cmath>
#include <utility>

TxyGraph::TxyGraph()
    : Appearance(*this), Dimensions(*this), XAxis(*this, TAxisKind::X), YAxis(*this, TAxisKind::Y),
      YAxis_Second(*this, TAxisKind::YSecond), Legend(*this) {
    // Runs in the body because FControlWidth is declared after Legend: it has its value by now,
    // and the legend's reset width follows it.
    Legend.Reset();
}

TxyGraph::~TxyGraph() = default;

TSeries& TxyGraph::GetSeries(std::int32_t Number) {
    if (TSeries* Found = FindSeries(Number))
        return *Found;
    return AddSeries(Number);
}

// The list is kept in ascending number order, so a search halves it: loading a graph of many
// series costs no walk of the list for each.
std::vector<std::unique_ptr<TSeries>>::const_iterator
TxyGraph::FirstNotBelow(std::int32_t Number) const {
    return std::lower_bound(FSeries.begin(), FSeries.end(), Number,
                            [](const auto& S, std::int32_t N) { return S->SeriesNumber() < N; });
}

TSeries* TxyGraph::FindSeries(std::int32_t Number) const {
    const auto At = FirstNotBelow(Number);
    return At != FSeries.end() && (*At)->SeriesNumber() == Number ? At->get() : nullptr;
}

TSeries& TxyGraph::AddSeries(std::int32_t Number) {
    // With a number already present, the new series goes before the old one and is the one
    // FindSeries then finds. The list holds pointers, so the returned reference outlives later
    // insertions.
    const auto At = FirstNotBelow(Number);
    TSeries& Added = **FSeries.insert(At, std::make_unique<TSeries>(*this, Number));
    if (OnNewSeries)
        OnNewSeries(*this, Number);
    return Added;
}

void TxyGraph::DeleteAllSeries() {
    std::vector<std::unique_ptr<TSeries>> Doomed;
    // The list is emptied before the first handler runs, so a handler that looks at the graph
    // finds no half-deleted list. Each series is still alive during its own OnDeleteSeries and is
    // freed right after.
    Doomed.swap(FSeries);
    for (auto& S : Doomed) {
        if (OnDeleteSeries)
            OnDeleteSeries(*S, S->SeriesNumber());
        S.reset();
    }
    // Counted before Changed, so an OnRedraw handler already sees the new count.
    ++FReplaceCount;
    Changed();
}

void TxyGraph::DeleteSeries(std::int32_t Number) {
    const auto At = FSeries.begin() + (FirstNotBelow(Number) - FSeries.cbegin());
    if (At == FSeries.end() || (*At)->SeriesNumber() != Number)
        return;
    // Taken off the list before the handler runs but freed after it: the handler gets a live
    // series that the graph no longer lists.
    std::unique_ptr<TSeries> Doomed = std::move(*At);
    FSeries.erase(At);
    if (OnDeleteSeries)
        OnDeleteSeries(*Doomed, Number);
    Doomed.reset();
    Changed();
}

void TxyGraph::HandDuplicatesToSeries(bool Allowed) {
    for (auto& S : FSeries)
        S->ApplyDuplicatesAllowed(Allowed);
}

void TxyGraph::AddMark(std::int32_t ID, TColor Color, bool WhenDrawn, std::uint8_t Kind,
                       const QString& Caption, double X1, double Y1, double X2, double Y2) {
    tMark Mark;
    Mark.ID = ID;
    Mark.X1 = X1;
    Mark.Y1 = Y1;
    Mark.X2 = X2;
    Mark.Y2 = Y2;
    Mark.Color = Color;
    Mark.Caption = Caption;
    Mark.Kind = Kind;
    Mark.WhenDrawn = WhenDrawn;
    AddMark(Mark);
}

void TxyGraph::AddMark(const tMark& Mark) {
    auto At = std::lower_bound(FMarks.begin(), FMarks.end(), Mark.ID,
                               [](const tMark& M, std::int32_t ID) { return M.ID < ID; });
    if (At != FMarks.end() && At->ID == Mark.ID)
        *At = Mark;
    else
        FMarks.insert(At, Mark);
    Changed();
}

void TxyGraph::DeleteAllMarks() {
    FMarks.clear();
    Changed();
}

void TxyGraph::ResetSettings() {
    Appearance.Reset();
    Dimensions.Reset();
    XAxis.Reset();
    YAxis.Reset();
    YAxis_Second.Reset();
    Legend.Reset();
    Changed();
}

void TxyGraph::CopySettings(const TxyGraph& Other) {
    Appearance = Other.Appearance;
    Dimensions = Other.Dimensions;
    XAxis = Other.XAxis;
    YAxis = Other.YAxis;
    YAxis_Second = Other.YAxis_Second;
    Legend = Other.Legend;
    FControlWidth = Other.FControlWidth;
    ++FSettingsRevision; // no redraw, but the settings are others
}

namespace {

template <class TGroup> void SwapGroup(TGroup& A, TGroup& B, TGroup& Spare) {
    Spare = A;
    A = B;
    B = Spare;
}

} // namespace

void TxyGraph::SwapContents(TxyGraph& Other) {
    // A settings group is built for a graph, so the exchange uses the groups of a third graph as
    // its temporaries.
    TxyGraph Spare;
    SwapGroup(Appearance, Other.Appearance, Spare.Appearance);
    SwapGroup(Dimensions, Other.Dimensions, Spare.Dimensions);
    SwapGroup(XAxis, Other.XAxis, Spare.XAxis);
    SwapGroup(YAxis, Other.YAxis, Spare.YAxis);
    SwapGroup(YAxis_Second, Other.YAxis_Second, Spare.YAxis_Second);
    SwapGroup(Legend, Other.Legend, Spare.Legend);
    FSeries.swap(Other.FSeries);
    // The exchanged series still point at their former graph; this must be put right before the
    // redraws below.
    for (auto& S : FSeries)
        S->FGraph = this;
    for (auto& S : Other.FSeries)
        S->FGraph = &Other;
    FMarks.swap(Other.FMarks);
    std::swap(FSeriesCount, Other.FSeriesCount);
    std::swap(FMarkCount, Other.FMarkCount);
    std::swap(FIncludePoints, Other.FIncludePoints);
    ++FReplaceCount;
    ++Other.FReplaceCount;
    Changed();
    Other.Changed();
}

void TxyGraph::SetPlotting(bool Value) {
    FPlotting = Value;
    // Redraw rather than PointsChanged, which would do nothing when plotting has just been
    // switched off.
    Redraw();
}

void TxyGraph::Changed() {
    ++FSettingsRevision;
    PointsChanged();
}

void TxyGraph::PointsChanged() {
    if (FPlotting)
        Redraw();
}

void TxyGraph::Redraw() {
    if (FPlotting)
        FitAxes();
    ++FRedrawCount;
    if (OnRedraw)
        OnRedraw();
}

namespace {

struct TExtent {
    bool Any = false;
    double Lo = 0.0;
    double Hi = 0.0;
    void Take(double Low, double High) {
        // fmin and fmax return the other operand when one is NaN, so a NaN bound does not displace
        // a number.
        Lo = Any ? std::fmin(Lo, Low) : Low;
        Hi = Any ? std::fmax(Hi, High) : High;
        Any = true;
    }
};

} // namespace

void TxyGraph::FitAxes() {
    TExtent X, Y, Y2;
    for (auto& S : FSeries) {
        if (!S->ShowSeries() || S->PointCount() == 0)
            continue;
        S->UpdateExtents();
        if (S->HasXExtent())
            X.Take(S->XMin(), S->XMax());
        if (S->HasYExtent())
            (S->Axis() == TSeriesAxis::YAxis ? Y : Y2).Take(S->YMin(), S->YMax());
    }
    for (auto [Axis, Extent] : {std::pair{&XAxis, X}, {&YAxis, Y}, {&YAxis_Second, Y2}}) {
        const TAxisRange Range = FittedRange(*Axis, Extent.Any, Extent.Lo, Extent.Hi);
        // Set directly in the fields, so fitting raises no redraw; Redraw calls this method, and a
        // redraw from here would recurse.
        Axis->FMin = Range.Min;
        Axis->FMax = Range.Max;
        Axis->FStepSize = Range.StepSize;
    }
}

TAxisRange TxyGraph::FittedRange(const TAxis& Axis, bool HasData, double Lo, double Hi) const {
    TFitRules Rules;
    Rules.AutoStepping = Axis.FAutoStepping;
    Rules.MinSteps = Appearance.MinSteps();
    Rules.MaxSteps = Appearance.MaxSteps();
    Rules.MinScaleLength = Axis.FMinScaleLength;
    TAxisRange Range{Axis.FMin, Axis.FMax, Axis.FStepSize};
    if (Axis.FAutoSizing)
        Range = FitRange(Range, HasData, Lo, Hi, Rules);
    // The step is chosen from the final range and replaces the one from FitRange. An empty,
    // reversed or NaN range skips this, and a chosen step that is not finite and positive leaves
    // Range.StepSize as it was.
    if (Range.Min < Range.Max && Axis.FAutoStepping) {
        const double Step = ChooseStep(Range.Max - Range.Min, Rules.MinSteps);
        if (std::isfinite(Step) && Step > 0)
            Range.StepSize = Step;
    }
    return Range;
}
