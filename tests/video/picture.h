// The colour rules the video tests build their expected pictures from,
// written from the machine's description rather than from the renderer.
#pragma once

#include <cstdint>

namespace VideoTest {

// RGB565 of a 68000 colour word by the STE level rule: each 4-bit field's
// top bit is the lowest bit of its level.
inline uint16_t Rgb565(uint16_t w) {
    auto level = [w](int shift) {
        const unsigned x = (w >> shift) & 15;
        return ((x & 7) << 1) | (x >> 3);
    };
    return static_cast<uint16_t>(((level(8) << 1) << 11) | ((level(4) << 2) << 5) | (level(0) << 1));
}

// One output word: the colour in both pixels.
inline uint32_t Doubled(uint16_t w) { return Rgb565(w) * 0x10001u; }

// The test programs' sixteen colours, with distinct red levels.
inline uint16_t ColourWord(int i) { return static_cast<uint16_t>((i << 8) | ((15 - i) << 4) | ((i * 7) & 15)); }

// Colour index of pixel j (0 = leftmost) of a chunk's four plane words.
inline int LowIndex(const uint16_t planes[4], int j) {
    int v = 0;
    for (int p = 0; p < 4; ++p) v |= ((planes[p] >> (15 - j)) & 1) << p;
    return v;
}

}  // namespace VideoTest
