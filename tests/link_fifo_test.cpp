// The sample queue, the frame queue and the scales.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/ctypes.h"
#include "link/fifo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Exercises two bounded queues, TFifo for fixed-size records and TTextFifo for strings, and the
// scales. The queue tests number what they put in, so a lost, repeated or reordered entry differs
// from a running counter. Put and Get return false on a full or empty queue instead of waiting;
// the threaded tests retry, with one thread on each side. SampleNo fills several fields from the
// one number, which lets a test compare more than one part of a record.
TChargeSample SampleNo(int N) {
    TChargeSample S{};
    S.Time = N;
    S.Voltage = N * 0.5;
    S.State = N;
    S.Error = -N;
    return S;
}

TEST(Fifo, FullQueueKeepsCapacityRecordsAndRefusesTheNext) {
    TFifo Queue(sizeof(TChargeSample), 100);
    for (int I = 0; I < 100; ++I) {
        const TChargeSample S = SampleNo(I);
        EXPECT_TRUE(Queue.Put(&S)) << I;
    }
    const TChargeSample Extra = SampleNo(999);
    // The refused record must not overwrite the oldest: the next Get still gives number 0.
    EXPECT_FALSE(Queue.Put(&Extra));
    TChargeSample Out{};
    ASSERT_TRUE(Queue.Get(&Out));
    EXPECT_EQ(Out.State, 0);
    EXPECT_EQ(Out.Error, 0);
    // One Get has freed one place, so 999 now fits and comes out after 1 to 99.
    ASSERT_TRUE(Queue.Put(&Extra));
    for (int I = 1; I < 100; ++I) {
        ASSERT_TRUE(Queue.Get(&Out));
        EXPECT_EQ(Out.State, I);
    }
    ASSERT_TRUE(Queue.Get(&Out));
    EXPECT_EQ(Out.State, 999);
}

TEST(Fifo, RecordsComeOutInOrderAcrossWraps) {
    TFifo Queue(sizeof(TChargeSample), 100);
    int Next = 0;
    int Expected = 0;
    // Bursts of varying size, never overfilling.
    for (int Burst = 1; Next < 250; Burst = Burst % 97 + 13) {
        // The bursts are 1, 14, 27, 40, 53, 66 and a last one cut to 49, each drained before the
        // next, so 250 records pass through without exceeding 100 places.
        for (int I = 0; I < Burst && Next < 250; ++I) {
            const TChargeSample S = SampleNo(Next++);
            ASSERT_TRUE(Queue.Put(&S));
        }
        TChargeSample Out{};
        while (Queue.Get(&Out)) {
            EXPECT_EQ(Out.State, Expected);
            EXPECT_EQ(Out.Voltage, Expected * 0.5);
            ++Expected;
        }
    }
    EXPECT_EQ(Expected, 250);
}

TEST(Fifo, EmptyGetLeavesDestinationAndCapacityOne) {
    TFifo Queue(sizeof(TChargeSample), 1);
    TChargeSample Out = SampleNo(7);
    EXPECT_FALSE(Queue.Get(&Out));
    EXPECT_EQ(Out.State, 7);
    const TChargeSample S = SampleNo(1);
    // A braced list is evaluated left to right, so the four calls run in the order written.
    const bool Results[] = {Queue.Put(&S), Queue.Put(&S), Queue.Get(&Out), Queue.Get(&Out)};
    EXPECT_EQ(std::vector<bool>(std::begin(Results), std::end(Results)),
              std::vector<bool>({true, false, true, false}));
    // The failed last Get left the record fetched by the one before it.
    EXPECT_EQ(Out.State, 1);
}

