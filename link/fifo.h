// Bounded first-in, first-out queues under one lock: of fixed-size records, and of texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
    std::unique_ptr<uint8_t[]> FData;
    int32_t FItemSize;
    int32_t FCapacity;
    int32_t FWriteIndex = 0;
    int32_t FReadIndex = 0;
    int32_t FCount = 0;
    int32_t FFreeCount;
    std::mutex FLock;
};

// The same for texts of any length, each with a tag of the sender's. Each slot keeps its storage,
// and a text taken out trades storage with the slot, so once the slots have grown to the texts'
// size nothing is allocated.
class TTextFifo {
public:
    explicit TTextFifo(int32_t Capacity);
    TTextFifo(const TTextFifo&) = delete;
    TTextFifo& operator=(const TTextFifo&) = delete;

    // Copies Text in; false (and no change) when full.
    bool Put(std::string_view Text, uint32_t Tag = 0);
    // Moves the oldest text into Dst, its tag into Tag; false (both untouched) when empty.
    bool Get(std::string& Dst, uint32_t* Tag = nullptr);

    int32_t Capacity() const { return int32_t(FSlots.size()); }

private:
    std::vector<std::string> FSlots;
    std::vector<uint32_t> FTags;
    std::size_t FReadIndex = 0; // oldest text
    std::size_t FCount = 0;
    std::mutex FLock;
};
