#include "chart/series.h"

#include "chart/xygraph.h"

#include <cmath>

namespace {

TColor ColorFor(std::int32_t n) {
    switch (n) {
    case 2:
        return 0xFF0000;
    case 3:
        return 0x0000FF;
    case 4:
        return 0x808080;
    case 5:
        return 0x000080;
    default:
        return 0x008000;
    }
}

std::uint8_t ShapeFor(std::int32_t n) {
    switch (n) {
    case 1:
    case 5:
        return shSquare;
    case 3:
        return shDiamond;
    case 4:
        return shCross;
    default:
        return shCircle;
    }
}

std::uint8_t StyleFor(std::int32_t n) {
    switch (n) {
    case 2:
        return psDash;
    case 3:
        return psDot;
    case 4:
        return psDashDot;
    case 5:
        return psDashDotDot;
    default:
        return psSolid;
    }
}

} // namespace

TSeries::TSeries(TxyGraph& graph, std::int32_t number)
    : Graph_(graph), SeriesNumber_(number), FillPoints_(number <= 4), LineColor_(ColorFor(number)),
      PointColor_(ColorFor(number)), PointShape_(ShapeFor(number)), LineStyle_(StyleFor(number)),
      SeriesName_(QStringLiteral("Series %1").arg(number)),
      DuplicatesAllowed_(graph.Appearance.AllowDuplicates()) {}

void TSeries::Changed() {
    Graph_.Changed();
}

void TSeries::SetPointShape(std::int32_t v) {
    const auto shape = PointShape_;
    const auto size = PointSize_;
    PointShape_ = std::uint8_t(v);
    NormalizePointSize();
    if (shape != PointShape_ || size != PointSize_)
        Changed();
}

void TSeries::SetPointSize(std::int32_t v) {
    const auto size = PointSize_;
    PointSize_ = std::uint16_t(v);
    NormalizePointSize();
    if (size != PointSize_)
        Changed();
}

// Symbols are drawn centred, so their size is even; the step bar is a thickness and may be odd.
void TSeries::NormalizePointSize() {
    if (PointShape_ == shStep)
        return;
    if (PointSize_ < 2)
        PointSize_ = 2;
    else if (PointSize_ % 2 != 0)
        PointSize_ = PointSize_ == 0xFFFF ? 0xFFFE : PointSize_ + 1;
}

bool TSeries::ApplyDuplicatesAllowed(bool v) {
    if (DuplicatesAllowed_ == v)
        return false;
    DuplicatesAllowed_ = v;
    if (!v)
        Data_.RemoveCloseSuccessors(NumericalTolerance_);
    return true;
}

void TSeries::SetDuplicatesAllowed(bool v) {
    if (ApplyDuplicatesAllowed(v))
        Changed();
}

void TSeries::SetZeroValue(double v) {
    const bool changed = AutoZero_ || !(ZeroValue_ == v);
    AutoZero_ = false;
    if (!(ZeroValue_ == v)) {
        ZeroValue_ = v;
        // y extents are measured from the zero value
        Pending_ = !Data_.Empty();
    }
    if (changed)
        Changed();
}

void TSeries::InsertPoint(double x, double y) {
    // A NaN x has no place in an x order; such a point is not kept.
    if (!std::isnan(x)) {
        Place(x, y);
        TakeExtents(x, y);
        if (PointLimit_ != 0 && PointCount() > PointLimit_ && Graph_.OnTooManyPoints)
            Graph_.OnTooManyPoints(Graph_, SeriesNumber_);
    }
    Graph_.Changed();
}

void TSeries::Place(double x, double y) {
    // A NaN tolerance would make every point replace its neighbour: take it as 0.
    const double t = std::isnan(NumericalTolerance_) ? 0.0 : NumericalTolerance_;
    const bool d = DuplicatesAllowed_;
    if (Data_.Empty()) {
        Data_.Append({x, y});
        return;
    }
    if (x >= Data_.Back().x) {
        if (d || x - t > Data_.Back().x)
            Data_.Append({x, y});
        else
            Data_.Overwrite(Data_.Size() - 1, {x, y});
        return;
    }
    // The first point P with x - t <= P.x. With duplicates allowed the tolerance decides
    // nothing, and a negative tolerance never widens the search: either would put the new
    // point out of x order.
    const double key = (d || t < 0) ? x : x - t;
    const std::size_t at = Data_.LowerBound(key);
    if (d || std::fabs(Data_[at].x - x) > t)
        Data_.Insert(at, {x, y});
    else
        OverwriteInOrder(at, x, y);
}

// Replacing a point keeps the x order even when earlier points lie closer than the tolerance
// (the tolerance was raised, or duplicates were allowed, after they arrived).
void TSeries::OverwriteInOrder(std::size_t at, double x, double y) {
    const bool fits =
        (at == 0 || Data_[at - 1].x <= x) && (at + 1 == Data_.Size() || x <= Data_[at + 1].x);
    if (fits) {
        Data_.Overwrite(at, {x, y});
        return;
    }
    Data_.Erase(at);
    Data_.Insert(Data_.LowerBound(x), {x, y});
}

void TSeries::TakeExtents(double x, double y) {
    if (Data_.Size() == 1) {
        if (AutoZero_)
            ZeroValue_ = y;
        ResetExtents();
        Widen(x, y - ZeroValue_);
        Pending_ = false;
    } else if (AutoZero_ && y < ZeroValue_) {
        ZeroValue_ = y;
        Pending_ = true;
    } else if (!Pending_) {
        Widen(x, y - ZeroValue_);
    }
}

void TSeries::UpdateExtents() {
    if (!Pending_)
        return;
    ResetExtents();
    for (const TPoint& p : Data_.Points())
        Widen(p.x, p.y - ZeroValue_);
    Pending_ = false;
}

void TSeries::ResetExtents() {
    HasX_ = HasY_ = false;
    XMin_ = XMax_ = YMin_ = YMax_ = 0.0;
}

// Only finite coordinates count: an axis cannot be fitted to an infinite or NaN end.
void TSeries::Widen(double x, double y) {
    if (std::isfinite(x)) {
        XMin_ = HasX_ ? std::fmin(XMin_, x) : x;
        XMax_ = HasX_ ? std::fmax(XMax_, x) : x;
        HasX_ = true;
    }
    if (std::isfinite(y)) {
        YMin_ = HasY_ ? std::fmin(YMin_, y) : y;
        YMax_ = HasY_ ? std::fmax(YMax_, y) : y;
        HasY_ = true;
    }
}
