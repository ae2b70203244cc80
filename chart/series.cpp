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
    : Graph_(&graph), SeriesNumber_(number), FillPoints_(number <= 4), LineColor_(ColorFor(number)),
      PointColor_(ColorFor(number)), PointShape_(ShapeFor(number)), LineStyle_(StyleFor(number)),
      DuplicatesAllowed_(graph.Appearance.AllowDuplicates()) {}

TSeries::~TSeries() = default;

QString TSeries::SeriesName() const {
    return NameSet_ ? SeriesName_ : QStringLiteral("Series %1").arg(SeriesNumber_);
}

void TSeries::SetSeriesName(const QString& v) {
    if (SeriesName() == v)
        return;
    SeriesName_ = v;
    NameSet_ = true;
    Changed();
}

const TSeries::TSupplier& TSeries::Supplier() const {
    static const TSupplier Defaults;
    return Supplier_ ? *Supplier_ : Defaults;
}

void TSeries::Changed() {
    Graph_->Changed();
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

TPlaceRule TSeries::Rule() const {
    // A NaN tolerance would make every point replace its neighbour: take it as 0.
    return {std::isnan(NumericalTolerance_) ? 0.0 : NumericalTolerance_, DuplicatesAllowed_};
}

void TSeries::InsertPoint(double x, double y) {
    // A NaN x has no place in an x order; such a point is not kept.
    if (!std::isnan(x)) {
        PlacePoint(Data_, x, y, Rule());
        Arrived(x, y, Data_.Size());
    }
    Graph_->Changed();
}

void TSeries::InsertPoints(const std::vector<TPoint>& points) {
    if (points.empty())
        return;
    const TPlaceRule rule = Rule();
    // Points in x order, as the system writes them, go to the end one by one.
    std::size_t i = 0;
    for (; i < points.size(); ++i) {
        const TPoint& p = points[i];
        if (std::isnan(p.x))
            continue;
        if (!Data_.Empty() && p.x < Data_.Back().x)
            break;
        PlacePoint(Data_, p.x, p.y, rule);
        Arrived(p.x, p.y, Data_.Size());
    }
    if (i < points.size()) {
        std::size_t count = Data_.Size();
        std::vector<bool> added;
        PlacePoints(Data_, points.data() + i, points.data() + points.size(), rule, added);
        for (std::size_t k = 0; i + k < points.size(); ++k) {
            const TPoint& p = points[i + k];
            if (std::isnan(p.x))
                continue;
            count += added[k];
            Arrived(p.x, p.y, count);
        }
    }
    Graph_->Changed();
}

void TSeries::Arrived(double x, double y, std::size_t count) {
    TakeExtents(x, y, count == 1);
    if (PointLimit_ != 0 && std::int64_t(count) > PointLimit_ && Graph_->OnTooManyPoints)
        Graph_->OnTooManyPoints(*Graph_, SeriesNumber_);
}

void TSeries::TakeExtents(double x, double y, bool only) {
    if (only) {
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
