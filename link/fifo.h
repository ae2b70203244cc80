// Bounded first-in, first-out queue of fixed-size records under one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class TFifo {
public:
    TFifo(int32_t ItemSize, int32_t Capacity);
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    // Copies ItemSize bytes in; false (and no change) when full.
    bool Put(const void* Src);
    // Copies the oldest record out; false (Dst untouched) when empty.
    bool Get(void* Dst);

    int32_t ItemSize() const { return FItemSize; }
    int32_t Capacity() const { return FCapacity; }

private:
    std::unique_ptr<uint8_t[]> Data;
    int32_t FItemSize;
    int32_t FCapacity;
    int32_t WriteIndex = 0;
    int32_t ReadIndex = 0;
    int32_t Count = 0;
    int32_t FreeCount;
    std::mutex Lock;
};
