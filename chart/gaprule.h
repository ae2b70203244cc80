// When the step between two samples of a curve is a gap: when it is longer than max(2 s, 3 x the
// typical step), the typical step being the median of the steps that move forward. A view draws
// no line across a gap and the run summary counts its gaps by it. Both keep their steps in
// buckets of the step's leading bits (each with a width of its own) and take the median of the
// buckets' typical steps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

struct TGapRule {
    static constexpr double LongestJoinedStep = 2; // s: a step this long or shorter is never a gap
    static constexpr double GapSteps = 3;          // a gap is longer than this many typical steps
    // Steps below and above these share the end buckets.
    static constexpr double LowestKeyedStep = 0x1p-20;
    static constexpr double HighestKeyedStep = 0x1p40;

    // Steps longer than this are gaps.
    static double Threshold(double TypicalStep) {
        return std::max(LongestJoinedStep, GapSteps * TypicalStep);
    }

    // The bucket of a step forward that keeps MantissaBits of its mantissa: the step clamped to
    // the keyed ones, its double without the other bits (positive doubles order as their bits do).
    template <int MantissaBits> static std::uint32_t StepKey(double Step) {
        const double Kept = std::clamp(Step, LowestKeyedStep, HighestKeyedStep);
        std::uint64_t Bits;
        std::memcpy(&Bits, &Kept, sizeof Bits);
        return std::uint32_t(Bits >> (52 - MantissaBits));
    }
    // The shortest step of a bucket.
    template <int MantissaBits> static double KeyStart(std::uint32_t Key) {
        const std::uint64_t Bits = std::uint64_t(Key) << (52 - MantissaBits);
        double Step;
        std::memcpy(&Step, &Bits, sizeof Step);
        return Step;
    }

    // The median of Steps steps held in Buckets, in key order: the mean of the two middle steps
    // (the middle one for an odd count), each as its bucket's typical step. 0 without steps.
    template <class TBuckets, class TCountOf, class TTypicalOf>
    static double MedianStep(const TBuckets& Buckets, std::int64_t Steps, TCountOf CountOf,
                             TTypicalOf TypicalOf) {
        if (Steps == 0)
            return 0;
        const std::int64_t Low = (Steps - 1) / 2, High = Steps / 2; // ranks from 0
        double LowStep = 0;
        std::int64_t Before = 0;
        for (const auto& Bucket : Buckets) {
            const std::int64_t Count = CountOf(Bucket);
            if (Low >= Before && Low < Before + Count)
                LowStep = TypicalOf(Bucket);
            if (High < Before + Count)
                return Low == High ? LowStep : (LowStep + TypicalOf(Bucket)) / 2;
            Before += Count;
        }
        return LowStep; // not reached: the counts add up to Steps
    }
};
