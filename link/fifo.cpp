#include "link/fifo.h"

#include <algorithm>
#include <cstring>

TFifo::TFifo(int32_t ItemSize, int32_t Capacity)
    : Data(new uint8_t[std::size_t(ItemSize) * std::size_t(Capacity)]()), FItemSize(ItemSize),
      FCapacity(Capacity), FreeCount(Capacity) {}

bool TFifo::Put(const void* Src) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (FreeCount <= 0)
        return false;
    --FreeCount;
    if (++WriteIndex > FCapacity - 1)
        WriteIndex = 0;
    std::memcpy(&Data[std::size_t(WriteIndex) * FItemSize], Src, FItemSize);
    ++Count;
    return true;
}

bool TFifo::Get(void* Dst) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (Count <= 0)
        return false;
    --Count;
    if (++ReadIndex > FCapacity - 1)
        ReadIndex = 0;
    std::memcpy(Dst, &Data[std::size_t(ReadIndex) * FItemSize], FItemSize);
    ++FreeCount;
    return true;
}

TTextFifo::TTextFifo(int32_t Capacity) : Slots(std::size_t(std::max(Capacity, 0))) {}

bool TTextFifo::Put(std::string_view Text) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (Count == Slots.size())
        return false;
    Slots[(ReadIndex + Count) % Slots.size()].assign(Text.data(), Text.size());
    ++Count;
    return true;
}

bool TTextFifo::Get(std::string& Dst) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (Count == 0)
        return false;
    Dst.swap(Slots[ReadIndex]);
    ReadIndex = (ReadIndex + 1) % Slots.size();
    --Count;
    return true;
}
