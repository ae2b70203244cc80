#include "chart/pointarray.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__) && UINTPTR_MAX > 0xFFFFFFFFu
// Address space is plentiful only on 64-bit systems; elsewhere arrays grow by realloc.
#define CM_POD_MAPPED 1
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, and pages fault as before
#endif

constexpr std::size_t Page = 4096;
constexpr std::size_t HugePage = std::size_t(2) << 20;
// An array that holds this much has address space of its own; from HugeFrom on (an offset in it)
// its pages are huge ones, from its start when it is made this large at once (a load that knows
// its count).
constexpr std::size_t MappedFrom = std::size_t(16) << 10;
constexpr std::size_t HugeFrom = std::size_t(4) << 20;
// Address space reserved for an array: this much at least, and room for it to grow 16 times.
constexpr std::size_t ReserveLeast = std::size_t(1) << 30;
// Made ready ahead of the writes: a sixteenth of what is written, within these bounds; in huge
// pages, up to the end of one.
constexpr std::size_t AheadLeast = std::size_t(16) << 10;
constexpr std::size_t AheadMost = HugePage;
// Kept ready past the end when slack is given back (and made ready at a time within a huge page
// that gave back its slack): a 128th of what is written, at most this, so that a cycle's
// appends do not make ready again what the last one gave back.
constexpr std::size_t MarginMost = std::size_t(64) << 10;

std::size_t RoundUp(std::size_t Bytes, std::size_t To) {
    return (Bytes + To - 1) & ~(To - 1);
}

// Usable bytes are whole pages, and whole huge pages past where they begin, so that each can be
// one.
std::size_t MappedSize(std::size_t Bytes, std::size_t HugeOffset) {
    return RoundUp(Bytes, Bytes <= HugeOffset ? Page : HugePage);
}

char* At(const TPodBlock& Block, std::size_t Offset) {
    return static_cast<char*>(Block.Data) + Offset;
}

