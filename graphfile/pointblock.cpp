#include "graphfile/pointblock.h"

#include "graphfile/extended.h"
#include "graphfile/progressdevice.h"
#include "graphfile/xyvalues.h"
#include "platform/readat.h"

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr std::size_t PointBytes = 22;
// Points held before the ones in order go to the series; also the points of a pipe's chunk.
constexpr std::size_t Block = 1 << 14;
// Below this many points a block is placed by the reader: a thread costs more than it saves.
constexpr std::size_t PipedBlock = 1 << 16;

const uint8_t* Bytes(const char* At) {
    return reinterpret_cast<const uint8_t*>(At);
}

} // namespace

void ExtendedPointsToArray(const char* Bytes, std::size_t Count, TPoint* Out) {
    for (std::size_t i = 0; i < Count; ++i, Bytes += PointBytes)
        Out[i] =
            TPoint{ExtendedToDouble(::Bytes(Bytes + 1)), ExtendedToDouble(::Bytes(Bytes + 12))};
}

void TPointPlacer::Add(double X, double Y) {
    FPoints.push_back({X, Y});
    PlaceIfFull();
}

void TPointPlacer::AddExtended(const char* Bytes, std::size_t Count) {
    while (Count > 0) {
        // While in order the points held stay below Block (PlaceIfFull places them at Block).
        const std::size_t taken = FOrdered ? std::min(Count, Block - FPoints.size()) : Count;
        ExtendedPointsToArray(Bytes, taken, FPoints.Extend(taken));
        Bytes += taken * PointBytes;
        Count -= taken;
        PlaceIfFull();
    }
}

void TPointPlacer::PlaceIfFull() {
    if (!FOrdered || FPoints.size() < Block)
        return;
    FOrdered = InOrder();
    if (FOrdered) {
        FSeries.InsertPoints(FPoints.begin(), FPoints.end());
        FPoints.clear();
    }
}

bool TPointPlacer::InOrder() {
    for (const TPoint& p : FPoints) {
        if (p.x < FTop)
            return false;
        if (p.x > FTop)
            FTop = p.x;
    }
    return true;
}

void TPointPlacer::Finish() {
    if (FOrdered)
        FOrdered = InOrder();
    FSeries.InsertPoints(FPoints.begin(), FPoints.end());
    FPoints = TPointArray();
}

namespace {

// Jobs at once at most: a damaged file read on a wrong guess starts no more.
constexpr std::size_t MostJobs = 8;

bool readFromMemory(const QByteArray& Data, qint64 Position, char* Out, qint64 Size) {
    if (Position < 0 || Size < 0 || Position > Data.size() - Size)
        return false;
    std::memcpy(Out, Data.constData() + Position, std::size_t(Size));
    return true;
}

} // namespace

TReadAt ReadAtOf(QIODevice* Stream) {
    if (auto* progress = dynamic_cast<TProgressDevice*>(Stream))
        return ReadAtOf(&progress->Inner());
    if (auto* buffer = dynamic_cast<QBuffer*>(Stream)) {
        const QByteArray* data = &buffer->data();
        return [data](qint64 Position, char* Out, qint64 Size) {
            return readFromMemory(*data, Position, Out, Size);
        };
    }
    auto* file = dynamic_cast<QFileDevice*>(Stream);
    if (!file || file->isSequential() || file->handle() < 0)
        return {};
    return [Handle = file->handle()](qint64 Position, char* Out, qint64 Size) {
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
    for (auto& job : FJobs)
        if (job->Thread.joinable())
            job->Thread.join();
}

bool TBlockJobs::Start(TSeries& Series, qint64 Position, std::size_t Count) {
    if (!FReadAt || Count < PipedBlock || FJobs.size() >= MostJobs)
        return false;
    auto job = std::make_unique<TJob>();
    job->Series = &Series;
    job->Position = Position;
    job->Count = Count;
    TJob& started = *job;
    FJobs.push_back(std::move(job));
    started.Thread = std::thread([this, &started] { Run(started); });
    return true;
}

void TBlockJobs::Run(TJob& Job) {
    bool held = true;
    std::exception_ptr failure;
    try {
        TPointPlacer placer(*Job.Series);
        std::vector<char> bytes(Block * PointBytes);
        for (std::size_t done = 0; held && done < Job.Count;) {
            const std::size_t n = std::min(Block, Job.Count - done);
            const qint64 at = Job.Position + qint64(done * PointBytes);
            held = FReadAt(at, bytes.data(), qint64(n * PointBytes));
            for (std::size_t i = 0; held && i < n; ++i)
                held = uint8_t(bytes[i * PointBytes]) == xyCode::Extended &&
                       uint8_t(bytes[i * PointBytes + 11]) == xyCode::Extended;
            if (held)
                placer.AddExtended(bytes.data(), n);
            done += n;
            Job.Placed = qint64(done * PointBytes);
        }
        if (held)
            placer.Finish();
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(FLock);
    Job.Held = held;
    Job.Failure = failure;
    Job.Ended = true;
    FEnded.notify_all();
}

bool TBlockJobs::Finish(const std::function<void(qint64)>& Tick) {
    auto allEnded = [this] {
        return std::all_of(FJobs.begin(), FJobs.end(), [](const auto& job) { return job->Ended; });
    };
    std::unique_lock<std::mutex> lock(FLock);
    while (!FEnded.wait_for(lock, std::chrono::milliseconds(100), allEnded)) {
        if (!Tick)
            continue;
        qint64 placed = 0;
        for (const auto& job : FJobs)
            placed += job->Placed;
        lock.unlock();
        Tick(placed);
        lock.lock();
    }
    lock.unlock();
    bool held = true;
    for (auto& job : FJobs) {
        job->Thread.join();
        held = held && job->Held;
        if (job->Failure)
            std::rethrow_exception(job->Failure);
    }
    FJobs.clear();
    return held;
}
