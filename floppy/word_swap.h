// Emulated memory keeps every 16-bit word with its two bytes exchanged; disk
// images are in ST byte order. This converts a buffer between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Exchanges the bytes of each pair; count is even.
inline void SwapBytePairs(uint8_t* bytes, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        w = (w & 0x00FF00FF00FF00FFull) << 8 | (w >> 8 & 0x00FF00FF00FF00FFull);
        std::memcpy(bytes + i, &w, 8);
    }
    for (; i + 1 < count; i += 2) {
        uint8_t b = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = b;
    }
}
