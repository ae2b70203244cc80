#include "chart/series.h"

#include "chart/xygraph.h"

#include <cmath>
#include <cstring>
#include <limits>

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
    : FGraph(&graph), FSeriesNumber(number), FFillPoints(number <= 4), FLineColor(ColorFor(number)),
      FPointColor(ColorFor(number)), FPointShape(ShapeFor(number)), FLineStyle(StyleFor(number)),
      FDuplicatesAllowed(graph.Appearance.AllowDuplicates()) {}

TSeries::~TSeries() = default;

QString TSeries::SeriesName() const {
    return FNameSet ? FSeriesName : QStringLiteral("Series %1").arg(FSeriesNumber);
}

void TSeries::SetSeriesName(const QString& v) {
    if (SeriesName() == v)
        return;
    FSeriesName = v;
    FNameSet = true;
    Changed();
}

const TSeries::TSupplier& TSeries::Supplier() const {
    static const TSupplier Defaults;
    return FSupplier ? *FSupplier : Defaults;
}

void TSeries::Changed() {
    FGraph->Changed();
}

void TSeries::SetPointShape(std::int32_t v) {
    const auto shape = FPointShape;
    const auto size = FPointSize;
    FPointShape = std::uint8_t(v);
    NormalizePointSize();
    if (shape != FPointShape || size != FPointSize)
        Changed();
}

void TSeries::SetPointSize(std::int32_t v) {
    const auto size = FPointSize;
    FPointSize = std::uint16_t(v);
    NormalizePointSize();
    if (size != FPointSize)
        Changed();
}

// Symbols are drawn centred, so their size is even; the step bar is a thickness and may be odd.
void TSeries::NormalizePointSize() {
    if (FPointShape == shStep)
        return;
    if (FPointSize < 2)
        FPointSize = 2;
    else if (FPointSize % 2 != 0)
        FPointSize = FPointSize == 0xFFFF ? 0xFFFE : FPointSize + 1;
}

bool TSeries::ApplyDuplicatesAllowed(bool v) {
    if (FDuplicatesAllowed == v)
        return false;
    FDuplicatesAllowed = v;
    if (!v) {
        CatchUpExtents(); // the extents keep the points removed, as they keep any
        FData.RemoveCloseSuccessors(FNumericalTolerance);
        FWidened = FData.Size();
    }
    return true;
}

void TSeries::SetDuplicatesAllowed(bool v) {
    if (ApplyDuplicatesAllowed(v))
        Changed();
}

void TSeries::SetZeroValue(double v) {
    CatchUpExtents();
    const bool changed = FAutoZero || !(FZeroValue == v);
    FAutoZero = false;
    if (!(FZeroValue == v)) {
        FZeroValue = v;
        // y extents are measured from the zero value
        FPending = !FData.Empty();
    }
    if (changed)
        Changed();
}

// The common case of a live curve or a load: without a call but the redraw, when the store has
// room and the index's block is not full.
void TSeries::InsertPoint(double x, double y) {
    if (Appends(x) && FData.TryAppend({x, y})) {
        if (FGraph->Plotting())
            FGraph->Changed();
    } else {
        InsertPointSlowly(x, y);
    }
}

void TSeries::InsertPointSlowly(double x, double y) {
    if (Appends(x))
        FData.Append({x, y});
    else
        PlaceElsewhere(x, y);
    if (FGraph->Plotting())
        FGraph->Changed();
}

void TSeries::PlaceElsewhere(double x, double y) {
    if (std::isnan(x)) // no place in an x order: not kept
        return;
    CatchUpExtents();
    const TPlaceRule rule = Rule();
    if (!FData.Empty() && x >= FData.Back().x &&
        (rule.Duplicates || x - rule.Tolerance > FData.Back().x))
        FData.Append({x, y});
    else
        PlacePoint(FData, x, y, rule);
    Arrived(x, y, FData.Size());
}

namespace {

// Where the run from p that lies beyond `back` (by more than the tolerance, or at any distance
// with duplicates) ends, as InsertPoint's test for a point at the end; a NaN fails it, as it
// should: it ends the run. A negative tolerance lets no point below `back` in.
const TPoint* RunEnd(const TPoint* p, const TPoint* last, double back, const TPlaceRule& rule) {
    if (rule.Duplicates)
        for (; p != last && p->x >= back; ++p)
            back = p->x;
    else
        for (; p != last && p->x >= back && p->x - rule.Tolerance > back; ++p)
            back = p->x;
    return p;
}

} // namespace

bool TSeries::InsertPoints(const std::vector<TPoint>& points) {
    return InsertPoints(points.data(), points.data() + points.size());
}

