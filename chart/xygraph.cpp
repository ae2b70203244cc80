#include "chart/xygraph.h"

#include "chart/axisfit.h"

#include <algorithm>
#include <cmath>
#include <utility>

TxyGraph::TxyGraph()
    : Appearance(*this), Dimensions(*this), XAxis(*this, TAxisKind::X), YAxis(*this, TAxisKind::Y),
      YAxis_Second(*this, TAxisKind::YSecond), Legend(*this) {
    Legend.Reset();
}

TxyGraph::~TxyGraph() = default;

TSeries& TxyGraph::GetSeries(std::int32_t number) {
    if (TSeries* s = FindSeries(number))
        return *s;
    return AddSeries(number);
}

// The list is kept in ascending number order, so a search halves it: loading a graph of many
// series costs no walk of the list for each.
std::vector<std::unique_ptr<TSeries>>::const_iterator
TxyGraph::FirstNotBelow(std::int32_t number) const {
    return std::lower_bound(FSeries.begin(), FSeries.end(), number,
                            [](const auto& s, std::int32_t n) { return s->SeriesNumber() < n; });
}

TSeries* TxyGraph::FindSeries(std::int32_t number) const {
    const auto at = FirstNotBelow(number);
    return at != FSeries.end() && (*at)->SeriesNumber() == number ? at->get() : nullptr;
}

TSeries& TxyGraph::AddSeries(std::int32_t number) {
    const auto at = FirstNotBelow(number);
    TSeries& added = **FSeries.insert(at, std::make_unique<TSeries>(*this, number));
    if (OnNewSeries)
        OnNewSeries(*this, number);
    return added;
}

void TxyGraph::DeleteAllSeries() {
    std::vector<std::unique_ptr<TSeries>> doomed;
    doomed.swap(FSeries);
    for (auto& s : doomed) {
        if (OnDeleteSeries)
            OnDeleteSeries(*s, s->SeriesNumber());
        s.reset();
    }
    ++FReplaceCount;
    Changed();
}

void TxyGraph::DeleteSeries(std::int32_t Number) {
    const auto At = FSeries.begin() + (FirstNotBelow(Number) - FSeries.cbegin());
    if (At == FSeries.end() || (*At)->SeriesNumber() != Number)
        return;
    std::unique_ptr<TSeries> Doomed = std::move(*At);
    FSeries.erase(At);
    if (OnDeleteSeries)
        OnDeleteSeries(*Doomed, Number);
    Doomed.reset();
    Changed();
}

void TxyGraph::HandDuplicatesToSeries(bool allowed) {
    for (auto& s : FSeries)
        s->ApplyDuplicatesAllowed(allowed);
}

void TxyGraph::AddMark(std::int32_t ID, TColor Color, bool WhenDrawn, std::uint8_t Kind,
                       const QString& Caption, double X1, double Y1, double X2, double Y2) {
    tMark m;
    m.ID = ID;
    m.X1 = X1;
    m.Y1 = Y1;
    m.X2 = X2;
    m.Y2 = Y2;
    m.Color = Color;
    m.Caption = Caption;
    m.Kind = Kind;
    m.WhenDrawn = WhenDrawn;
    AddMark(m);
}

void TxyGraph::AddMark(const tMark& mark) {
    auto at = std::lower_bound(FMarks.begin(), FMarks.end(), mark.ID,
                               [](const tMark& m, std::int32_t id) { return m.ID < id; });
    if (at != FMarks.end() && at->ID == mark.ID)
        *at = mark;
    else
        FMarks.insert(at, mark);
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
}

namespace {

template <class TGroup> void SwapGroup(TGroup& A, TGroup& B, TGroup& Spare) {
    Spare = A;
    A = B;
    B = Spare;
}

} // namespace

void TxyGraph::SwapContents(TxyGraph& Other) {
    TxyGraph spare;
    SwapGroup(Appearance, Other.Appearance, spare.Appearance);
    SwapGroup(Dimensions, Other.Dimensions, spare.Dimensions);
    SwapGroup(XAxis, Other.XAxis, spare.XAxis);
    SwapGroup(YAxis, Other.YAxis, spare.YAxis);
    SwapGroup(YAxis_Second, Other.YAxis_Second, spare.YAxis_Second);
    SwapGroup(Legend, Other.Legend, spare.Legend);
    FSeries.swap(Other.FSeries);
    for (auto& s : FSeries)
        s->FGraph = this;
    for (auto& s : Other.FSeries)
        s->FGraph = &Other;
    FMarks.swap(Other.FMarks);
    std::swap(FSeriesCount, Other.FSeriesCount);
    std::swap(FMarkCount, Other.FMarkCount);
    std::swap(FIncludePoints, Other.FIncludePoints);
    ++FReplaceCount;
    ++Other.FReplaceCount;
    Changed();
    Other.Changed();
}

void TxyGraph::SetPlotting(bool v) {
    FPlotting = v;
    if (v) // the points of a load or a cycle are in: no memory held for more than they use
        for (const auto& s : FSeries)
            s->FData.ReleaseSlack();
    Redraw();
}

void TxyGraph::Changed() {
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
    void Take(double lo, double hi) {
        Lo = Any ? std::fmin(Lo, lo) : lo;
        Hi = Any ? std::fmax(Hi, hi) : hi;
        Any = true;
    }
};

} // namespace

void TxyGraph::FitAxes() {
    TExtent x, y, y2;
    for (auto& s : FSeries) {
        if (!s->ShowSeries() || s->PointCount() == 0)
            continue;
        s->UpdateExtents();
        if (s->HasXExtent())
            x.Take(s->XMin(), s->XMax());
        if (s->HasYExtent())
            (s->Axis() == TSeriesAxis::YAxis ? y : y2).Take(s->YMin(), s->YMax());
    }
    for (auto [axis, e] : {std::pair{&XAxis, x}, {&YAxis, y}, {&YAxis_Second, y2}}) {
        const TAxisRange r = FittedRange(*axis, e.Any, e.Lo, e.Hi);
        axis->FMin = r.Min;
        axis->FMax = r.Max;
        axis->FStepSize = r.StepSize;
    }
}

TAxisRange TxyGraph::FittedRange(const TAxis& axis, bool hasData, double lo, double hi) const {
    TFitRules rules;
    rules.AutoStepping = axis.FAutoStepping;
    rules.MinSteps = Appearance.MinSteps();
    rules.MaxSteps = Appearance.MaxSteps();
    rules.MinScaleLength = axis.FMinScaleLength;
    TAxisRange r{axis.FMin, axis.FMax, axis.FStepSize};
    if (axis.FAutoSizing)
        r = FitRange(r, hasData, lo, hi, rules);
    if (r.Min < r.Max && axis.FAutoStepping) {
        const double step = ChooseStep(r.Max - r.Min, rules.MinSteps);
        if (std::isfinite(step) && step > 0)
            r.StepSize = step;
    }
    return r;
}
