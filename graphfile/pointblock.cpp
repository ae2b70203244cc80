#include "graphfile/pointblock.h"

#include "graphfile/extended.h"
#include "graphfile/progressdevice.h"
#include "graphfile/xyvalues.h"
#include "platform/readat.h"

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

namespace {

constexpr std::size_t PointBytes = 22;
// Points held before the ones in order go to the series; also the points a job reads at once.
constexpr std::size_t Block = 1 << 14;
// Below this many points a block is placed by the reader: a thread costs more than it saves.
constexpr std::size_t JobBlock = 1 << 16;

const uint8_t* Bytes(const char* At) {
    return reinterpret_cast<const uint8_t*>(At);
}

} // namespace

bool ExtendedPointsToArray(const char* Bytes, std::size_t Count, TPoint* Out) {
    bool Typed = true;
    for (std::size_t I = 0; I < Count; ++I, Bytes += PointBytes) {
        Typed &= (uint8_t(Bytes[0]) == xyCode::Extended) & (uint8_t(Bytes[11]) == xyCode::Extended);
        bool ExactX, ExactY;
        Out[I] = TPoint{ExtendedToDoubleIfExact(::Bytes(Bytes + 1), ExactX),
                        ExtendedToDoubleIfExact(::Bytes(Bytes + 12), ExactY)};
        if (!(ExactX & ExactY)) // a zero, an infinity, a NaN, a value to round: rare
            Out[I] =
                TPoint{ExtendedToDouble(::Bytes(Bytes + 1)), ExtendedToDouble(::Bytes(Bytes + 12))};
    }
    return Typed;
}

void TPointPlacer::Add(double X, double Y) {
    FPoints.push_back({X, Y});
    PlaceIfFull();
}

bool TPointPlacer::AddExtended(const char* Bytes, std::size_t Count) {
    while (Count > 0) {
        // While in order the points held stay below Block (PlaceIfFull places them at Block);
        // with none held they are written straight into the series.
        const std::size_t Taken = FOrdered ? std::min(Count, Block - FPoints.size()) : Count;
        if (FOrdered && FPoints.empty()) {
            if (!FSeries.InsertWritten(
                    Taken,
                    [Bytes, Taken](TPoint* Out) {
                        return ExtendedPointsToArray(Bytes, Taken, Out);
                    },
                    FOrdered))
                return false;
        } else if (!ExtendedPointsToArray(Bytes, Taken, FPoints.Extend(Taken))) {
            FPoints.resize(FPoints.size() - Taken);
            return false;
        }
        Bytes += Taken * PointBytes;
        Count -= Taken;
        PlaceIfFull();
    }
    return true;
}

void TPointPlacer::PlaceIfFull() {
    if (!FOrdered || FPoints.size() < Block)
        return;
    // A block with a point out of order is placed as it is (a run placed after another is as
    // good as all placed in turn); from there on the rest is gathered.
    FOrdered = FSeries.InsertPoints(FPoints.begin(), FPoints.end());
    FPoints.clear();
}

void TPointPlacer::Finish() {
    FSeries.InsertPoints(FPoints.begin(), FPoints.end());
    FPoints = TPointArray();
}

namespace {

// Jobs of one load at most: a damaged file read on a wrong guess starts no more.
constexpr std::size_t MostJobs = 8;

bool ReadFromMemory(const QByteArray& Data, qint64 Position, char* Out, qint64 Size) {
    if (Position < 0 || Size < 0 || Position > Data.size() - Size)
        return false;
    std::memcpy(Out, Data.constData() + Position, std::size_t(Size));
    return true;
}

} // namespace

TReadAt ReadAtOf(QIODevice* Stream) {
    if (auto* Progress = dynamic_cast<TProgressDevice*>(Stream))
        return ReadAtOf(&Progress->Inner());
    if (auto* Buffer = dynamic_cast<QBuffer*>(Stream)) {
        const QByteArray* Data = &Buffer->data();
        return [Data](qint64 Position, char* Out, qint64 Size) {
            return ReadFromMemory(*Data, Position, Out, Size);
        };
    }
    auto* File = dynamic_cast<QFileDevice*>(Stream);
    if (!File || File->isSequential() || File->handle() < 0)
        return {};
    return [Handle = File->handle()](qint64 Position, char* Out, qint64 Size) {
        return ReadAtHandle(Handle, Position, Out, Size);
    };
}

struct TBlockJobs::TJob {
    TSeries* Series;
    qint64 Position;
    std::size_t Count;
    std::atomic<qint64> Placed{0};
    bool Held = true;
    bool Ended = false;
    std::exception_ptr Failure;
    std::thread Thread;
};

TBlockJobs::TBlockJobs(TReadAt ReadAt) : FReadAt(std::move(ReadAt)) {}

TBlockJobs::~TBlockJobs() {
    for (auto& Job : FJobs)
        if (Job->Thread.joinable())
            Job->Thread.join();
}

bool TBlockJobs::Start(TSeries& Series, qint64 Position, std::size_t Count) {
    if (!FReadAt || Count < JobBlock || FJobs.size() >= MostJobs)
        return false;
    auto Job = std::make_unique<TJob>();
    Job->Series = &Series;
    Job->Position = Position;
    Job->Count = Count;
    TJob& Started = *Job;
    FJobs.push_back(std::move(Job));
    Started.Thread = std::thread([this, &Started] { Run(Started); });
    return true;
}

void TBlockJobs::Run(TJob& Job) {
    bool AllHeld = true;
    std::exception_ptr Failed;
    try {
        TPointPlacer Placer(*Job.Series);
        std::vector<char> Read(Block * PointBytes);
        for (std::size_t DoneCount = 0; AllHeld && DoneCount < Job.Count;) {
            const std::size_t N = std::min(Block, Job.Count - DoneCount);
            const qint64 At = Job.Position + qint64(DoneCount * PointBytes);
            AllHeld = FReadAt(At, Read.data(), qint64(N * PointBytes)) &&
                      Placer.AddExtended(Read.data(), N);
            DoneCount += N;
            Job.Placed = qint64(DoneCount * PointBytes);
        }
        if (AllHeld)
            Placer.Finish();
    } catch (...) {
        Failed = std::current_exception();
    }
    std::lock_guard<std::mutex> Lock(FLock);
    Job.Held = AllHeld;
    Job.Failure = Failed;
    Job.Ended = true;
    FEnded.notify_all();
}

bool TBlockJobs::Finish(const std::function<void(qint64)>& Tick) {
    auto AllEnded = [this] {
        return std::all_of(FJobs.begin(), FJobs.end(), [](const auto& Job) { return Job->Ended; });
    };
    auto Told = [this, &Tick] {
        qint64 PlacedBytes = 0;
        for (const auto& Job : FJobs)
            PlacedBytes += Job->Placed;
        if (Tick)
            Tick(PlacedBytes);
    };
    std::unique_lock<std::mutex> Lock(FLock);
    while (!FEnded.wait_for(Lock, std::chrono::milliseconds(100), AllEnded)) {
        Lock.unlock();
        Told();
        Lock.lock();
    }
    Lock.unlock();
    Told(); // the last: all placed
    bool AllHeld = true;
    for (auto& Job : FJobs) {
        Job->Thread.join();
        AllHeld = AllHeld && Job->Held;
        if (Job->Failure)
            std::rethrow_exception(Job->Failure);
    }
    FJobs.clear();
    return AllHeld;
}