// Address space of Bytes (a multiple of HugePage) on a huge-page boundary, none of it usable
// yet; nullptr when the system has none.
void* ReserveSpace(std::size_t Bytes, std::size_t HugeOffset) {
    const std::size_t Span = Bytes + HugePage;
    void* Raw = mmap(nullptr, Span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (Raw == MAP_FAILED)
        return nullptr;
    const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
    const std::uintptr_t Aligned = (Start + HugePage - 1) & ~(HugePage - 1);
    if (Aligned > Start)
        munmap(Raw, Aligned - Start);
    if (Start + Span > Aligned + Bytes)
        munmap(reinterpret_cast<void*>(Aligned + Bytes), Start + Span - (Aligned + Bytes));
    void* Data = reinterpret_cast<void*>(Aligned);
    // advice only: small pages if it is refused
    madvise(static_cast<char*>(Data) + HugeOffset, Bytes - HugeOffset, MADV_HUGEPAGE);
    return Data;
}

// The process's choice of page kind, and the lock that guards it.
struct TSharedChoice {
    std::mutex Lock;
    TPageChoice Choice;
};

TSharedChoice& Shared() {
    static TSharedChoice Kept;
    return Kept;
}

// Huge pages are first tried this far into a store, unless a store gave back its pages before:
// on some virtual machines a huge page new to the host costs more than all the small pages of a
// smaller store, and they save too little of it to pay for the try; the pages a store gave back
// are those the next one may have cheaply.
constexpr std::size_t TryHugeFrom = std::size_t(16) << 20;

// Whether the range at Offset of a store is made of small pages without asking the choice.
bool SmallUntried(const TPageChoice& Choice, std::size_t Offset) {
    return Offset < TryHugeFrom && Choice.Cost(true) < 0 && !Choice.GaveBack();
}

// Makes the huge page's worth of pages at Offset of a store present, of the kind the process's
// choice gives; what it took goes back to the choice. False when the system refuses.
bool MakeChosenPresent(char* Data, std::size_t Offset) {
    char* const Start = Data + Offset;
    bool Huge;
    {
        const std::lock_guard<std::mutex> Guard(Shared().Lock);
        Huge = !SmallUntried(Shared().Choice, Offset) && Shared().Choice.NextHuge();
    }
    madvise(Start, HugePage, Huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    const auto Began = std::chrono::steady_clock::now();
    if (madvise(Start, HugePage, MADV_POPULATE_WRITE) != 0)
        return false;
    const std::chrono::duration<double, std::nano> Took = std::chrono::steady_clock::now() - Began;
    const std::lock_guard<std::mutex> Guard(Shared().Lock);
    Shared().Choice.Took(Huge, Took.count() / double(HugePage));
    return true;
}

// Makes [From, To) present: whole huge pages one at a time, each of the kind the process's
// choice gives, anything else in one call. Where the system refuses, pages fault as they are
// written.
void MakePresent(const TPodBlock& Block, std::size_t From, std::size_t To) {
    if (From < Block.HugeOffset || From % HugePage != 0 || To % HugePage != 0) {
        madvise(At(Block, From), To - From, MADV_POPULATE_WRITE);
        return;
    }
    for (std::size_t Offset = From;
         Offset < To && MakeChosenPresent(static_cast<char*>(Block.Data), Offset);)
        Offset += HugePage;
}

// Gives a mapped block's pages and address space back to the system.
void GiveBack(const TPodBlock& Block) {
    munmap(Block.Data, Block.Reserved);
    if (Block.Ready >= Block.HugeOffset + HugePage) {
        const std::lock_guard<std::mutex> Guard(Shared().Lock);
        Shared().Choice.Freed();
    }
}

// How many bytes of pages of dropped stores are kept at most: 1 GB, or an eighth of the
// machine's memory where that is less.
std::size_t KeptMost() {
    static const std::size_t Most = [] {
        const long Pages = sysconf(_SC_PHYS_PAGES), PageBytes = sysconf(_SC_PAGESIZE);
        const std::size_t Whole = std::size_t(1) << 30;
        if (Pages <= 0 || PageBytes <= 0)
            return Whole;
        return std::min(Whole, std::size_t(Pages) / 8 * std::size_t(PageBytes));
    }();
    return Most;
}

// A thread that makes the huge-page ranges of growing stores present ahead of their writers, so
// that what the system costs to give memory (zeroing it, and on a virtual machine the host's
// backing) is paid beside the writing instead of inside it. A store's ranges are taken in order,
// by its writer or by the helper, and each is made by the one that took it. The helper takes
// none while huge pages are the kind chosen, nor the range where they are first tried: those the
// writer's processor freed are the cheap ones, and a huge page new to the host costs a helper
// more than the writer's whole range.
// One helper only: two or three making pages at once slow each other and the writer down (they
// contend in the system's page allocator).
// The helper also gives back the pages of dropped stores that were made large at once (loads of
// a known count), after they waited a while for the next such store: a file opened after another
// then writes pages already in memory instead of fresh ones, and the one who drops a large store
// does not wait while the system takes its pages.
class TPageMaker {
public:
    // Makes Block present up to Needed (a huge-page boundary; Block.Ready is one too), with the
    // ranges the helper made meanwhile, and has it make up to Ahead bytes past it. Block.Ready is
    // then where the present pages end.
    void Ready(TPodBlock& Block, std::size_t Needed, std::size_t Ahead);
    // No more ranges are taken for Block; returns once none of its ranges is being made, with
    // Block.Ready past every range made.
    void Settle(TPodBlock& Block);
    // Keeps a dropped store made large at once, settled, for the next one; false when it is not
    // kept (no helper to give it back, none of its kind, or enough kept already).
    bool Keep(const TPodBlock& Block);
    // A store kept for one of Bytes made large at once: the one with the most pages it can use
    // (the fewest past them among those). False when none has the address space, or each would
    // bring more pages past Bytes than below.
    bool Take(TPodBlock& Grown, std::size_t Bytes);
    std::chrono::milliseconds KeptFor();
    void SetKeptFor(std::chrono::milliseconds Time);

private:
    static constexpr std::size_t None = SIZE_MAX;
    using TClock = std::chrono::steady_clock;
    struct TKept {
        TPodBlock Block;
        TClock::time_point Until;
    };
    struct TStore {
        char* Data;
        std::size_t Taken;  // every range below is taken
        std::size_t Wanted; // what its writer last needed
        std::size_t Limit;  // the helper takes ranges below this
        std::size_t Making; // the range the helper makes, or None
        // Where the ranges made end: below the one being made, else where the taken ones end.
        std::size_t Made() const { return std::min(Taken, Making); }
    };
    TStore* Find(const void* Data);
    static bool ForHelper(const TPageChoice& Choice, const TStore& Store);
    TStore* Urgent();
    void Help();
    void GiveBackExpired(std::unique_lock<std::mutex>& Lock);
    TClock::time_point NextDue() const;

    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TStore> FStores;
    std::vector<TKept> FKept;
    // As long as a user takes to open the next file, about.
    std::chrono::milliseconds FKeptFor = std::chrono::seconds(10);
    bool FStarted = false;
    bool FHelped = false; // a helper runs
};

TPageMaker& PageMaker() {
    static auto* Kept = new TPageMaker; // never destroyed: its helper may outlive static objects
    return *Kept;
}

TPageMaker::TStore* TPageMaker::Find(const void* Data) {
    for (TStore& Store : FStores)
        if (Store.Data == Data)
            return &Store;
    return nullptr;
}

// Whether the helper takes the next range of Store: one it is asked for, of small pages.
bool TPageMaker::ForHelper(const TPageChoice& Choice, const TStore& Store) {
    return Store.Making == None && Store.Taken < Store.Limit &&
           (!Choice.PrefersHuge() || SmallUntried(Choice, Store.Taken));
}

// The store whose next range is for the helper that it is least ahead of.
TPageMaker::TStore* TPageMaker::Urgent() {
    const std::lock_guard<std::mutex> Guard(Shared().Lock);
    TStore* Found = nullptr;
    for (TStore& Store : FStores)
        if (ForHelper(Shared().Choice, Store) &&
            (!Found || Store.Taken + Found->Wanted < Found->Taken + Store.Wanted))
            Found = &Store;
    return Found;
}

void TPageMaker::Ready(TPodBlock& Block, std::size_t Needed, std::size_t Ahead) {
    std::unique_lock<std::mutex> Lock(FLock);
    if (!FStarted) {
        FStarted = true;
        if (std::thread::hardware_concurrency() > 1) {
            try {
                std::thread([this] { Help(); }).detach();
                FHelped = true;
            } catch (const std::system_error&) { // no thread: the writers make their own ranges
            }
        }
    }
    TStore* Store = Find(Block.Data);
    if (!Store) {
        FStores.push_back(
            {static_cast<char*>(Block.Data), Block.Ready, Block.Ready, Block.Ready, None});
        Store = &FStores.back();
    }
    Store->Wanted = Needed;
    if (FHelped) {
        Store->Limit =
            std::max(Store->Limit, std::min(Block.Bytes, RoundUp(Needed + Ahead, HugePage)));
        const std::lock_guard<std::mutex> Guard(Shared().Lock);
        if (ForHelper(Shared().Choice, *Store)) // else it is not woken for nothing
            FChanged.notify_all();
    }
    while (Store->Made() < Needed) {
        if (Store->Taken >= Needed) { // the helper makes a range needed now
            FChanged.wait(Lock);
            Store = Find(Block.Data);
            continue;
        }
        const std::size_t Range = Store->Taken;
        Store->Taken += HugePage;
        Lock.unlock();
        MakeChosenPresent(static_cast<char*>(Block.Data), Range);
        Lock.lock();
        Store = Find(Block.Data);
    }
    Block.Ready = Store->Made();
}

void TPageMaker::Settle(TPodBlock& Block) {
    std::unique_lock<std::mutex> Lock(FLock);
    for (TStore* Store; (Store = Find(Block.Data));) {
        Store->Limit = Store->Taken;
        if (Store->Making == None) {
            Block.Ready = std::max(Block.Ready, Store->Taken);
            FStores.erase(FStores.begin() + (Store - FStores.data()));
            return;
        }
        FChanged.wait(Lock);
    }
}

bool TPageMaker::Keep(const TPodBlock& Block) {
    const std::lock_guard<std::mutex> Lock(FLock);
    std::size_t Held = Block.Ready;
    for (const TKept& Kept : FKept)
        Held += Kept.Block.Ready;
    if (!FHelped || Block.HugeOffset != 0 || Block.Ready == 0 || Held > KeptMost())
        return false;
    try {
        FKept.push_back({Block, TClock::now() + FKeptFor});
    } catch (const std::bad_alloc&) { // a store is dropped by a destructor: no throw
        return false;
    }
    FChanged.notify_all(); // the helper waits for it
    return true;
}

bool TPageMaker::Take(TPodBlock& Grown, std::size_t Bytes) {
    const std::lock_guard<std::mutex> Lock(FLock);
    auto Better = [Bytes](const TKept& A, const TKept& B) {
        const std::size_t UsedA = std::min(A.Block.Ready, Bytes);
        const std::size_t UsedB = std::min(B.Block.Ready, Bytes);
        return UsedA != UsedB ? UsedA > UsedB : A.Block.Ready < B.Block.Ready;
    };
    // One with more pages past Bytes than it brings would cost the taker more to trim than it
    // saves: the helper gives it back.
    auto Fits = [Bytes](const TKept& Kept) {
        return Kept.Block.Reserved >= Bytes && Kept.Block.Ready / 2 <= Bytes;
    };
    auto Found = FKept.end();
    for (auto It = FKept.begin(); It != FKept.end(); ++It)
        if (Fits(*It) && (Found == FKept.end() || Better(*It, *Found)))
            Found = It;
    if (Found == FKept.end())
        return false;
    Grown = Found->Block;
    FKept.erase(Found);
    return true;
}

std::chrono::milliseconds TPageMaker::KeptFor() {
    const std::lock_guard<std::mutex> Lock(FLock);
    return FKeptFor;
}

void TPageMaker::SetKeptFor(std::chrono::milliseconds Time) {
    const std::lock_guard<std::mutex> Lock(FLock);
    FKeptFor = Time;
}

// Gives back the stores kept that waited long enough, one at a time outside the lock.
void TPageMaker::GiveBackExpired(std::unique_lock<std::mutex>& Lock) {
    for (;;) {
        const auto Now = TClock::now();
        const auto Due = std::find_if(FKept.begin(), FKept.end(),
                                      [Now](const TKept& Kept) { return Kept.Until <= Now; });
        if (Due == FKept.end())
            return;
        const TPodBlock Block = Due->Block;
        FKept.erase(Due);
        Lock.unlock();
        GiveBack(Block);
        Lock.lock();
    }
}

// When the next store kept is due (one is kept).
std::chrono::steady_clock::time_point TPageMaker::NextDue() const {
    return std::min_element(FKept.begin(), FKept.end(),
                            [](const TKept& A, const TKept& B) { return A.Until < B.Until; })
        ->Until;
}

void TPageMaker::Help() {
    std::unique_lock<std::mutex> Lock(FLock);
    for (;;) {
        GiveBackExpired(Lock);
        TStore* Store = Urgent();
        if (!Store) {
            if (FKept.empty())
                FChanged.wait(Lock);
            else
                FChanged.wait_until(Lock, NextDue());
            continue;
        }
        char* const Data = Store->Data;
        const std::size_t Range = Store->Making = Store->Taken;
        Store->Taken += HugePage;
        Lock.unlock();
        MakeChosenPresent(Data, Range);
        Lock.lock();
        Find(Data)->Making = None;
        FChanged.notify_all();
    }
}

// Makes [From, To) of the reserved space usable.
void Commit(const TPodBlock& Block, std::size_t From, std::size_t To) {
    if (To > From && mprotect(At(Block, From), To - From, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
}

// Gives [From, To) back to the system, keeping it reserved (and its advice).
void Decommit(const TPodBlock& Block, std::size_t From, std::size_t To) {
    if (To <= From ||
        mmap(At(Block, From), To - From, PROT_NONE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED)
        return;
    const std::size_t Huge = std::max(From, Block.HugeOffset);
    if (To > Huge)
        madvise(At(Block, Huge), To - Huge, MADV_HUGEPAGE);
}

// The last small block of pages of its own given back, kept whole for the next one: series of a
// few thousand points made and dropped over and over then write pages already in memory, as the
// heap's reuse would give them, instead of fresh ones.
constexpr std::size_t SpareMost = std::size_t(1) << 20;

std::mutex& SpareLock() {
    static std::mutex Lock;
    return Lock;
}

TPodBlock& Spare() {
    static TPodBlock Kept;
    return Kept;
}

bool KeepAsSpare(const TPodBlock& Block) {
    if (Block.Reserved != ReserveLeast || Block.HugeOffset != HugeFrom || Block.Bytes > SpareMost)
        return false;
    const std::lock_guard<std::mutex> Guard(SpareLock());
    if (Spare().Data)
        return false;
    Spare() = Block;
    return true;
}

// The spare block for one of that reserve and those huge pages, when there is one.
bool TakeSpare(TPodBlock& Grown) {
    if (Grown.Reserved != ReserveLeast || Grown.HugeOffset != HugeFrom)
        return false;
    const std::lock_guard<std::mutex> Guard(SpareLock());
    if (!Spare().Data)
        return false;
    Grown = std::exchange(Spare(), TPodBlock{});
    return true;
}

// Gives the block back to the system, never as the spare (its pages may have moved away).
void ReleaseWhole(TPodBlock& Block) {
    if (Block.Mapped)
        munmap(Block.Data, Block.Reserved);
    else
        std::free(Block.Data);
    Block = TPodBlock{};
}
#endif

} // namespace

bool TPageChoice::PrefersHuge() const {
    return FCost[1] < 0 || (FCost[0] >= 0 && HugeCheaper());
}

bool TPageChoice::NextHuge() {
    if (FCost[1] < 0)
        return true;
    if (FCost[0] < 0)
        return false;
    const bool Huge = HugeCheaper();
    if (++FSince < FRetry)
        return Huge;
    FSince = 0;
    return !Huge;
}

void TPageChoice::Freed() {
    FSince = FRetry - 1;
    FGaveBack = true;
}

void TPageChoice::Took(bool Huge, double Cost) {
    const bool Retried = FCost[0] >= 0 && FCost[1] >= 0 && Huge != HugeCheaper();
    FCost[Huge] = FLast[Huge] < 0 ? Cost : std::min(Cost, FLast[Huge]);
    FLast[Huge] = Cost;
    if (Retried)
        FRetry = Huge == HugeCheaper() ? FirstRetry : std::min(FRetry * 2, LastRetry);
}

#ifdef CM_POD_MAPPED
TPageChoice PodPageChoice() {
    const std::lock_guard<std::mutex> Guard(Shared().Lock);
    return Shared().Choice;
}

void SetPodPageChoice(const TPageChoice& Chosen) {
    const std::lock_guard<std::mutex> Guard(Shared().Lock);
    Shared().Choice = Chosen;
}

std::chrono::milliseconds PodKeptFor() {
    return PageMaker().KeptFor();
}

void SetPodKeptFor(std::chrono::milliseconds Time) {
    PageMaker().SetKeptFor(Time);
}
#else
TPageChoice PodPageChoice() {
    return {};
}

void SetPodPageChoice(const TPageChoice&) {}

std::chrono::milliseconds PodKeptFor() {
    return {};
}

void SetPodKeptFor(std::chrono::milliseconds) {}
#endif

void FreePodBlock(TPodBlock& Block) {
#ifdef CM_POD_MAPPED
    if (Block.Mapped) {
        PageMaker().Settle(Block);
        if (!PageMaker().Keep(Block) && !KeepAsSpare(Block))
            GiveBack(Block);
    } else
#endif
        std::free(Block.Data);
    Block = TPodBlock{};
}

void ReadyPodBlock(TPodBlock& Block, std::size_t Used, std::size_t Needed) {
#ifdef CM_POD_MAPPED
    if (Block.Mapped && Needed > Block.Ready && Block.Ready >= Block.HugeOffset &&
        Block.Ready % HugePage == 0) {
        PageMaker().Ready(Block, std::min(Block.Bytes, RoundUp(Needed, HugePage)),
                          std::clamp(Used / 8, 2 * HugePage, 16 * HugePage));
    } else if (Block.Mapped && Needed > Block.Ready) {
        // Pages that fault one at a time cost several times what one call making them present
        // costs; what lies ahead is written soon, or given back by ReleasePodSlack.
        const bool Huge = Needed > Block.HugeOffset;
        // A huge page that gave back its slack is split: it fills up in small steps.
        const bool Split = Huge && Block.Ready > Block.HugeOffset && Block.Ready % HugePage != 0;
        const std::size_t Ahead = Split ? std::clamp(Used / 128, AheadLeast, MarginMost)
                                        : std::clamp(Used / 16, AheadLeast, AheadMost);
        std::size_t Wanted = std::max(Needed, Block.Ready + Ahead);
        if (Split)
            Wanted = std::min(Wanted, std::max(Needed, RoundUp(Block.Ready, HugePage)));
        const std::size_t To =
            std::min(Block.Bytes, RoundUp(Wanted, Huge && !Split ? HugePage : Page));
        MakePresent(Block, Block.Ready, To);
        Block.Ready = To;
    }
#else
    (void)Used;
    (void)Needed;
#endif
    if (!Block.Mapped)
        Block.Ready = Block.Bytes;
}

void ReleasePodSlack(TPodBlock& Block, std::size_t Used) {
#ifdef CM_POD_MAPPED
    if (!Block.Mapped)
        return;
    PageMaker().Settle(Block);
    // A margin stays for the appends of the next cycle; less than another margin past it is kept
    // too, so that small appends do not give back pages and make them ready again, cycle by cycle.
    const std::size_t Margin = std::min(Used / 128, MarginMost);
    const std::size_t From = RoundUp(Used + Margin, Page);
    if (From >= Block.Ready || Block.Ready - From <= Margin)
        return;
    const bool WholeHugePage = Block.Ready > Block.HugeOffset && Block.Ready % HugePage == 0;
    madvise(At(Block, From), Block.Ready - From, MADV_DONTNEED);
    Block.Ready = From;
    // That split the last huge page, and on a virtual machine each of its pages kept then faults
    // once more at its next read: read now, while the points are still coming in, not at the
    // first drawing.
    const std::size_t HugeStart = From / HugePage * HugePage;
    if (WholeHugePage && From % HugePage != 0 && HugeStart >= Block.HugeOffset) {
        volatile const char* Kept = At(Block, HugeStart);
        for (std::size_t Offset = 0; Offset < From - HugeStart; Offset += Page)
            (void)Kept[Offset];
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
#ifdef CM_POD_MAPPED
    // A block grows out of the heap once it holds MappedFrom, or is made far larger at once: a
    // small array's doubling, and the room reserved for a small series, stay where freed memory
    // is reused.
    if (Bytes >= MappedFrom && (Block.Mapped || Used >= MappedFrom || Bytes >= 16 * MappedFrom)) {
        Bytes = MappedSize(Bytes, Block.Mapped        ? Block.HugeOffset
                                  : Bytes >= HugeFrom ? 0
                                                      : HugeFrom);
        if (Block.Mapped)
            PageMaker().Settle(Block);
        if (Block.Mapped && Bytes <= Block.Reserved) { // in place
            if (Bytes < Block.Bytes)
                Decommit(Block, Bytes, Block.Bytes);
            else
                Commit(Block, Block.Bytes, Bytes);
            Block.Bytes = Bytes;
            Block.Ready = std::min(Block.Ready, Bytes);
            return;
        }
        TPodBlock Grown;
        if (Bytes > (SIZE_MAX - HugePage) / 16)
            throw std::bad_alloc();
        Grown.Reserved = RoundUp(std::max(ReserveLeast, Bytes * 16), HugePage);
        Grown.HugeOffset = Block.Mapped ? Block.HugeOffset : Bytes >= HugeFrom ? 0 : HugeFrom;
        if (!Block.Mapped && Grown.HugeOffset == 0 && PageMaker().Take(Grown, Bytes)) {
            if (Grown.Bytes > Bytes) // its pages past the new store's go back
                Decommit(Grown, Bytes, Grown.Bytes);
            Grown.Bytes = Bytes;
            Grown.Ready = std::min(Grown.Ready, Bytes);
        } else if (!TakeSpare(Grown)) {
            Grown.Data = ReserveSpace(Grown.Reserved, Grown.HugeOffset);
            Grown.Mapped = Grown.Data != nullptr;
        }
        if (Grown.Data) {
            Grown.Bytes = std::max(Grown.Bytes, Bytes);
            try {
                if (Block.Mapped) {
                    // Past its reserve: the written pages move to the front of the new space
                    // (page tables change hands, no byte is copied).
                    const std::size_t Moved = std::min(Block.Ready, RoundUp(Used, Page));
                    if (Moved > 0 && mremap(Block.Data, Moved, Moved, MREMAP_MAYMOVE | MREMAP_FIXED,
                                            Grown.Data) == MAP_FAILED) {
                        Commit(Grown, 0, Moved);
                        std::memcpy(Grown.Data, Block.Data, Used);
                    }
                    Commit(Grown, Moved, Grown.Bytes);
                    Grown.Ready = Moved;
                } else {
                    Commit(Grown, 0, Grown.Bytes);
                    ReadyPodBlock(Grown, Used, Used);
                    if (Used > 0)
                        std::memcpy(Grown.Data, Block.Data, Used);
                }
            } catch (...) {
                FreePodBlock(Grown);
                throw;
            }
            ReleaseWhole(Block);
            Block = Grown;
            return;
        }
        // No address space to spare (or no more mappings allowed): a heap block grows on the
        // heap.
        if (Block.Mapped)
            throw std::bad_alloc();
    }
    if (Block.Mapped) { // shrinks onto the heap
        void* Data = std::malloc(Bytes);
        if (!Data)
            throw std::bad_alloc();
        std::memcpy(Data, Block.Data, std::min(Used, Bytes));
        FreePodBlock(Block);
        Block = TPodBlock{Data, Bytes, 0, Bytes, false};
        return;
    }
#else
    (void)Used; // realloc keeps what is there
#endif
    void* Data = std::realloc(Block.Data, Bytes);
    if (!Data)
        throw std::bad_alloc();
    Block = TPodBlock{Data, Bytes, 0, Bytes, false};
}
