// A strict GIF decoder for the tests: one image, the global colour table, the
// usual LZW rules (codes widen after the code that fills 2^width, at most 12
// bits; a clear code restarts at 9). Anything a careful decoder would stumble
// over is an error: a code beyond the next free one, more or fewer pixels
// than the image holds, data after the end code, a missing end code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedGif {
    int width = 0, height = 0;
    std::vector<uint8_t> palette;  // 768 bytes
    std::vector<uint8_t> pixels;
    int clears = 0;                 // clear codes after the first
    std::vector<int> codesAtClear;  // data codes since the previous clear, per clear
    std::vector<int> widthAtClear;  // the width the clear code was read with
    std::vector<int> blockSizes;    // of the data sub-blocks
    std::string error;              // empty when the file decoded
};

inline DecodedGif DecodeGif(const uint8_t* data, size_t size) {
    DecodedGif g;
    size_t p = 0;
    auto fail = [&](const char* why) {
        g.error = why;
        return g;
    };
    auto u16 = [&](size_t at) { return data[at] | data[at + 1] << 8; };
    if (size < 13 || std::string(reinterpret_cast<const char*>(data), 6) != "GIF87a") return fail("signature");
    g.width = u16(6);
    g.height = u16(8);
    const uint8_t flags = data[10];
    p = 13;
    if ((flags & 0x80) == 0) return fail("no global table");
    const size_t tableBytes = 3u << ((flags & 7) + 1);
    if (size < p + tableBytes) return fail("short table");
    g.palette.assign(data + p, data + p + tableBytes);
    p += tableBytes;
    if (p + 11 > size || data[p] != ',') return fail("image separator");
    if (u16(p + 1) != 0 || u16(p + 3) != 0 || u16(p + 5) != g.width || u16(p + 7) != g.height)
        return fail("image descriptor");
    if (data[p + 9] != 0) return fail("local table or interlace");
    const int minimum = data[p + 10];
    if (minimum != 8) return fail("minimum code size");
    p += 11;

    std::vector<uint8_t> stream;
    for (;;) {
        if (p >= size) return fail("unterminated sub-blocks");
        const size_t n = data[p++];
        if (n == 0) break;
        if (p + n > size) return fail("short sub-block");
        g.blockSizes.push_back(int(n));
        stream.insert(stream.end(), data + p, data + p + n);
        p += n;
    }
    if (p != size - 1 || data[p] != ';') return fail("trailer");

    const size_t expected = size_t(g.width) * size_t(g.height);
    // The table as {prefix code, last byte, length}; codes 0-255 are bytes.
    std::vector<int> prefix(4096, -1), length(4096, 1);
    std::vector<uint8_t> suffix(4096), first(4096);
    for (int i = 0; i < 256; ++i) suffix[i] = first[i] = uint8_t(i);
    int next = 258;
    int width = 9;
    size_t bit = 0;
    int previous = -1;
    int codesSinceClear = 0;
    bool started = false;
    g.pixels.reserve(expected);
    for (;;) {
        if (bit + width > stream.size() * 8) return fail("no end code");
        // A code spans at most three bytes.
        uint32_t window = 0;
        for (size_t i = 0; i < 3 && bit / 8 + i < stream.size(); ++i)
            window |= uint32_t{stream[bit / 8 + i]} << (8 * i);
        const int code = int((window >> (bit % 8)) & ((1u << width) - 1));
        bit += width;
        if (code == 256) {
            if (started) {
                ++g.clears;
                g.codesAtClear.push_back(codesSinceClear);
                g.widthAtClear.push_back(width);
            }
            started = true;
            next = 258;
            width = 9;
            previous = -1;
            codesSinceClear = 0;
            continue;
        }
        if (!started) return fail("no clear code first");
        if (code == 257) break;
        if (code > next || (code == next && previous < 0)) return fail("code out of range");
        // The entry this code adds: the previous string and the first byte
        // of this one (of the previous one itself when the code is new).
        if (previous >= 0 && next < 4096) {
            prefix[next] = previous;
            first[next] = first[previous];
            suffix[next] = code == next ? first[previous] : first[code];
            length[next] = length[previous] + 1;
        }
        const size_t at = g.pixels.size();
        if (at + size_t(length[code]) > expected) return fail("too many pixels");
        g.pixels.resize(at + length[code]);
        for (int c = code, i = length[code] - 1; i >= 0; c = prefix[c], --i) g.pixels[at + i] = suffix[c];
        ++codesSinceClear;
        if (previous >= 0 && next < 4096) ++next;
        previous = code;
        if (next == (1 << width) && width < 12) ++width;
    }
    // What follows the end code in its byte must be padding.
    if ((bit + 7) / 8 != stream.size()) return fail("data after the end code");
    if (g.pixels.size() != expected) return fail("too few pixels");
    return g;
}

inline DecodedGif DecodeGif(const std::string& bytes) {
    return DecodeGif(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