bool TSeries::InsertPoints(const TPoint* first, const TPoint* last) {
    if (first == last)
        return true;
    CatchUpExtents();
    const TPlaceRule rule = Rule();
    // Points in x order, as the system writes them, go to the end: each run of them that lies
    // beyond the last point by more than the tolerance (or at any distance, with duplicates) in
    // one copy, any other point as InsertPoint places it.
    const TPoint* p = first;
    while (p != last) {
        if (std::isnan(p->x)) {
            ++p;
            continue;
        }
        if (!FData.Empty() && p->x < FData.Back().x)
            break;
        const TPoint* run = p;
        const double back = FData.Empty() ? (p++)->x : FData.Back().x;
        p = RunEnd(p, last, back, rule);
        if (p != run) {
            const std::size_t count = FData.Size();
            FData.Append(run, p);
            ArrivedRun(run, p, count);
            continue;
        }
        PlacePoint(FData, p->x, p->y, rule); // one within the tolerance of the last
        Arrived(p->x, p->y, FData.Size());
        ++p;
    }
    if (p != last) {
        const std::size_t from = std::size_t(p - first), all = std::size_t(last - first);
        std::size_t count = FData.Size();
        std::vector<bool> added;
        PlacePoints(FData, p, last, rule, added);
        for (std::size_t k = 0; from + k < all; ++k) {
            const TPoint& q = p[k];
            if (std::isnan(q.x))
                continue;
            count += added[k];
            Arrived(q.x, q.y, count);
        }
    }
    FGraph->Changed();
    return p == last;
}

// The first run that InsertPoints would append stays where it was written; the rest (rare: a
// point out of order) is placed by InsertPoints, as it would place it after that run.
bool TSeries::InsertWritten(std::size_t n, const std::function<bool(TPoint*)>& write,
                            bool& allAtEnd) {
    CatchUpExtents();
    const std::size_t before = FData.Size();
    TPoint* const first = FData.Room(n);
    if (!write(first)) {
        FData.DropWritten(before);
        return false;
    }
    const TPoint* last = first + n;
    const TPoint* run = first;
    if (n > 0 && !std::isnan(first->x) && (before == 0 || first->x >= FData[before - 1].x))
        run = before == 0 ? RunEnd(first + 1, last, first->x, Rule())
                          : RunEnd(first, last, FData[before - 1].x, Rule());
    const std::vector<TPoint> rest(run, last);
    FData.DropWritten(before + std::size_t(run - first));
    FData.AppendWritten(before);
    if (run != first)
        ArrivedRun(first, run, before);
    allAtEnd = rest.empty() || InsertPoints(rest);
    if (rest.empty() && n > 0) // with a rest InsertPoints redrew; no points, no redraw
        FGraph->Changed();
    return true;
}

// As Arrived on each point in turn, the series having held `before` points; the calls of
// OnTooManyPoints come after the run's extents are taken.
void TSeries::ArrivedRun(const TPoint* first, const TPoint* last, std::size_t before) {
    if (FAutoZero) { // the zero value moves with the points: one at a time
        for (const TPoint* p = first; p != last; ++p)
            Arrived(p->x, p->y, ++before);
        return;
    }
    const auto count = std::int64_t(before + std::size_t(last - first));
    if (before == 0) {
        TakeExtents(first->x, first->y, true);
        ++first;
    }
    if (!FPending)
        WidenRun(first, last);
    FWidened = FData.Size();
    if (FPointLimit != 0 && FGraph->OnTooManyPoints)
        for (std::int64_t n = std::max(std::int64_t(before), std::int64_t(FPointLimit)); n < count;
             ++n)
            FGraph->OnTooManyPoints(*FGraph, FSeriesNumber);
}

void TSeries::Arrived(double x, double y, std::size_t count) {
    TakeExtents(x, y, count == 1);
    FWidened = FData.Size();
    if (FPointLimit != 0 && std::int64_t(count) > FPointLimit && FGraph->OnTooManyPoints)
        FGraph->OnTooManyPoints(*FGraph, FSeriesNumber);
}

void TSeries::TakeExtents(double x, double y, bool only) {
    if (only) {
        if (FAutoZero)
            FZeroValue = y;
        ResetExtents();
        Widen(x, y - FZeroValue);
        FPending = false;
    } else if (FAutoZero && y < FZeroValue) {
        FZeroValue = y;
        FPending = true;
    } else if (!FPending) {
        Widen(x, y - FZeroValue);
    }
}

void TSeries::UpdateExtents() {
    CatchUpExtents();
    if (!FPending)
        return;
    ResetExtents();
    for (const TPoint& p : FData.Points())
        Widen(p.x, p.y - FZeroValue);
    FPending = false;
}

// As Arrived on each point appended alone since the extents were last taken: none of them was
// the first point, the zero value did not move, and the limit was not reached.
void TSeries::WidenAppended() const {
    const TPoint* const first = FData.Points().begin() + FWidened;
    FWidened = FData.Size();
    if (!FPending)
        WidenRun(first, FData.Points().end());
}

