#include "platform/rowblocks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Numbers in their shortest form cost some 50 ns each: past a few threads the disk is the limit.
constexpr qint64 MostFormatters = 8;

// The blocks of one writing: taken by the formatters in order, written by the caller in order.
class TBlocks {
public:
    TBlocks(qint64 Count, qint64 BlockRows, const TRowFormatter& Format, std::size_t MostBlocks)
        : FCount(Count), FBlockRows(std::max<qint64>(BlockRows, 1)), FFormat(Format),
          FMost(MostBlocks) {}

    // A formatter's loop: the next block not yet taken, while there is room for one.
    void Work() {
        std::unique_lock<std::mutex> Lock(FMutex);
        for (;;) {
            FChanged.wait(Lock,
                          [this] { return FStop || Taken() >= FCount || FDone.size() < FMost; });
            if (FStop || Taken() >= FCount)
                return;
            const qint64 Begin = Taken();
            const qint64 End = std::min(FCount, Begin + FBlockRows);
            FDone.emplace_back();
            TBlock& Block = FDone.back(); // a deque keeps its place
            Lock.unlock();
            try {
                FFormat(Begin, End, Block.Text);
            } catch (...) {
                Block.Error = std::current_exception();
            }
            Lock.lock();
            Block.Ready = true;
            FChanged.notify_all();
        }
    }

    // The caller's: the next block in order; false after the last.
    bool Next(std::string& Text) {
        std::unique_lock<std::mutex> Lock(FMutex);
        if (FWrittenBlocks * FBlockRows >= FCount)
            return false;
        FChanged.wait(Lock, [this] { return !FDone.empty() && FDone.front().Ready; });
        const std::exception_ptr Error = FDone.front().Error;
        Text.swap(FDone.front().Text);
        FDone.pop_front();
        ++FWrittenBlocks;
        FChanged.notify_all();
        if (Error)
            std::rethrow_exception(Error);
        return true;
    }

    qint64 Written() const { return std::min(FCount, FWrittenBlocks * FBlockRows); }

    void Stop() {
        std::lock_guard<std::mutex> Lock(FMutex);
        FStop = true;
        FChanged.notify_all();
    }

private:
    struct TBlock {
        std::string Text;
        bool Ready = false;
        std::exception_ptr Error;
    };
    qint64 Taken() const { return (FWrittenBlocks + qint64(FDone.size())) * FBlockRows; }

    const qint64 FCount;
    const qint64 FBlockRows;
    const TRowFormatter& FFormat;
    const std::size_t FMost;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TBlock> FDone; // taken and not yet written, in order
    qint64 FWrittenBlocks = 0;
    bool FStop = false;
};

} // namespace

bool WriteRowBlocks(QIODevice& Out, qint64 Count, qint64 BlockRows, const TRowFormatter& Format,
                    const std::function<void(qint64)>& Progress) {
    if (Count <= 0)
        return true;
    const qint64 Blocks =
        (Count + std::max<qint64>(BlockRows, 1) - 1) / std::max<qint64>(BlockRows, 1);
    const unsigned Formatters =
        unsigned(std::clamp<qint64>(std::thread::hardware_concurrency(), 1, MostFormatters));
    TBlocks Shared(Count, BlockRows, Format, 2 * Formatters);
    std::vector<std::thread> Threads;
    // One block alone is made here: no thread is worth starting for it.
    if (Blocks > 1)
        for (unsigned I = 0; I < Formatters; ++I)
            Threads.emplace_back([&Shared] { Shared.Work(); });
    const auto JoinAll = [&] {
        Shared.Stop();
        for (std::thread& T : Threads)
            T.join();
    };
    bool Ok = true;
    try {
        std::string Text;
        if (Threads.empty()) {
            Format(0, Count, Text);
            Ok = Out.write(Text.data(), qint64(Text.size())) == qint64(Text.size());
            if (Ok && Progress)
                Progress(Count);
        } else {
            while (Ok && Shared.Next(Text)) {
                Ok = Out.write(Text.data(), qint64(Text.size())) == qint64(Text.size());
                Text.clear();
                if (Ok && Progress)
                    Progress(Shared.Written());
            }
        }
    } catch (...) {
        JoinAll();
        throw;
    }
    JoinAll();
    return Ok;
}
