// Synthetic pictures drawn straight into the display surface, as the frame
// renderer would leave them, and what an outside reader must see of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "video/display.h"

namespace RecorderTest {

enum class Colours { Sixteen, Exactly256, Exactly257, Many };

// The 12-bit colour 0x0RGB of picture pixel (x, y), x < width.
inline uint16_t Colour12(Colours kind, int x, int y, int width) {
    const int i = y * width + x;
    switch (kind) {
        case Colours::Sixteen: return static_cast<uint16_t>(((x / 50 + y / 40) % 16) * 0x111 ^ 0x0A0);
        case Colours::Exactly256: return static_cast<uint16_t>((i % 256) * 13 % 4096);
        case Colours::Exactly257: return static_cast<uint16_t>((i % 257) * 13 % 4096);
        case Colours::Many: return static_cast<uint16_t>((x * 7 + y * 13) & 0xFFF);
    }
    return 0;
}

// RGB565 with the bits below the 12-bit colour set, which a capture drops.
inline uint16_t Rgb565(uint16_t c) {
    const unsigned r = (c >> 8) & 15, g = (c >> 4) & 15, b = c & 15;
    return static_cast<uint16_t>((r << 1 | 1) << 11 | (g << 2 | 2) << 5 | (b << 1 | 1));
}

// Output line k lies 2 k pitches down the locked surface; a 400-wide picture
// takes every second display pixel.
inline void DrawPicture(Colours kind, bool wide) {
    int32_t pitch = 0;
    uint8_t* surface = Display3D::LockForDrawing(&pitch);
    if (surface == nullptr) return;
    const int width = wide ? 800 : 400;
    for (int k = 0; k < 300; ++k) {
        uint8_t* row = surface + 2 * pitch * k;
        for (int x = 0; x < DisplayWidth; ++x) {
            const uint16_t p = Rgb565(Colour12(kind, wide ? x : x / 2, k, width));
            std::memcpy(row + 2 * x, &p, 2);
        }
    }
    Display3D::EndFrame();
}

// What a reader of the saved file sees: RGB rows from the top, each picture
// row `rowsEach` times; 8-bit files carry palette entries (+ 15).
inline std::vector<uint8_t> ExpectedRgb(Colours kind, bool wide, bool eightBit) {
    const int width = wide ? 800 : 400, rowsEach = wide ? 2 : 1;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 300; ++y)
        for (int i = 0; i < rowsEach; ++i)
            for (int x = 0; x < width; ++x) {
                const uint16_t c = Colour12(kind, x, y, width);
                for (int shift : {8, 4, 0})
                    rgb.push_back(static_cast<uint8_t>(((c >> shift) & 15) * 16 + (eightBit ? 15 : 0)));
            }
    return rgb;
}

}  // namespace RecorderTest
