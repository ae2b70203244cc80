// The array that holds the points of a series (and other plain values by the million): a
// std::vector that grows without copying and without moving. A vector that doubles copies every
// element into fresh memory, so a load touches about twice the final memory and holds 1.5 to 2
// times it at the moment of the copy. Here a large array lives in address space of its own,
// reserved far beyond its size, and grows in place: its pages are never copied nor moved (on a
// virtual machine a moved page costs a fault at its next read, as a fresh one does), the pages it
// is about to write are made present a chunk at a time (one call instead of a fault a page), from
// 4 MB on by a helper thread ahead of the writes while small pages are the kind chosen, and from
// 16 MB on they may be huge ones where those cost less (TPageChoice). Capacity not yet written
// costs address space only, never memory. The pages of a large store made at once (a load of a
// known count) outlive it by a moment: the next such store writes them instead of fresh ones.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

// The raw memory of a TPodArray: Bytes at least Used, the first Used bytes kept.
struct TPodBlock {
    void* Data = nullptr;
    std::size_t Bytes = 0;      // usable
    std::size_t Reserved = 0;   // address space held from Data: Bytes grow in place up to it
    std::size_t Ready = 0;      // the bytes from Data that can be written without a call
    bool Mapped = false;        // pages of its own, else from malloc
    std::size_t HugeOffset = 0; // where its huge pages begin (mapped)
};
// Grows (or shrinks) Block to at least Bytes, keeping its first Used bytes.
void ResizePodBlock(TPodBlock& Block, std::size_t Used, std::size_t Bytes);
void FreePodBlock(TPodBlock& Block);
// Makes the first Needed bytes (at most Block.Bytes) ready, and some more after them as the
// block grows.
void ReadyPodBlock(TPodBlock& Block, std::size_t Used, std::size_t Needed);
// Returns the pages of Block past its first Used bytes (and a margin for the next appends) to
// the system, keeping the address space.
void ReleasePodSlack(TPodBlock& Block, std::size_t Used);

// Which kind of pages the next huge page's worth of a store is made of. On some virtual machines
// a huge page new to the process costs several times its 512 small pages (the host backs it
// anew), on others a fraction of them, and that moves with the host's state. A range gets the
// kind that cost less a byte, of each the lower of its last two costs (pages given back and
// taken again mix cheap ones with dear ones); the dearer kind is tried again now and then (less
// often each time it loses again), and after pages were given back.
class TPageChoice {
public:
    // Whether the next range is made of huge pages: huge ones first, small ones next, then the
    // cheaper.
    bool NextHuge();
    // Whether huge pages are the kind chosen (retries of the other kind aside).
    bool PrefersHuge() const;
    // What making a range of that kind ready cost, in nanoseconds a byte.
    void Took(bool Huge, double Cost);
    // A store gave back its pages: those of the dearer kind may be the cheaper while the system
    // still has them at hand (freed huge pages, on a virtual machine), so it is tried next.
    void Freed();
    // Whether a store gave back its pages.
    bool GaveBack() const { return FGaveBack; }
    // The cost a byte of that kind as the choice takes it; below 0 until it is measured.
    double Cost(bool Huge) const { return FCost[Huge]; }

    // Ranges given the cheaper kind before the dearer one is tried again. A huge page new to the
    // host of a virtual machine has cost as much as eight ranges of small pages: a retry that
    // loses then costs a quarter more at most.
    static constexpr unsigned FirstRetry = 32;
    static constexpr unsigned LastRetry = 256;

private:
    bool HugeCheaper() const { return FCost[1] <= FCost[0]; }

    double FCost[2] = {-1, -1}; // small, huge: the lower of the last two; below 0 until measured
    double FLast[2] = {-1, -1};
    unsigned FSince = 0; // ranges since the dearer kind was last tried
    unsigned FRetry = FirstRetry;
    bool FGaveBack = false;
};
// The process's choice, shared by every store (a copy out and in, for tests).
TPageChoice PodPageChoice();
void SetPodPageChoice(const TPageChoice& Choice);
// How long the pages of a dropped store made large at once wait for the next such store before
// they go back to the system (a change for tests).
std::chrono::milliseconds PodKeptFor();
void SetPodKeptFor(std::chrono::milliseconds Time);

