#include "chart/pointarray.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

#ifdef __linux__
constexpr std::size_t Page = 4096;
constexpr std::size_t HugePage = std::size_t(2) << 20;
// From this size on an array has pages of its own, which go back to the system when it grows
// (the heap may keep what a grown array left); from HugeFrom on, huge ones.
constexpr std::size_t MappedFrom = std::size_t(256) << 10;
constexpr std::size_t HugeFrom = std::size_t(4) << 20;

std::size_t RoundUp(std::size_t Bytes, std::size_t To) {
    return (Bytes + To - 1) & ~(To - 1);
}

// Fresh pages of Bytes (a multiple of the page), from HugeFrom on (a multiple of HugePage) on a
// huge-page boundary, so that every huge page of the range can be one; nullptr when the system
// has none.
void* MapPages(std::size_t Bytes) {
    if (Bytes < HugeFrom) {
        void* Data =
            mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return Data == MAP_FAILED ? nullptr : Data;
    }
    const std::size_t Span = Bytes + HugePage;
    void* Raw = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Raw == MAP_FAILED)
        return nullptr;
    const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
    const std::uintptr_t Aligned = (Start + HugePage - 1) & ~(HugePage - 1);
    if (Aligned > Start)
        munmap(Raw, Aligned - Start);
    if (Start + Span > Aligned + Bytes)
        munmap(reinterpret_cast<void*>(Aligned + Bytes), Start + Span - (Aligned + Bytes));
    void* Data = reinterpret_cast<void*>(Aligned);
    madvise(Data, Bytes, MADV_HUGEPAGE); // advice only: small pages if it is refused
    return Data;
}
#endif

} // namespace

void FreePodBlock(TPodBlock& Block) {
#ifdef __linux__
    if (Block.Mapped)
        munmap(Block.Data, Block.Bytes);
    else
#endif
        std::free(Block.Data);
    Block = TPodBlock{};
}

void ReleasePodSlack(TPodBlock& Block, std::size_t Used) {
#ifdef __linux__
    // Only the huge page the end lies in can hold touched memory past the end: later pages are
    // touched only as the array reaches them.
    if (Block.Mapped && Block.Bytes >= HugeFrom) {
        const std::size_t From = RoundUp(Used, Page);
        const std::size_t To = std::min(Block.Bytes, RoundUp(Used, HugePage));
        if (To > From)
            madvise(static_cast<char*>(Block.Data) + From, To - From, MADV_DONTNEED);
    }
#else
    (void)Block;
    (void)Used;
#endif
}

void ResizePodBlock(TPodBlock& Block, std::size_t Used, std::size_t Bytes) {
    if (Bytes == 0) {
        FreePodBlock(Block);
        return;
    }
#ifdef __linux__
    if (Bytes >= MappedFrom) {
        Bytes = RoundUp(Bytes, Bytes < HugeFrom ? Page : HugePage);
        if (Block.Mapped && Bytes == Block.Bytes)
            return;
        if (Block.Mapped && Bytes < Block.Bytes) { // the pages past the end go back
            munmap(static_cast<char*>(Block.Data) + Bytes, Block.Bytes - Bytes);
            Block.Bytes = Bytes;
            return;
        }
        void* Data = MapPages(Bytes);
        if (!Data)
            throw std::bad_alloc();
        if (Block.Mapped) {
            // The written pages move to the front of the new range: page tables change hands,
            // no byte is copied and no page is touched.
            const std::size_t Moved =
                std::min(Block.Bytes, RoundUp(Used, Block.Bytes < HugeFrom ? Page : HugePage));
            if (Moved == 0 || mremap(Block.Data, Moved, Moved, MREMAP_MAYMOVE | MREMAP_FIXED,
                                     Data) != MAP_FAILED) {
                if (Block.Bytes > Moved)
                    munmap(static_cast<char*>(Block.Data) + Moved, Block.Bytes - Moved);
            } else {
                std::memcpy(Data, Block.Data, Used);
                munmap(Block.Data, Block.Bytes);
            }
        } else {
            if (Used > 0)
                std::memcpy(Data, Block.Data, Used);
            std::free(Block.Data);
        }
        Block = TPodBlock{Data, Bytes, true};
        return;
    }
    if (Block.Mapped) { // shrinks onto the heap
        void* Data = std::malloc(Bytes);
        if (!Data)
            throw std::bad_alloc();
        std::memcpy(Data, Block.Data, std::min(Used, Bytes));
        FreePodBlock(Block);
        Block = TPodBlock{Data, Bytes, false};
        return;
    }
#endif
    void* Data = std::realloc(Block.Data, Bytes);
    if (!Data)
        throw std::bad_alloc();
    Block = TPodBlock{Data, Bytes, false};
}
