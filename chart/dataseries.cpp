#include "chart/dataseries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t F = TDataSeries::FirstBlockSize;
constexpr std::size_t B = TDataSeries::BlockSize;

// Entries of a level per entry of the level above it (level -1: the points).
constexpr std::size_t Fan(int Level) {
    return Level < 0 ? F : B;
}

// NaN compares false both ways, so it never enters a minimum or maximum.
void Take(double& Min, double& Max, double Low, double High) {
    if (Low < Min)
        Min = Low;
    if (High > Max)
        Max = High;
}

std::uint32_t StepKey(double Step) {
    return TGapRule::StepKey<TDataSeries::KeptBits>(Step);
}

} // namespace

// The extremes of [Begin, End) from an index of levels of blocks: climbs while whole blocks of
// the next level fit inside, scanning the ragged ends on the way (level -1: the points).
template <class TScan>
TDataSeries::TMinMax TDataSeries::ClimbMinMax(std::size_t Levels, std::size_t Begin,
                                              std::size_t End, const TScan& Scan) {
    TDataSeries::TMinMax Extremes{std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    int Level = -1;
    std::size_t Lo = Begin, Hi = End;
    while (std::size_t(Level + 1) < Levels) {
        const std::size_t Width = Fan(Level);
        const std::size_t NextLo = (Lo + Width - 1) / Width, NextHi = Hi / Width;
        if (NextLo >= NextHi)
            break;
        Scan(Level, Lo, NextLo * Width, Extremes);
        Scan(Level, NextHi * Width, Hi, Extremes);
        Lo = NextLo;
        Hi = NextHi;
        ++Level;
    }
    Scan(Level, Lo, Hi, Extremes);
    return Extremes;
}

void TDataSeries::Append(const TPoint* First, const TPoint* Last) {
    const std::size_t Before = FPoints.size();
    const auto N = std::size_t(Last - First);
    if (N > 0)
        std::memcpy(static_cast<void*>(Room(N)), First, N * sizeof(TPoint));
    AppendWritten(Before);
}

void TDataSeries::AppendWritten(std::size_t Before) {
    if (FPoints.size() == Before)
        return;
    const bool Follows = FIndexed >= Before - Before % F;
    CatchUp(); // the points appended alone before, then the ones written
    if (Follows)
        Extend();
}

void TDataSeries::Insert(std::size_t At, TPoint Point) {
    CatchUp();
    if (At > 0 && At < FPoints.size())
        CountStep(FPoints[At - 1].x, FPoints[At].x, -1);
    FPoints.insert(At, Point);
    CountStepsAround(At, 1);
    FCounted = FPoints.size();
    Invalidate(At);
}

void TDataSeries::Overwrite(std::size_t At, TPoint Point) {
    CatchUp();
    CountStepsAround(At, -1);
    FPoints[At] = Point;
    CountStepsAround(At, 1);
    Invalidate(At);
}

void TDataSeries::Erase(std::size_t At) {
    CatchUp();
    CountStepsAround(At, -1);
    FPoints.erase(At);
    if (At > 0 && At < FPoints.size())
        CountStep(FPoints[At - 1].x, FPoints[At].x, 1);
    FCounted = FPoints.size();
    Invalidate(At);
}

void TDataSeries::Clear() {
    FPoints = TPointArray(); // the memory goes back
    RecountSteps();
    Invalidate(0);
}

void TDataSeries::Assign(const std::vector<TPoint>& Points) {
    FPoints.assign(Points.begin(), Points.end());
    RecountSteps();
    Invalidate(0);
    Extend();
}

void TDataSeries::Assign(TPointArray Points) {
    FPoints = std::move(Points);
    RecountSteps();
    Invalidate(0);
    Extend();
}

// The bucket of the last step, or the one as far from it as the keys are apart (the buckets of
// a steady pace's steps lie side by side), else the one found by its key.
std::size_t TDataSeries::FindBucket(std::uint32_t Key, bool Make) const {
    std::size_t Guess = FLastBucket;
    if (Guess < FStepBuckets.size())
        Guess += std::size_t(std::int64_t(Key) - std::int64_t(FStepBuckets[Guess].Key));
    if (Guess < FStepBuckets.size() && FStepBuckets[Guess].Key == Key)
        return FLastBucket = Guess;
    return SearchBucket(Key, Make);
}

std::size_t TDataSeries::SearchBucket(std::uint32_t Key, bool Make) const {
    auto It = std::lower_bound(FStepBuckets.begin(), FStepBuckets.end(), Key,
                               [](const TStepBucket& S, std::uint32_t K) { return S.Key < K; });
    if (It == FStepBuckets.end() || It->Key != Key) {
        if (!Make)
            return FStepBuckets.size();
        It = FStepBuckets.insert(It, TStepBucket{Key, 0, 0.0});
    }
    FLastBucket = std::size_t(It - FStepBuckets.begin());
    return FLastBucket;
}

void TDataSeries::CountStep(double A, double B, int Count) const {
    const double Step = B - A;
    if (!(Step > 0))
        return; // a repeated x, or a NaN step: not a step forward
    const double Kept = std::clamp(Step, LowestKeyedStep, HighestKeyedStep);
    // A step taken out is held (cannot fail while the histogram follows the points).
    const std::size_t At = FindBucket(StepKey(Kept), Count > 0);
    if (At == FStepBuckets.size())
        return;
    TStepBucket& Bucket = FStepBuckets[At];
    Bucket.Count += Count;
    Bucket.Seconds += Count * Kept;
    FSteps += Count;
    if (Bucket.Count <= 0) {
        FSteps -= Bucket.Count;
        FStepBuckets.erase(FStepBuckets.begin() + std::ptrdiff_t(At));
    }
    FThresholdStale = true;
}

// As CountStep on each step in turn, taking each into the histogram.
void TDataSeries::CountUpTo(std::size_t End) const {
    std::int64_t Counted = 0;
    for (std::size_t I = std::max(FCounted, std::size_t(1)); I < End; ++I) {
        const double Step = FPoints[I].x - FPoints[I - 1].x;
        if (!(Step > 0))
            continue;
        const double Kept = std::clamp(Step, LowestKeyedStep, HighestKeyedStep);
        TStepBucket& Bucket = FStepBuckets[FindBucket(StepKey(Kept), true)];
        ++Bucket.Count;
        Bucket.Seconds += Kept;
        ++Counted;
    }
    FSteps += Counted;
    if (Counted > 0)
        FThresholdStale = true;
    FCounted = std::max(FCounted, End);
}

void TDataSeries::CountStepsAround(std::size_t At, int Count) {
    if (At > 0)
        CountStep(FPoints[At - 1].x, FPoints[At].x, Count);
    if (At + 1 < FPoints.size())
        CountStep(FPoints[At].x, FPoints[At + 1].x, Count);
}

void TDataSeries::RecountSteps() {
    FStepBuckets.clear();
    FSteps = 0;
    FThresholdStale = true;
    FCounted = 0;
    CatchUp();
}

double TDataSeries::TypicalStep() const {
    CatchUp();
    return TGapRule::MedianStep(
        FStepBuckets, FSteps, [](const TStepBucket& Bucket) { return Bucket.Count; },
        [](const TStepBucket& Bucket) {
            return std::clamp(Bucket.Seconds / double(Bucket.Count),
                              TGapRule::KeyStart<KeptBits>(Bucket.Key),
                              TGapRule::KeyStart<KeptBits>(Bucket.Key + 1));
        });
}

double TDataSeries::GapThreshold() const {
    CatchUp();
    if (FThresholdStale) {
        FThreshold = TGapRule::Threshold(TypicalStep());
        FThresholdStale = false;
    }
    return FThreshold;
}

double TDataSeries::StepInto(std::size_t I) const {
    if (I == 0)
        return 0.0;
    const double Step = FPoints[I].x - FPoints[I - 1].x;
    return Step > 0 ? Step : 0.0;
}

bool TDataSeries::GapBefore(std::size_t I) const {
    return I > 0 && I < FPoints.size() && StepInto(I) > GapThreshold();
}

// From Begin on: the widest block of the step index that starts there and fits is skipped when
// its largest step is no gap, else looked into, one level down at a time.
std::size_t TDataSeries::NextGap(std::size_t Begin, std::size_t End) const {
    End = std::min(End, FPoints.size());
    if (Begin >= End)
        return End;
    Extend();
    const double Threshold = GapThreshold();
    const std::size_t NoCap = FStepLevels.size();
    std::size_t I = Begin, Cap = NoCap; // levels below Cap only
    while (I < End) {
        int Level = -1;
        std::size_t Span = 1;
        while (std::size_t(Level + 1) < Cap) {
            const std::size_t Next = Span * Fan(Level);
            if (I % Next != 0 || I + Next > End ||
                I / Next >= FStepLevels[std::size_t(Level + 1)].size())
                break;
            Span = Next;
            ++Level;
        }
        if (Level < 0) {
            if (StepInto(I) > Threshold)
                return I;
            ++I;
            Cap = NoCap;
        } else if (FStepLevels[std::size_t(Level)][I / Span].Max > Threshold) {
            Cap = std::size_t(Level);
        } else {
            I += Span;
            Cap = NoCap;
        }
    }
    return End;
}

bool TDataSeries::AllGaps(std::size_t Begin, std::size_t End) const {
    End = std::min(End, FPoints.size());
    if (Begin >= End)
        return true;
    if (Begin == 0)
        return false;
    Extend();
    const TMinMax Extremes = ClimbMinMax(FStepLevels.size(), Begin, End,
                                         [this](int Level, std::size_t Lo, std::size_t Hi,
                                                TMinMax& Into) { ScanSteps(Level, Lo, Hi, Into); });
    return Extremes.Min > GapThreshold();
}

void TDataSeries::RemoveCloseSuccessors(double Tolerance) {
    auto Close = [Tolerance](const TPoint& Kept, const TPoint& Point) {
        return std::fabs(Point.x - Kept.x) <= Tolerance;
    };
    const std::size_t Before = FPoints.size();
    FPoints.resize(
        std::size_t(std::unique(FPoints.begin(), FPoints.end(), Close) - FPoints.begin()));
    if (FPoints.size() != Before) {
        RecountSteps();
        Invalidate(0);
        Extend();
    }
}

std::size_t TDataSeries::LowerBound(double Value) const {
    return LowerBound(Value, 0);
}

// Searched from From on in steps that double, then halved: the answer for the next pixel column
// lies near the last one, so the search stays in memory the painter reads anyway.
std::size_t TDataSeries::LowerBound(double Value, std::size_t From) const {
    const std::size_t N = FPoints.size();
    auto Below = [](const TPoint& P, double V) { return P.x < V; };
    std::size_t Lo = std::min(From, N), Step = 1;
    while (Lo + Step < N && FPoints[Lo + Step - 1].x < Value) {
        Lo += Step;
        Step *= 2;
    }
    const TPoint* const Begin = FPoints.begin();
    return std::size_t(std::lower_bound(Begin + Lo, Begin + std::min(N, Lo + Step), Value, Below) -
                       Begin);
}

TColumnSummary TDataSeries::Summarize(double X0, double X1) const {
    const std::size_t Begin = LowerBound(X0);
    const std::size_t End = X1 > X0 ? LowerBound(X1, Begin) : Begin;
    return SummarizeIndices(Begin, End);
}

TColumnSummary TDataSeries::SummarizeIndices(std::size_t Begin, std::size_t End) const {
    TColumnSummary Summary;
    End = std::min(End, FPoints.size());
    if (Begin >= End)
        return Summary;
    Extend();
    Summary.Any = true;
    Summary.First = Begin;
    Summary.Last = End - 1;
    Summary.FirstY = FPoints[Begin].y;
    Summary.LastY = FPoints[End - 1].y;
    const TMinMax Extremes = ClimbMinMax(FLevels.size(), Begin, End,
                                         [this](int Level, std::size_t Lo, std::size_t Hi,
                                                TMinMax& Into) { Scan(Level, Lo, Hi, Into); });
    Summary.MinY = Extremes.Min;
    Summary.MaxY = Extremes.Max;
    return Summary;
}

void TDataSeries::Scan(int Level, std::size_t Begin, std::size_t End, TMinMax& Extremes) const {
    if (Level < 0) {
        for (std::size_t I = Begin; I < End; ++I)
            Take(Extremes.Min, Extremes.Max, FPoints[I].y, FPoints[I].y);
        return;
    }
    const auto& Entries = FLevels[std::size_t(Level)];
    for (std::size_t I = Begin; I < End; ++I)
        Take(Extremes.Min, Extremes.Max, Entries[I].Min, Entries[I].Max);
}

void TDataSeries::ScanSteps(int Level, std::size_t Begin, std::size_t End,
                            TMinMax& Extremes) const {
    if (Level < 0) {
        for (std::size_t I = Begin; I < End; ++I) {
            const double Step = StepInto(I);
            Take(Extremes.Min, Extremes.Max, Step, Step);
        }
        return;
    }
    const auto& Entries = FStepLevels[std::size_t(Level)];
    for (std::size_t I = Begin; I < End; ++I)
        Take(Extremes.Min, Extremes.Max, Entries[I].Min, Entries[I].Max);
}

// A changed point changes the step into it and the one after it: both lie at or after From.
void TDataSeries::Invalidate(std::size_t From) {
    if (From >= FIndexed)
        return;
    FIndexed = From;
    std::size_t Span = F;
    for (std::size_t L = 0; L < FLevels.size(); ++L) {
        FLevels[L].resize(std::min(FLevels[L].size(), FIndexed / Span));
        FStepLevels[L].resize(FLevels[L].size());
        Span *= B;
    }
}

// Brings the index up to the points: each whole block of a level becomes one entry of the next.
void TDataSeries::Extend() const {
    const std::size_t N = FPoints.size();
    const TMinMax None{std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()};
    while (FIndexed < N) {
        const std::size_t Next = (FIndexed / F + 1) * F;
        if (Next > N) {
            FIndexed = N;
            break;
        }
        FIndexed = Next;
        if (FLevels.empty()) {
            FLevels.emplace_back();
            FStepLevels.emplace_back();
        }
        // Scan and ScanSteps of the block's points, in one pass.
        TMinMax Ys = None, Steps = None;
        const TPoint* const First = FPoints.data() + (Next - F);
        double Before = Next == F ? First->x : First[-1].x; // the first step is 0
        for (const TPoint* P = First; P != First + F; ++P) {
            Take(Ys.Min, Ys.Max, P->y, P->y);
            const double Step = P->x - Before;
            const double Kept = Step > 0 ? Step : 0.0; // as StepInto keeps it
            Take(Steps.Min, Steps.Max, Kept, Kept);
            Before = P->x;
        }
        FLevels[0].push_back(Ys);
        FStepLevels[0].push_back(Steps);
        for (std::size_t L = 0; FLevels[L].size() % B == 0; ++L) {
            if (FLevels.size() == L + 1) {
                FLevels.emplace_back();
                FStepLevels.emplace_back();
            }
            TMinMax Up = None, UpSteps = None;
            Scan(int(L), FLevels[L].size() - B, FLevels[L].size(), Up);
            ScanSteps(int(L), FStepLevels[L].size() - B, FStepLevels[L].size(), UpSteps);
            FLevels[L + 1].push_back(Up);
            FStepLevels[L + 1].push_back(UpSteps);
        }
    }
}
