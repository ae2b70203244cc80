#include "chart/series.h"

#include "chart/xygraph.h"

#include <cmath>

namespace {

TColor ColorFor(std::int32_t N) {
    switch (N) {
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

std::uint8_t ShapeFor(std::int32_t N) {
    switch (N) {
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

std::uint8_t StyleFor(std::int32_t N) {
    switch (N) {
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

TSeries::TSeries(TxyGraph& Owner, std::int32_t Number)
    : FGraph(&Owner), FSeriesNumber(Number), FFillPoints(Number <= 4), FLineColor(ColorFor(Number)),
      FPointColor(ColorFor(Number)), FPointShape(ShapeFor(Number)), FLineStyle(StyleFor(Number)),
      FDuplicatesAllowed(Owner.Appearance.AllowDuplicates()) {}

TSeries::~TSeries() = default;

QString TSeries::SeriesName() const {
    return FNameSet ? FSeriesName : QStringLiteral("Series %1").arg(FSeriesNumber);
}

void TSeries::SetSeriesName(const QString& Value) {
    if (SeriesName() == Value)
        return;
    FSeriesName = Value;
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

void TSeries::SetPointShape(std::int32_t Value) {
    const auto Shape = FPointShape;
    const auto Size = FPointSize;
    FPointShape = std::uint8_t(Value);
    NormalizePointSize();
    if (Shape != FPointShape || Size != FPointSize)
        Changed();
}

void TSeries::SetPointSize(std::int32_t Value) {
    const auto Size = FPointSize;
    FPointSize = std::uint16_t(Value);
    NormalizePointSize();
    if (Size != FPointSize)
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

bool TSeries::ApplyDuplicatesAllowed(bool Value) {
    if (FDuplicatesAllowed == Value)
        return false;
    FDuplicatesAllowed = Value;
    if (!Value) {
        CatchUpExtents(); // the extents keep the points removed, as they keep any
        FData.RemoveCloseSuccessors(FNumericalTolerance);
        FWidened = FData.Size();
    }
    return true;
}

void TSeries::SetDuplicatesAllowed(bool Value) {
    if (ApplyDuplicatesAllowed(Value))
        Changed();
}

void TSeries::SetZeroValue(double Value) {
    CatchUpExtents();
    const bool Moved = FAutoZero || !(FZeroValue == Value);
    FAutoZero = false;
    if (!(FZeroValue == Value)) {
        FZeroValue = Value;
        // y extents are measured from the zero value
        FPending = !FData.Empty();
    }
    if (Moved)
        Changed();
}

// A live curve or a load appends at the end, its extents taken when they are next asked for.
void TSeries::InsertPoint(double X, double Y) {
    if (Appends(X))
        FData.Append({X, Y});
    else
        PlaceElsewhere(X, Y);
    if (FGraph->Plotting())
        FGraph->PointsChanged();
}

void TSeries::PlaceElsewhere(double X, double Y) {
    if (std::isnan(X)) // no place in an x order: not kept
        return;
    CatchUpExtents();
    const TPlaceRule Placing = Rule();
    if (!FData.Empty() && X >= FData.Back().x &&
        (Placing.Duplicates || X - Placing.Tolerance > FData.Back().x))
        FData.Append({X, Y});
    else
        PlacePoint(FData, X, Y, Placing);
    Arrived(X, Y, FData.Size());
}

namespace {

// Where the run from P that lies beyond Back (by more than the tolerance, or at any distance
// with duplicates) ends, as InsertPoint's test for a point at the end; a NaN fails it, as it
// should: it ends the run. A negative tolerance lets no point below Back in.
const TPoint* RunEnd(const TPoint* P, const TPoint* Last, double Back, const TPlaceRule& Placing) {
    if (Placing.Duplicates)
        for (; P != Last && P->x >= Back; ++P)
            Back = P->x;
    else
        for (; P != Last && P->x >= Back && P->x - Placing.Tolerance > Back; ++P)
            Back = P->x;
    return P;
}

} // namespace

bool TSeries::InsertPoints(const std::vector<TPoint>& Points) {
    return InsertPoints(Points.data(), Points.data() + Points.size());
}

bool TSeries::InsertPoints(const TPoint* First, const TPoint* Last) {
    if (First == Last)
        return true;
    CatchUpExtents();
    const TPlaceRule Placing = Rule();
    // Points in x order, as the system writes them, go to the end: each run of them that lies
    // beyond the last point by more than the tolerance (or at any distance, with duplicates) in
    // one copy, any other point as InsertPoint places it.
    const TPoint* P = First;
    while (P != Last) {
        if (std::isnan(P->x)) {
            ++P;
            continue;
        }
        if (!FData.Empty() && P->x < FData.Back().x)
            break;
        const TPoint* Run = P;
        const double Back = FData.Empty() ? (P++)->x : FData.Back().x;
        P = RunEnd(P, Last, Back, Placing);
        if (P != Run) {
            const std::size_t Count = FData.Size();
            FData.Append(Run, P);
            ArrivedRun(Run, P, Count);
            continue;
        }
        PlacePoint(FData, P->x, P->y, Placing); // one within the tolerance of the last
        Arrived(P->x, P->y, FData.Size());
        ++P;
    }
    if (P != Last) {
        const std::size_t From = std::size_t(P - First), All = std::size_t(Last - First);
        std::size_t Count = FData.Size();
        std::vector<bool> Added;
        PlacePoints(FData, P, Last, Placing, Added);
        for (std::size_t K = 0; From + K < All; ++K) {
            const TPoint& Q = P[K];
            if (std::isnan(Q.x))
                continue;
            Count += Added[K];
            Arrived(Q.x, Q.y, Count);
        }
    }
    FGraph->PointsChanged();
    return P == Last;
}

// The first run that InsertPoints would append stays where it was written; the rest (rare: a
// point out of order) is placed by InsertPoints, as it would place it after that run.
bool TSeries::InsertWritten(std::size_t N, const std::function<bool(TPoint*)>& Write,
                            bool& AllAtEnd) {
    CatchUpExtents();
    const std::size_t Before = FData.Size();
    TPoint* const First = FData.Room(N);
    if (!Write(First)) {
        FData.DropWritten(Before);
        return false;
    }
    const TPoint* Last = First + N;
    const TPoint* Run = First;
    if (N > 0 && !std::isnan(First->x) && (Before == 0 || First->x >= FData[Before - 1].x))
        Run = Before == 0 ? RunEnd(First + 1, Last, First->x, Rule())
                          : RunEnd(First, Last, FData[Before - 1].x, Rule());
    const std::vector<TPoint> Rest(Run, Last);
    FData.DropWritten(Before + std::size_t(Run - First));
    FData.AppendWritten(Before);
    if (Run != First)
        ArrivedRun(First, Run, Before);
    AllAtEnd = Rest.empty() || InsertPoints(Rest);
    if (Rest.empty() && N > 0) // with a rest InsertPoints redrew; no points, no redraw
        FGraph->PointsChanged();
    return true;
}

// As Arrived on each point in turn, the series having held Before points; the calls of
// OnTooManyPoints come after the run's extents are taken.
void TSeries::ArrivedRun(const TPoint* First, const TPoint* Last, std::size_t Before) {
    if (FAutoZero) { // the zero value moves with the points: one at a time
        for (const TPoint* P = First; P != Last; ++P)
            Arrived(P->x, P->y, ++Before);
        return;
    }
    const auto Count = std::int64_t(Before + std::size_t(Last - First));
    if (Before == 0) {
        TakeExtents(First->x, First->y, true);
        ++First;
    }
    if (!FPending)
        WidenRun(First, Last);
    FWidened = FData.Size();
    if (FPointLimit != 0 && FGraph->OnTooManyPoints)
        for (std::int64_t N = std::max(std::int64_t(Before), std::int64_t(FPointLimit)); N < Count;
             ++N)
            FGraph->OnTooManyPoints(*FGraph, FSeriesNumber);
}

void TSeries::Arrived(double X, double Y, std::size_t Count) {
    TakeExtents(X, Y, Count == 1);
    FWidened = FData.Size();
    if (FPointLimit != 0 && std::int64_t(Count) > FPointLimit && FGraph->OnTooManyPoints)
        FGraph->OnTooManyPoints(*FGraph, FSeriesNumber);
}

void TSeries::TakeExtents(double X, double Y, bool Only) {
    if (Only) {
        if (FAutoZero)
            FZeroValue = Y;
        ResetExtents();
        Widen(X, Y - FZeroValue);
        FPending = false;
    } else if (FAutoZero && Y < FZeroValue) {
        FZeroValue = Y;
        FPending = true;
    } else if (!FPending) {
        Widen(X, Y - FZeroValue);
    }
}

void TSeries::UpdateExtents() {
    CatchUpExtents();
    if (!FPending)
        return;
    ResetExtents();
    for (const TPoint& P : FData.Points())
        Widen(P.x, P.y - FZeroValue);
    FPending = false;
}

// As Arrived on each point appended alone since the extents were last taken: none of them was
// the first point, the zero value did not move, and the limit was not reached.
void TSeries::WidenAppended() const {
    const TPoint* const First = FData.Points().begin() + FWidened;
    FWidened = FData.Size();
    if (!FPending)
        WidenRun(First, FData.Points().end());
}

void TSeries::ClearPoints() {
    if (FData.Empty())
        return;
    FData.Clear();
    ResetExtents();
    FPending = false;
    FWidened = 0;
    FGraph->PointsChanged();
}

void TSeries::ResetExtents() const {
    FHasX = FHasY = false;
    FXMin = FXMax = FYMin = FYMax = 0.0;
}

namespace {

// The smaller and the larger of two finite values, -0 below +0 (as IEEE 754's minimum and
// maximum): std::fmin and std::fmax leave the sign of a zero to the compiler.
double Lower(double Held, double Value) {
    return Value < Held ? Value : Value == Held && Value == 0 && std::signbit(Value) ? Value : Held;
}
double Upper(double Held, double Value) {
    return Value > Held                                          ? Value
           : Value == Held && Value == 0 && !std::signbit(Value) ? Value
                                                                 : Held;
}

} // namespace

// A run just appended (the series' last points): from the index where it can, else point by
// point.
void TSeries::WidenRun(const TPoint* First, const TPoint* Last) const {
    if (First == Last)
        return;
    if (FHasX && FHasY && WidenByIndex(std::size_t(Last - First)))
        return;
    for (const TPoint* P = First; P != Last; ++P)
        Widen(P->x, P->y - FZeroValue);
}

// The extents widened by the last Count points, a run in ascending x, from the ends of the run
// and the smallest and largest y the index finds without visiting them (NaN left out, as Widen
// leaves it). False, the extents untouched, where that may differ from Widen point by point: an
// end that is infinite, or zero, whose sign an order or the index leaves open.
bool TSeries::WidenByIndex(std::size_t Count) const {
    const std::size_t End = FData.Size(), Begin = End - Count;
    const double X0 = FData[Begin].x, X1 = FData[End - 1].x;
    if (!(X0 > 0 || X1 < 0) || !std::isfinite(X0) || !std::isfinite(X1))
        return false;
    const TColumnSummary Summary = FData.SummarizeIndices(Begin, End);
    const double Y0 = Summary.MinY - FZeroValue, Y1 = Summary.MaxY - FZeroValue;
    if (!std::isfinite(Y0) || !std::isfinite(Y1) || Y0 == 0 || Y1 == 0)
        return false;
    FXMin = Lower(FXMin, X0);
    FXMax = Upper(FXMax, X1);
    FYMin = Lower(FYMin, Y0);
    FYMax = Upper(FYMax, Y1);
    return true;
}

// Only finite coordinates count: an axis cannot be fitted to an infinite or NaN end.
void TSeries::Widen(double X, double Y) const {
    if (std::isfinite(X)) {
        FXMin = FHasX ? Lower(FXMin, X) : X;
        FXMax = FHasX ? Upper(FXMax, X) : X;
        FHasX = true;
    }
    if (std::isfinite(Y)) {
        FYMin = FHasY ? Lower(FYMin, Y) : Y;
        FYMax = FHasY ? Upper(FYMax, Y) : Y;
        FHasY = true;
    }
}
