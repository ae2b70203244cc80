/*
 * Implements two bounded ring queues, one of raw fixed-size records and one of tagged texts. Each
 * call holds its queue's lock throughout, so putting and getting threads never see a half-moved
 * item, and a full or empty queue returns false at once instead of waiting.
 */
#include "link/fifo.h"

#include <algorithm>
#include <cstring>

TFifo::TFifo(int32_t ItemSize, int32_t Capacity)
    : FData(new uint8_t[std::size_t(ItemSize) * std::size_t(Capacity)]()), FItemSize(ItemSize),
      FCapacity(Capacity), FFreeCount(Capacity) {}

bool TFifo::Put(const void* Src) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FFreeCount <= 0)
        return false;
    --FFreeCount;
    // Both indexes start at 0 and step before use, so the first record lands in slot 1 and is read
    // from there; with capacity 4 the slots go 1, 2, 3, 0.
    if (++FWriteIndex > FCapacity - 1)
        FWriteIndex = 0;
    std::memcpy(&FData[std::size_t(FWriteIndex) * FItemSize], Src, FItemSize);
    ++FCount;
    return true;
}

bool TFifo::Get(void* Dst) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FCount <= 0)
        return false;
    --FCount;
    if (++FReadIndex > FCapacity - 1)
        FReadIndex = 0;
    std::memcpy(Dst, &FData[std::size_t(FReadIndex) * FItemSize], FItemSize);
    ++FFreeCount;
    return true;
}

TTextFifo::TTextFifo(int32_t Capacity)
    : FSlots(std::size_t(std::max(Capacity, 0))), FTags(FSlots.size()) {}

bool TTextFifo::Put(std::string_view Text, uint32_t Tag) {
    std::lock_guard<std::mutex> Guard(FLock);
    // With capacity 0 this returns before the modulo below could divide by zero.
    if (FCount == FSlots.size())
        return false;
    const std::size_t Slot = (FReadIndex + FCount) % FSlots.size();
    FSlots[Slot].assign(Text.data(), Text.size());
    FTags[Slot] = Tag;
    ++FCount;
    return true;
}

bool TTextFifo::Get(std::string& Dst, uint32_t* Tag) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FCount == 0)
        return false;
    // The slot is left holding the caller's old text, which the next Put there overwrites.
    Dst.swap(FSlots[FReadIndex]);
    if (Tag)
        *Tag = FTags[FReadIndex];
    FReadIndex = (FReadIndex + 1) % FSlots.size();
    --FCount;
    return true;
}
