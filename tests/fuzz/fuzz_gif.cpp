// GIF writer: any picture goes through the encoder and comes back from a
// strict decoder as the same pixels and colour table. The input is
// {width low, width high bit, mode, data}: with mode bit 0 the data are
// {colour, run} pairs, each run (1 + run byte) x (1 + mode bits 1-5) pixels
// long, so small inputs make the long runs that fill the string store; mode
// bit 6 asks for a colour table, bit 7 for up to 16000 pixels (else 2048);
// otherwise the data are the pixels. The last partial row is dropped, and
// rows past the 65535 a GIF can hold.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recorders/gif_encoder.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/recorders/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int width = 1 + (data[0] | (data[1] & 1) << 8);
    const int mode = data[2];
    // Big pictures (mode bit 7) reach the forced clears at every code width;
    // the small ones keep the run fast.
    const size_t kMaxPixels = (mode & 0x80) ? 16000 : 2048;
    std::vector<uint8_t> pixels;
    if (mode & 1) {
        const size_t scale = 1 + ((mode >> 1) & 31);
        for (size_t i = 3; i + 1 < size && pixels.size() < kMaxPixels; i += 2)
            pixels.insert(pixels.end(), std::min(kMaxPixels - pixels.size(), (1 + size_t{data[i + 1]}) * scale),
                          data[i]);
    } else {
        pixels.assign(data + 3, data + std::min(size, kMaxPixels + 3));
    }
    // A GIF's height is 16 bits.
    const int height = static_cast<int>(std::min<size_t>(pixels.size() / width, 65535));
    pixels.resize(size_t(width) * height);

    uint8_t table[768];
    for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>(i * 5 + mode);
    char* buffer = nullptr;
    size_t bytes = 0;
    std::FILE* file = open_memstream(&buffer, &bytes);
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(GifEncoder::WriteFile(file, width, height, pixels.data(), (mode & 0x40) ? table : nullptr) == 1);
    const DecodedGif g = DecodeGif(reinterpret_cast<const uint8_t*>(buffer), bytes);
    if (!g.error.empty()) std::fprintf(stderr, "decoder: %s\n", g.error.c_str());
    FUZZ_CHECK(g.error.empty());
    FUZZ_CHECK(g.width == width && g.height == height);
    FUZZ_CHECK(g.pixels == pixels);
    for (int i = 0; i < 768; ++i) FUZZ_CHECK(g.palette[i] == ((mode & 0x40) ? table[i] : i / 3));
    std::free(buffer);
    return 0;
}