void TSeries::ClearPoints() {
    if (FData.Empty())
        return;
    FData.Clear();
    ResetExtents();
    FPending = false;
    FWidened = 0;
    Changed();
}

void TSeries::ResetExtents() const {
    FHasX = FHasY = false;
    FXMin = FXMax = FYMin = FYMax = 0.0;
}

namespace {

// The smaller and the larger of two finite values, -0 below +0 (as IEEE 754's minimum and
// maximum): std::fmin and std::fmax leave the sign of a zero to the compiler.
double Lower(double held, double v) {
    return v < held ? v : v == held && v == 0 && std::signbit(v) ? v : held;
}
double Upper(double held, double v) {
    return v > held ? v : v == held && v == 0 && !std::signbit(v) ? v : held;
}

// Doubles as integers in the same order (-0 just below +0), so that the smallest and largest of a
// run take no branch; the same map turns a key back.
std::int64_t OrderKey(std::int64_t bits) {
    return bits ^ ((bits >> 63) & std::numeric_limits<std::int64_t>::max());
}
double FromOrderKey(std::int64_t key) {
    key = OrderKey(key);
    double v;
    std::memcpy(&v, &key, sizeof v);
    return v;
}
std::int64_t BitsOf(double v) {
    std::int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The extents widened by a run of finite coordinates, as Widen point by point would (Lower and
// Upper are the smallest and largest key). An infinity or a NaN (which Widen leaves out) ends up
// as an extreme of its own key: false then, the extents untouched.
bool WidenFiniteRun(const TPoint* first, const TPoint* last, double zero, double& xMin,
                    double& xMax, double& yMin, double& yMax) {
    std::int64_t x0 = OrderKey(BitsOf(xMin)), x1 = OrderKey(BitsOf(xMax)),
                 y0 = OrderKey(BitsOf(yMin)), y1 = OrderKey(BitsOf(yMax));
    for (const TPoint* p = first; p != last; ++p) {
        const std::int64_t x = OrderKey(BitsOf(p->x)), y = OrderKey(BitsOf(p->y - zero));
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const double found[] = {FromOrderKey(x0), FromOrderKey(x1), FromOrderKey(y0), FromOrderKey(y1)};
    for (double v : found)
        if (!std::isfinite(v))
            return false;
    xMin = found[0];
    xMax = found[1];
    yMin = found[2];
    yMax = found[3];
    return true;
}

} // namespace

// A run just appended (the series' last points): from the index where it can, else a run of
// finite coordinates in one pass; any other (an infinity or a NaN among them) point by point.
void TSeries::WidenRun(const TPoint* first, const TPoint* last) const {
    if (first == last)
        return;
    if (FHasX && FHasY &&
        (WidenByIndex(std::size_t(last - first)) ||
         WidenFiniteRun(first, last, FZeroValue, FXMin, FXMax, FYMin, FYMax)))
        return;
    for (const TPoint* p = first; p != last; ++p)
        Widen(p->x, p->y - FZeroValue);
}

// The extents widened by the last `count` points, a run in ascending x, from the ends of the run
// and the smallest and largest y the index finds without visiting them (NaN left out, as Widen
// leaves it). False, the extents untouched, where that may differ from Widen point by point: an
// end that is infinite, or zero, whose sign an order or the index leaves open.
bool TSeries::WidenByIndex(std::size_t count) const {
    const std::size_t end = FData.Size(), begin = end - count;
    const double x0 = FData[begin].x, x1 = FData[end - 1].x;
    if (!(x0 > 0 || x1 < 0) || !std::isfinite(x0) || !std::isfinite(x1))
        return false;
    const TColumnSummary s = FData.SummarizeIndices(begin, end);
    const double y0 = s.MinY - FZeroValue, y1 = s.MaxY - FZeroValue;
    if (!std::isfinite(y0) || !std::isfinite(y1) || y0 == 0 || y1 == 0)
        return false;
    FXMin = Lower(FXMin, x0);
    FXMax = Upper(FXMax, x1);
    FYMin = Lower(FYMin, y0);
    FYMax = Upper(FYMax, y1);
    return true;
}

// Only finite coordinates count: an axis cannot be fitted to an infinite or NaN end.
void TSeries::Widen(double x, double y) const {
    if (FHasX && FHasY && std::isfinite(x) && std::isfinite(y)) { // the common case
        FXMin = Lower(FXMin, x);
        FXMax = Upper(FXMax, x);
        FYMin = Lower(FYMin, y);
        FYMax = Upper(FYMax, y);
        return;
    }
    if (std::isfinite(x)) {
        FXMin = FHasX ? Lower(FXMin, x) : x;
        FXMax = FHasX ? Upper(FXMax, x) : x;
        FHasX = true;
    }
    if (std::isfinite(y)) {
        FYMin = FHasY ? Lower(FYMin, y) : y;
        FYMax = FHasY ? Upper(FYMax, y) : y;
        FHasY = true;
    }
}
