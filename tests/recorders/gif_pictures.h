// Pictures that drive the GIF encoder to its limits: three that fill the
// string store exactly when the code width is about to grow (the clear code
// then follows the 255th, 767th or 1791st code after the previous clear),
// plain noise of short strings, and a single colour, whose codes never run
// out. (The store's 15379 bytes always fill before 3336 strings are kept: a
// string takes at least 5 bytes.)
#pragma once

#include <cstdint>
#include <vector>

namespace RecorderTest {

struct GifPicture {
    const char* name;
    int width, height;
    std::vector<uint8_t> pixels;
    int codesAtFirstClear;  // -1: no clear
    int widthAtFirstClear;
};

// Runs of the colours 0, 1, ... in turn: `first` runs of `firstLength`
// pixels, then runs whose lengths fall from `top` to 1 and start again.
inline std::vector<uint8_t> FallingRuns(size_t size, int colours, std::vector<int> first, int top) {
    std::vector<uint8_t> px;
    int c = 0;
    auto run = [&](int n) {
        px.insert(px.end(), n, static_cast<uint8_t>(c));
        c = (c + 1) % colours;
    };
    for (int n : first) run(n);
    for (int m = top; px.size() < size; m = m > 1 ? m - 1 : top)
        for (int i = 0; i < colours; ++i) run(m);
    px.resize(size);
    return px;
}

// Each pixel repeats the previous one with 73 % chance, else takes one of
// 11 colours.
inline std::vector<uint8_t> Speckles(size_t size) {
    std::vector<uint8_t> px(size);
    uint32_t x = 1;
    uint8_t current = 0;
    for (uint8_t& p : px) {
        x = x * 1103515245u + 12345u;
        const uint32_t v = (x >> 16) & 0x7FFF;
        if (v % 100 >= 73) current = static_cast<uint8_t>((v / 100) % 11);
        p = current;
    }
    return px;
}

inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> px(size);
    for (uint8_t& p : px) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<uint8_t>(seed >> 24);
    }
    return px;
}

inline std::vector<GifPicture> GifPictures() {
    return {
        {"store full at 9 bits", 400, 80, FallingRuns(32000, 2, {4751, 4721}, 96), 255, 10},
        {"store full at 10 bits", 400, 300, FallingRuns(120000, 2, {49, 49}, 27), 767, 11},
        {"store full at 11 bits", 400, 80, Speckles(32000), 1791, 12},
        {"noise", 400, 300, Noise(120000, 7), 3065, 12},
        {"one colour", 400, 300, std::vector<uint8_t>(120000, 5), -1, 0},
    };
}

}  // namespace RecorderTest
