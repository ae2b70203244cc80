// Throughput of the receive path: splitting the byte stream into frames and decoding them, and
// frames through the link's queues and thread.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "link/decode.h"
#include "serial/datapacket.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A charger's stream: 18-character frames, now and then line noise between them.
struct Stream {
    std::string Bytes;
    std::vector<std::string_view> Chunks; // as a serial driver hands them over: 1 to 64 bytes
    int64_t Frames = 0;
};

Stream MakeStream(std::size_t Size) {
    std::mt19937 Random(42);
    Stream S;
    S.Bytes.reserve(Size + 64);
    char Frame[32];
    while (S.Bytes.size() < Size) {
        std::snprintf(Frame, sizeof Frame, "S%02X%02X%04X%04X%04XP", unsigned(Random() % 9),
                      unsigned(Random() % 4), unsigned(Random() & 0xFFFF),
                      unsigned(Random() & 0xFFFF), unsigned(Random() & 0xFFFF));
        S.Bytes += Frame;
        ++S.Frames;
        if (Random() % 8 == 0)
            S.Bytes += "\r\n\x7f ";
    }
    std::size_t At = 0;
    while (At < S.Bytes.size()) {
        const std::size_t Length = std::min<std::size_t>(1 + Random() % 64, S.Bytes.size() - At);
        S.Chunks.emplace_back(S.Bytes.data() + At, Length);
        At += Length;
    }
    return S;
}

TComDataPacket& Splitter(TComDataPacket& Packet) {
    Packet.SetStartString(FrameStart);
    Packet.SetStopString(FrameStop);
    Packet.SetSize(FrameSizeLimit);
    return Packet;
}

// Splitting and decoding. The link thread also reads the clock once per frame: that reading is
// the platform's cost (a system call on some virtual machines) and is measured apart below.
void SplitAndDecode(benchmark::State& State) {
    CreateScales();
    const Stream S = MakeStream(1 << 20);
    TComDataPacket Packet;
    double TimeBase = LinkClock();
    double Now = TimeBase;
    double Sum = 0;
    int64_t Frames = 0;
    Splitter(Packet).OnPacket = [&](TComDataPacket&, std::string_view Str) {
        const TChargeSample Sample = DecodeFrame(Str, TimeBase, Now);
        Sum += Sample.Voltage + Sample.Time;
        ++Frames;
    };
    for (auto _ : State) {
        Now += 1.0 / 86400.0;
        for (const std::string_view Chunk : S.Chunks)
            Packet.HandleData(Chunk);
        benchmark::DoNotOptimize(Sum);
    }
    if (Frames != S.Frames * int64_t(State.iterations()))
        State.SkipWithError("frames lost");
    State.SetItemsProcessed(Frames);
    State.SetBytesProcessed(int64_t(S.Bytes.size()) * int64_t(State.iterations()));
}
BENCHMARK(SplitAndDecode)->Unit(benchmark::kMillisecond);

// As the link thread does it: one clock reading per frame.
void SplitDecodeAndClockEachFrame(benchmark::State& State) {
    CreateScales();
    const Stream S = MakeStream(1 << 20);
    TComDataPacket Packet;
    double TimeBase = LinkClock();
    double Sum = 0;
    int64_t Frames = 0;
    Splitter(Packet).OnPacket = [&](TComDataPacket&, std::string_view Str) {
        Sum += DecodeFrame(Str, TimeBase, LinkClock()).Voltage;
        ++Frames;
    };
    for (auto _ : State) {
        for (const std::string_view Chunk : S.Chunks)
            Packet.HandleData(Chunk);
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(Frames);
}
BENCHMARK(SplitDecodeAndClockEachFrame)->Unit(benchmark::kMillisecond);

// The splitter alone.
void Split(benchmark::State& State) {
    const Stream S = MakeStream(1 << 20);
    TComDataPacket Packet;
    int64_t Frames = 0;
    Splitter(Packet).OnPacket = [&](TComDataPacket&, std::string_view) { ++Frames; };
    for (auto _ : State)
        for (const std::string_view Chunk : S.Chunks)
            Packet.HandleData(Chunk);
    State.SetItemsProcessed(Frames);
}
BENCHMARK(Split)->Unit(benchmark::kMillisecond);

// Frames put into the link a frame queue's worth at a time, decoded on the link thread, and the
// samples taken out here: the most the link handles, far above the fastest line.
void FramesThroughTheLink(benchmark::State& State) {
    CreateScales();
    QTemporaryDir Dir; // the link loads stored port settings: none here
    qputenv("CHARGE_MONITOR_REGISTRY", Dir.filePath("registry.reg").toLocal8Bit());
    TCommunicator Link;
    const std::string Frame = "0102040AFF9C0123";
    TChargeSample Sample{};
    int64_t Taken = 0;
    for (auto _ : State) {
        for (int I = 0; I < FrameQueueDepth; ++I)
            Link.PutFrame(Frame);
        do {
            std::this_thread::yield();
            while (Link.Samples.Get(&Sample))
                ++Taken;
        } while (!Link.Idle());
        while (Link.Samples.Get(&Sample))
            ++Taken;
    }
    if (Taken != int64_t(FrameQueueDepth) * int64_t(State.iterations()))
        State.SkipWithError("frames lost");
    State.SetItemsProcessed(Taken);
}
BENCHMARK(FramesThroughTheLink)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Decoding alone, and the clock alone.
void Decode(benchmark::State& State) {
    CreateScales();
    double TimeBase = 1.0;
    const std::string_view Text = "0102040AFF9C0123";
    for (auto _ : State)
        benchmark::DoNotOptimize(DecodeFrame(Text, TimeBase, 2.0));
    State.SetItemsProcessed(int64_t(State.iterations()));
}
BENCHMARK(Decode);

void Clock(benchmark::State& State) {
    for (auto _ : State)
        benchmark::DoNotOptimize(LinkClock());
}
BENCHMARK(Clock);

} // namespace

BENCHMARK_MAIN();
