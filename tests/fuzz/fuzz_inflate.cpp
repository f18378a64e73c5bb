// DEFLATE decoder against zlib. With the first byte even, the rest of the
// input is a raw DEFLATE stream: whatever zlib decodes completely ours must
// decode to the same bytes. With it odd, the rest is compressed by zlib (level
// and strategy from the second byte) and must decode back to itself. Every
// stream is decoded whole and again split into pieces chosen by the input
// (one byte at a time for a quarter of the inputs), and both must agree.
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "floppy/inflater.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Decoded {
    std::vector<uint8_t> bytes;
    int feedFailed = 0;
    int finish = 1;
};

int Collect(void* user, const uint8_t* bytes, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), bytes, bytes + count);
    return 0;
}

Decoded Decode(const std::vector<uint8_t>& stream, uint32_t splitSeed) {
    Decoded d;
    Inflater* inflater = Inflater::Create(&d.bytes, Collect, std::malloc, std::free);
    FUZZ_CHECK(inflater);
    size_t at = 0;
    uint32_t seed = splitSeed;
    while (at < stream.size() && !d.feedFailed) {
        size_t piece = stream.size() - at;
        if (splitSeed == 1) {
            piece = 1;
        } else if (splitSeed > 1) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min<size_t>(piece, 1 + (seed >> 16) % 97);
        }
        d.feedFailed = Inflater::Feed(inflater, stream.data() + at, piece);
        at += piece;
    }
    d.finish = Inflater::Finish(inflater);
    return d;
}

bool ZlibInflate(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    uint8_t chunk[16384];
    int r;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
    } while (r == Z_OK && out.size() <= 0x40000);
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

std::vector<uint8_t> ZlibDeflate(const uint8_t* data, size_t size, int level, int strategy) {
    z_stream z{};
    FUZZ_CHECK(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) == Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, size) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t splitSeed = data[1] % 4 == 0 ? 1 : 2 + data[1];
    std::vector<uint8_t> stream;
    std::vector<uint8_t> expected;
    bool expectSuccess;
    if ((data[0] & 1) == 0) {
        stream.assign(data + 1, data + size);
        expectSuccess = ZlibInflate(stream, expected);
        // Streams that blow up to much more than their size say little more.
        if (expected.size() > 0x40000) return 0;
    } else {
        static const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
        stream = ZlibDeflate(data + 2, size - 2, data[1] % 10, kStrategies[(data[1] / 10) % 5]);
        expected.assign(data + 2, data + size);
        expectSuccess = true;
    }
    Decoded whole = Decode(stream, 0);
    Decoded pieces = Decode(stream, splitSeed);
    FUZZ_CHECK(whole.bytes == pieces.bytes);
    FUZZ_CHECK(whole.feedFailed == pieces.feedFailed);
    FUZZ_CHECK(whole.finish == pieces.finish);
    if (expectSuccess) {
        FUZZ_CHECK(whole.feedFailed == 0 && whole.finish == 0);
        FUZZ_CHECK(whole.bytes == expected);
    }
    return 0;
}