template <class T> class TPodArray {
    static_assert(std::is_trivially_copyable_v<T>, "moved as bytes");

public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = T*;

    TPodArray() = default;
    TPodArray(std::initializer_list<T> Items) { assign(Items.begin(), Items.end()); }
    TPodArray(const TPodArray& Other) { assign(Other.begin(), Other.end()); }
    TPodArray(TPodArray&& Other) noexcept
        : FBlock(std::exchange(Other.FBlock, TPodBlock{})), FSize(std::exchange(Other.FSize, 0)),
          FRoom(std::exchange(Other.FRoom, 0)) {}
    TPodArray& operator=(const TPodArray& Other) {
        if (this != &Other)
            assign(Other.begin(), Other.end());
        return *this;
    }
    TPodArray& operator=(TPodArray&& Other) noexcept {
        if (this != &Other) {
            FreePodBlock(FBlock);
            FBlock = std::exchange(Other.FBlock, TPodBlock{});
            FSize = std::exchange(Other.FSize, 0);
            FRoom = std::exchange(Other.FRoom, 0);
        }
        return *this;
    }
    ~TPodArray() { FreePodBlock(FBlock); }

    // A copy as a vector, for code that keeps points apart from their series.
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    std::size_t capacity() const { return FBlock.Bytes / sizeof(T); }
    T* data() { return static_cast<T*>(FBlock.Data); }
    const T* data() const { return static_cast<const T*>(FBlock.Data); }
    T* begin() { return data(); }
    T* end() { return data() + FSize; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + FSize; }
    T& operator[](std::size_t I) { return data()[I]; }
    const T& operator[](std::size_t I) const { return data()[I]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[FSize - 1]; }
    const T& back() const { return data()[FSize - 1]; }

    void reserve(std::size_t N) {
        if (N > capacity()) {
            ResizePodBlock(FBlock, FSize * sizeof(T), N * sizeof(T));
            FRoom = FBlock.Ready / sizeof(T);
        }
    }
    void push_back(const T& Value) {
        if (FSize == FRoom)
            Grow(FSize + 1);
        data()[FSize++] = Value;
    }
    // push_back where there is room without a call; else false, nothing done.
    bool TryPushBack(const T& Value) {
        if (FSize == FRoom)
            return false;
        data()[FSize++] = Value;
        return true;
    }
    // Makes room for N more at the end and returns where they go; the caller writes them.
    T* Extend(std::size_t N) {
        if (FSize + N > FRoom)
            Grow(FSize + N);
        T* At = data() + FSize;
        FSize += N;
        return At;
    }
    void pop_back() { --FSize; }
    void resize(std::size_t N) {
        if (N > FSize)
            std::fill(Extend(N - FSize), end(), T{});
        else
            FSize = N;
    }
    void insert(std::size_t At, const T& Value) {
        const T Copy = Value; // Value may lie in the array
        Extend(1);
        std::memmove(static_cast<void*>(data() + At + 1), data() + At,
                     (FSize - 1 - At) * sizeof(T));
        data()[At] = Copy;
    }
    void erase(std::size_t At) {
        std::memmove(static_cast<void*>(data() + At), data() + At + 1,
                     (FSize - At - 1) * sizeof(T));
        --FSize;
    }
    // Empties the array and keeps its memory, as a vector does.
    void clear() { FSize = 0; }
    template <class It> void assign(It First, It Last) {
        const auto N = std::size_t(std::distance(First, Last));
        FSize = 0;
        if (N > capacity())
            ResizePodBlock(FBlock, 0, N * sizeof(T));
        if (N > FRoom)
            ReadyPodBlock(FBlock, 0, N * sizeof(T));
        FRoom = FBlock.Ready / sizeof(T);
        std::copy(First, Last, data());
        FSize = N;
    }
    // Gives back the memory past the end that was touched, keeping the capacity.
    void ReleaseSlack() {
        ReleasePodSlack(FBlock, FSize * sizeof(T));
        FRoom = FBlock.Ready / sizeof(T);
    }
    // Gives back the capacity past the end.
    void shrink_to_fit() {
        if (capacity() > FSize) {
            ResizePodBlock(FBlock, FSize * sizeof(T), FSize * sizeof(T));
            FRoom = FBlock.Ready / sizeof(T);
        }
    }

private:
    void Grow(std::size_t Least) {
        if (Least > capacity())
            ResizePodBlock(FBlock, FSize * sizeof(T),
                           std::max({Least, capacity() * 2, std::size_t(16)}) * sizeof(T));
        ReadyPodBlock(FBlock, FSize * sizeof(T), Least * sizeof(T));
        FRoom = FBlock.Ready / sizeof(T);
    }

    TPodBlock FBlock;
    std::size_t FSize = 0;
    std::size_t FRoom = 0; // elements that can be written without a call
};