TEST(Fifo, OneProducerOneConsumerKeepOrder) {
    // Only 7 places for 20000 records make it likely that both sides meet a full or empty queue.
    TFifo Queue(sizeof(TChargeSample), 7);
    constexpr int Total = 20000;
    std::thread Producer([&] {
        for (int I = 0; I < Total; ++I) {
            const TChargeSample S = SampleNo(I);
            // The same record is offered again after a refusal, which keeps the sequence without
            // gaps.
            while (!Queue.Put(&S))
                std::this_thread::yield();
        }
    });
    int Expected = 0;
    TChargeSample Out{};
    while (Expected < Total) {
        if (!Queue.Get(&Out)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(Out.State, Expected);
        ++Expected;
    }
    // The producer uses Queue by reference, so it must end before Queue is destroyed.
    Producer.join();
}

TEST(Fifo, TheSampleQueueHoldsADisplayCycleAtTheFastestLineWithMargin) {
    // Raising FastestFrameRate means deepening both queues to at least twice its value.
    EXPECT_GE(SampleQueueDepth, 2 * FastestFrameRate);
    EXPECT_GE(FrameQueueDepth, 2 * FastestFrameRate);
}

TEST(TextFifo, TextsComeOutWholeInOrderAndAFullQueueRefuses) {
    TTextFifo Queue(3);
    std::string Out = "kept";
    EXPECT_FALSE(Queue.Get(Out));
    EXPECT_EQ(Out, "kept");
    const std::string Long(500, 'x'); // longer than any frame
    int Next = 0, Expected = 0;
    // Texts 3, 7, 11 and so on carry 500 extra characters, so remnants of a long text would show
    // in a short one.
    const auto text = [&](int N) {
        return N % 4 == 3 ? Long + std::to_string(N) : std::to_string(N);
    };
    for (int Round = 0; Round < 20; ++Round) {
        // Fill up (the fourth is refused and changes nothing), then take one or all.
        while (Queue.Put(text(Next)))
            ++Next;
        // Next counts accepted texts and Expected those taken, so the difference is the fill.
        EXPECT_EQ(Next - Expected, 3);
        // Taking one leaves two texts behind for the next refill; taking three empties the queue.
        const int Take = Round % 2 ? 3 : 1;
        for (int I = 0; I < Take; ++I) {
            ASSERT_TRUE(Queue.Get(Out));
            EXPECT_EQ(Out, text(Expected++));
        }
    }
    // Round 19 takes three, so nothing is left here and both counters stand at 40; an odd number
    // of rounds would leave two to drain.
    while (Queue.Get(Out))
        EXPECT_EQ(Out, text(Expected++));
    EXPECT_EQ(Expected, Next);
    EXPECT_EQ(TTextFifo(0).Put("x"), false);
}

TEST(TextFifo, OneProducerOneConsumerKeepOrder) {
    TTextFifo Queue(5);
    constexpr int Total = 20000;
    std::thread Producer([&] {
        for (int I = 0; I < Total; ++I)
            while (!Queue.Put(std::to_string(I)))
                std::this_thread::yield();
    });
    int Expected = 0;
    std::string Out;
    while (Expected < Total) {
        if (!Queue.Get(Out)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(Out, std::to_string(Expected));
        ++Expected;
    }
    Producer.join();
}

TEST(Scales, ApplyGivesTheExactDoubles) {
    CreateScales();
    TScale* const First = VoltageScale;
    CreateScales(); // a second call keeps the first scales
    // Pointers to a scale taken earlier stay good after a repeated CreateScales.
    EXPECT_EQ(VoltageScale, First);
    EXPECT_EQ(VoltageScale->Gain(), 0.0030045572916666667);
    EXPECT_EQ(CurrentScale->Gain(), 0.0011809593023255813);
    EXPECT_EQ(VoltageScale->Apply(1000), 3.0045572916666665);
    EXPECT_EQ(CurrentScale->Apply(1000), 1.1809593023255813);
    EXPECT_EQ(VoltageScale->Apply(-32768), -98.45333333333333);
    // Temperature passes through unscaled, so a raw 291 stays 291.
    for (double X : {-32768.0, 0.0, 291.0, 65535.0})
        EXPECT_EQ(TemperatureScale->Apply(X), X);
}

} // namespace
