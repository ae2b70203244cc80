// The array that holds the points of a series and the blocks of its index: one heap block of
// plain values, grown by realloc. Growing runs no constructor and fills nothing: the C library
// grows a large block by remapping its pages rather than copying them, and capacity not yet
// written costs no memory. A load that knows its count reserves it and grows once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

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
        : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)),
          FCapacity(std::exchange(Other.FCapacity, 0)) {}
    TPodArray& operator=(const TPodArray& Other) {
        if (this != &Other)
            assign(Other.begin(), Other.end());
        return *this;
    }
    TPodArray& operator=(TPodArray&& Other) noexcept {
        if (this != &Other) {
            std::free(FData);
            FData = std::exchange(Other.FData, nullptr);
            FSize = std::exchange(Other.FSize, 0);
            FCapacity = std::exchange(Other.FCapacity, 0);
        }
        return *this;
    }
    ~TPodArray() { std::free(FData); }

    // A copy as a vector, for code that keeps points apart from their series.
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    std::size_t capacity() const { return FCapacity; }
    T* data() { return FData; }
    const T* data() const { return FData; }
    T* begin() { return FData; }
    T* end() { return FData + FSize; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FSize; }
    T& operator[](std::size_t I) { return FData[I]; }
    const T& operator[](std::size_t I) const { return FData[I]; }
    T& front() { return FData[0]; }
    const T& front() const { return FData[0]; }
    T& back() { return FData[FSize - 1]; }
    const T& back() const { return FData[FSize - 1]; }

    void reserve(std::size_t N) {
        if (N > FCapacity)
            Reallocate(N);
    }
    void push_back(const T& Value) {
        if (FSize == FCapacity) {
            const T Copy = Value; // Value may lie in the array
            Grow(1);
            FData[FSize++] = Copy;
            return;
        }
        FData[FSize++] = Value;
    }
    // Makes room for N more at the end and returns where they go; the caller writes them.
    T* Extend(std::size_t N) {
        if (N > FCapacity - FSize)
            Grow(N);
        T* const At = FData + FSize;
        FSize += N;
        return At;
    }
    void pop_back() { --FSize; }
    // New elements are T{}.
    void resize(std::size_t N) {
        if (N > FSize) {
            T* const First = Extend(N - FSize);
            std::fill(First, end(), T{});
        } else
            FSize = N;
    }
    void insert(std::size_t At, const T& Value) {
        const T Copy = Value; // Value may lie in the array
        Extend(1);
        std::memmove(static_cast<void*>(FData + At + 1), FData + At, (FSize - 1 - At) * sizeof(T));
        FData[At] = Copy;
    }
    void erase(std::size_t At) {
        std::memmove(static_cast<void*>(FData + At), FData + At + 1, (FSize - At - 1) * sizeof(T));
        --FSize;
    }
    // Empties the array and keeps its memory, as a vector does.
    void clear() { FSize = 0; }
    template <class It> void assign(It First, It Last) {
        const auto N = std::size_t(std::distance(First, Last));
        FSize = 0;
        reserve(N);
        std::copy(First, Last, FData);
        FSize = N;
    }
    // Gives back the capacity past the end.
    void shrink_to_fit() {
        if (FCapacity == FSize)
            return;
        if (FSize == 0) {
            std::free(std::exchange(FData, nullptr));
            FCapacity = 0;
            return;
        }
        Reallocate(FSize);
    }

private:
    // Room for N more: twice the capacity at least, so that appends one by one cost a constant
    // time each.
    void Grow(std::size_t N) {
        if (N > SIZE_MAX / sizeof(T) - FSize)
            throw std::bad_alloc();
        Reallocate(std::max({FSize + N, FCapacity * 2, std::size_t(16)}));
    }
    void Reallocate(std::size_t N) {
        if (N > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void* const Data = std::realloc(FData, N * sizeof(T));
        if (!Data)
            throw std::bad_alloc(); // the array stays as it was
        FData = static_cast<T*>(Data);
        FCapacity = N;
    }

    T* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};
