// DEFLATE decoder and CRC-32 against zlib, and the decoder's edge cases.
#include "floppy/inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>

#include "floppy/crc32.h"
#include "tests/floppy/disk_fixtures.h"

namespace {

// Where the decoder's output lands during a test. The number of stored pieces doubles as the count
// of accepted calls, so abortAfter is compared with pieces.size(): with 1, the first call is
// stored and the second is refused.
struct Sink {
    Bytes bytes;
    std::vector<size_t> pieces;
    int abortAfter = -1;  // abort on this call (0-based), -1 never
};

// Output callback given to the decoder: 0 lets it go on, 1 aborts. A refused call stores nothing,
// so pieces.size() stays at abortAfter and a further call would be refused as well.
int Collect(void* user, const uint8_t* bytes, size_t count) {
    Sink* sink = static_cast<Sink*>(user);
    if (sink->abortAfter >= 0 && int(sink->pieces.size()) == sink->abortAfter) return 1;
    sink->bytes.insert(sink->bytes.end(), bytes, bytes + count);
    sink->pieces.push_back(count);
    return 0;
}

// The defaults suit how Inflate fills them: feed gathers return codes by OR and so starts at 0,
// while finish starts as a failure until Finish has answered.
struct Result {
    Bytes bytes;
    int feed = 0;
    int finish = 1;
};

// Feeds the stream in pieces of `piece` bytes (0: whole).
Result Inflate(const Bytes& stream, size_t piece, Sink* sink = nullptr) {
    Sink local;
    if (!sink) sink = &local;
    Inflater* inflater = Inflater::Create(sink, Collect, std::malloc, std::free);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_NE(inflater, nullptr);
    Result r;
    // An empty stream never enters the loop, so Feed is not called and feed stays 0; only Finish
    // can then report the missing data.
    size_t step = piece ? piece : std::max<size_t>(stream.size(), 1);
    for (size_t at = 0; at < stream.size(); at += step)
        r.feed |= Inflater::Feed(inflater, stream.data() + at, std::min(step, stream.size() - at));
    r.finish = Inflater::Finish(inflater);
    r.bytes = sink->bytes;
    return r;
}

// The generator's seed is fixed, so each kind gives the same bytes on every run. An unknown kind
// gives no bytes.
Bytes SampleData(const std::string& kind) {
    std::mt19937 rng(1234);
    Bytes out;
    if (kind == "text")
        for (int i = 0; i < 3000; ++i) {
            std::string line = "sector " + std::to_string(i * 7 % 1000) + " of track " + std::to_string(i % 80) + "\n";
            out.insert(out.end(), line.begin(), line.end());
        }
    // 70000 bytes is more than one stored block can hold (65535), so level 0 has to split them,
    // and they also run past two 32768-byte windows.
    if (kind == "random")
        for (int i = 0; i < 70000; ++i) out.push_back(uint8_t(rng()));
    if (kind == "disk") out = RawImage(2, 10, 9);
    if (kind == "zeros") out.assign(200000, 0);
    return out;
}

}  // namespace

TEST(Crc32, MatchesTheStandardCheckValueAndZlib) {
    const char* check = "123456789";
    // Crc32Update works on the bare register: the caller supplies the starting ones and does the
    // final inversion. zlib's crc32, used below, does both itself and starts from 0.
    EXPECT_EQ(Crc32Update(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(check), 9) ^ 0xFFFFFFFF, 0xCBF43926u);
    Bytes data = SampleData("random");
    EXPECT_EQ(Crc32Update(0xFFFFFFFF, data.data(), data.size()) ^ 0xFFFFFFFF,
              uint32_t(crc32(0, data.data(), uInt(data.size()))));
}

// Every level and strategy of zlib, fed whole, byte by byte and in odd pieces.
TEST(Inflater, DecodesWhatZlibEncodes) {
    for (const std::string kind : {"text", "random", "disk", "zeros"}) {
        const Bytes data = SampleData(kind);
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
                // The other strategies run at level 6 only, which gives 10 + 3 = 13 streams for
                // each kind of data.
                if (strategy != Z_DEFAULT_STRATEGY && level != 6) continue;
                const Bytes stream = RawDeflate(data, level, strategy);
                for (size_t piece : {size_t(0), size_t(1), size_t(8191)}) {
                    if (piece == 1 && kind != "text" && level % 3 != 0) continue;  // keep byte-by-byte runs short
                    Result r = Inflate(stream, piece);
                    SCOPED_TRACE(kind + " level " + std::to_string(level) + " strategy " + std::to_string(strategy) +
                                 " piece " + std::to_string(piece));
                    EXPECT_EQ(r.feed, 0);
                    EXPECT_EQ(r.finish, 0);
                    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole
                    // buffers.
                    EXPECT_TRUE(r.bytes == data);
                }
            }
        }
    }
}

TEST(Inflater, EdgeCasesOfTheStream) {
    struct Case {
        const char* name;
        Bytes stream;
        int feed;
        int finish;
        // 0 means the size is not checked, as a broken stream may give some output before it
        // fails.
        size_t outputBytes;
    };
    Bytes text = SampleData("text");
    Bytes stream = RawDeflate(text, 9);
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Bytes cut(stream.begin(), stream.begin() + long(stream.size() / 2));
    // In the hand-made streams the first byte holds the final bit and then two type bits: 0x01 is
    // a final stored block, 0x07 a final block of type 3. A stored block goes on with its length
    // and the complement, low byte first: 0 pairs with 0xFFFF, while 5 would need 0xFFFA and gets
    // 0. A cut stream has nothing wrong in it, so Feed accepts it and only Finish fails.
    const Case cases[] = {
        {"empty final stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, 0, 0},
        {"bytes after the final block are ignored", trailing, 0, 0, text.size()},
        {"a stream cut in the middle", cut, 0, 1, 0},
        {"block type 3", {0x07, 0x00}, 1, 1, 0},
        {"stored length and its complement disagree", {0x01, 0x05, 0x00, 0x00, 0x00}, 1, 1, 0},
        {"no input at all", {}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t piece : {size_t(0), size_t(1)}) {
            Result r = Inflate(c.stream, piece);
            EXPECT_EQ(r.feed, c.feed);
            EXPECT_EQ(r.finish, c.finish);
            if (c.outputBytes) {
                EXPECT_EQ(r.bytes.size(), c.outputBytes);
            }
        }
    }
}

TEST(Inflater, DistanceBeforeTheFirstByteCopiesTheZeroWindow) {
    // Encoded against a dictionary of zeros, the stream reaches back before its
    // first byte; the decoder's window starts as zeros, so the data comes back.
    Bytes data = SampleData("text");
    data.resize(5000);
    z_stream z{};
    // Negative window bits ask for raw DEFLATE with a 32768-byte window and no zlib header, so
    // nothing in the stream tells the decoder about the dictionary.
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes dictionary(32768, 0);
    // The text has no zero bytes of its own; without this run nothing in it could match the
    // dictionary.
    std::fill(data.begin() + 100, data.begin() + 400, 0);
    // Has to come after deflateInit2 and before the first deflate call, so that the first bytes
    // can already refer back to it.
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())), Z_OK);
    Bytes stream(deflateBound(&z, data.size()) + 64);
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // avail_out now holds the unused room, so this trims the buffer to the bytes written.
    stream.resize(stream.size() - z.avail_out);
    deflateEnd(&z);
    Result r = Inflate(stream, 0);
    EXPECT_EQ(r.feed, 0);
    EXPECT_EQ(r.finish, 0);
    EXPECT_TRUE(r.bytes == data);
}

namespace {

// Reads the header of the stream's first block, when it is a dynamic one, up
// to the end of its list of code lengths; gives the last code-length symbol
// and whether the list came out at exactly the literal and distance counts.
struct CodeLengthList {
    int lastSymbol = -1;
    bool endsAtTheTotal = false;
};

CodeLengthList FirstBlockCodeLengths(const Bytes& stream) {
    size_t bit = 0;
    // Takes n bits, lowest bit of each byte first, the first one read becoming the lowest of the
    // result. From 0x05, take(1) gives 1 and take(2) gives 2: a final dynamic block. Bits past the
    // end read as 0.
    auto take = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            if (bit / 8 < stream.size()) v |= uint32_t((stream[bit / 8] >> (bit % 8)) & 1) << i;
        return v;
    };
    CodeLengthList list;
    take(1);
    if (take(2) != 2) return list;
    // The two reads may be evaluated in either order, but both take five bits and only their sum
    // counts, so the total is the same. It lies between 258 and 320.
    const uint32_t total = take(5) + 257 + take(5) + 1;
    const uint32_t lengthCodeCount = take(4) + 4;
    // DEFLATE's fixed order for sending these lengths. Symbols beyond lengthCodeCount keep length
    // 0, meaning they have no code.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int lengths[19] = {};
    for (uint32_t i = 0; i < lengthCodeCount; ++i) lengths[order[i]] = int(take(3));
    // Canonical codes, decoded one bit at a time (most significant first).
    int count[8] = {}, firstCode[8] = {}, firstIndex[8] = {};
    // Symbols by code length, then by value, which is the order in which canonical codes are
    // handed out.
    std::vector<int> sorted;
    for (int len = 1; len < 8; ++len)
        for (int sym = 0; sym < 19; ++sym)
            if (lengths[sym] == len) {
                ++count[len];
                sorted.push_back(sym);
            }
    for (int len = 1, code = 0, index = 0; len < 8; ++len) {
        // The first code of a length follows the last code of the length before, with one bit
        // added. With three codes of length 2 and two of length 3, length 2 starts at 0 and length
        // 3 at (0 + 3) << 1 = 6, index 3.
        code = (code + (len > 1 ? count[len - 1] : 0)) << (len > 1 ? 1 : 0);
        firstCode[len] = code;
        firstIndex[len] = index;
        index += count[len];
    }
    uint32_t filled = 0;
    while (filled < total && bit / 8 < stream.size()) {
        int code = 0, symbol = -1;
        for (int len = 1; len < 8 && symbol < 0; ++len) {
            code = (code << 1) | int(take(1));
            // In that example the bits 1, 1, 1 give 1 and 3, both outside their lengths' ranges,
            // then 7: 7 - 6 = 1 is below 2, so the symbol is sorted[3 + 1].
            if (code - firstCode[len] < count[len]) symbol = sorted[size_t(firstIndex[len] + code - firstCode[len])];
        }
        // Bits that match no code end the reading with endsAtTheTotal still false, even if
        // lastSymbol was set earlier.
        if (symbol < 0) return list;
        list.lastSymbol = symbol;
        if (symbol < 16) filled += 1;
        // The symbols from 16 up stand for several lengths and carry the repeat count in extra
        // bits: 3 to 6, 3 to 10 and 11 to 138.
        if (symbol == 16) filled += take(2) + 3;
        if (symbol == 17) filled += take(3) + 3;
        if (symbol == 18) filled += take(7) + 11;
    }
    // A repeat may overshoot: at 250 of 258, symbol 18 adds at least 11 and reaches 261, which is
    // not an exact end.
    list.endsAtTheTotal = filled == total;
    return list;
}

// Lines of words from a small vocabulary, different for every seed.
Bytes VariedText(unsigned seed) {
    static const char* words[] = {"track", "sector", "side", "drive", "Boot", "DISK", "index", "pulse",
                                  "head",  "step",   "seek", "MOTOR", "data", "crc",  "gap",   "sync"};
    std::mt19937 rng(seed);
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += words[rng() % 16];
        text += (rng() % 9 == 0) ? "\n" : " ";
        if (rng() % 5 == 0) text += std::to_string(rng() % 1000);
    }
    return Bytes(text.begin(), text.end());
}

}  // namespace

// A list of code lengths whose last entry is a repeat (16, 17 or 18) that
// ends exactly at the total count is valid; zlib writes such first blocks
// now and then, so search seeds of varied text for a few.
TEST(Inflater, CodeLengthRepeatEndingAtTheTotalCount) {
    int streams = 0;
    for (unsigned seed = 0; seed < 3000 && streams < 6; ++seed) {
        const Bytes data = VariedText(seed);
        const Bytes stream = RawDeflate(data, 6);
        const CodeLengthList list = FirstBlockCodeLengths(stream);
        // Both conditions are needed: a block that is not dynamic leaves lastSymbol at -1, and a
        // list that stopped early or overshot may still have ended on a repeat.
        if (list.lastSymbol < 16 || !list.endsAtTheTotal) continue;
        ++streams;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", last symbol " + std::to_string(list.lastSymbol));
        // zlib itself takes the stream back to the data.
        Bytes back(data.size());
        uLongf size = uLongf(back.size());
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = uInt(stream.size());
        z.next_out = back.data();
        z.avail_out = uInt(size);
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        inflateEnd(&z);
        ASSERT_TRUE(back == data);
        for (size_t piece : {size_t(0), size_t(1)}) {
            Result r = Inflate(stream, piece);
            EXPECT_EQ(r.feed, 0);
            EXPECT_EQ(r.finish, 0);
            EXPECT_TRUE(r.bytes == data);
        }
    }
    // Without this the test would pass having checked nothing, if no seed produced such a block.
    EXPECT_GE(streams, 1) << "no seed gave a first block whose code lengths end with a repeat";
}

TEST(Inflater, OutputPiecesEndAtEachWindowBoundary) {
    const Bytes data = SampleData("zeros");
    Sink sink;
    Result r = Inflate(RawDeflate(data, 6), 0, &sink);
    ASSERT_EQ(r.finish, 0);
    ASSERT_TRUE(r.bytes == data);
    size_t total = 0;
    // The last piece is left out as it may be short: 200000 bytes are six windows and 3392 bytes.
    // The running total is tested, not each piece's own size.
    for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) {
        total += sink.pieces[i];
        EXPECT_EQ(total % 32768, 0u) << "piece " << i;
    }
}

TEST(Inflater, AnAbortingCallbackFailsEveryLaterFeed) {
    const Bytes data = SampleData("zeros");
    const Bytes stream = RawDeflate(data, 6);
    Sink sink;
    // The first window is accepted and the second refused. Zeros pack so tightly that half of the
    // stream already unpacks to more than two windows, so the first Feed meets the abort.
    sink.abortAfter = 1;
    Inflater* inflater = Inflater::Create(&sink, Collect, std::malloc, std::free);
    ASSERT_NE(inflater, nullptr);
    EXPECT_EQ(Inflater::Feed(inflater, stream.data(), stream.size() / 2), 1);
    EXPECT_EQ(Inflater::Feed(inflater, stream.data() + stream.size() / 2, stream.size() - stream.size() / 2), 1);
    EXPECT_EQ(Inflater::Finish(inflater), 1);
    // Just the first window: the refused piece was not stored, and the second Feed added nothing.
    EXPECT_EQ(sink.bytes.size(), 32768u);
}

namespace {
// Allocations LimitedAlloc still grants; a test sets it before Create. At 1, the first call gets
// memory and later ones get null.
int g_allocationsLeft = 0;
void* LimitedAlloc(size_t size) { return g_allocationsLeft-- > 0 ? std::malloc(size) : nullptr; }
}  // namespace

TEST(Inflater, MissingCallbacksAndMemory) {
    Sink sink;
    EXPECT_EQ(Inflater::Create(&sink, nullptr, std::malloc, std::free), nullptr);
    EXPECT_EQ(Inflater::Create(&sink, Collect, nullptr, std::free), nullptr);
    EXPECT_EQ(Inflater::Create(&sink, Collect, std::malloc, nullptr), nullptr);
    g_allocationsLeft = 0;
    EXPECT_EQ(Inflater::Create(&sink, Collect, LimitedAlloc, std::free), nullptr);
    EXPECT_EQ(Inflater::Feed(nullptr, nullptr, 0), 1);
    EXPECT_EQ(Inflater::Finish(nullptr), 1);
    // The context itself, then no memory for the block's tables.
    g_allocationsLeft = 1;
    Inflater* inflater = Inflater::Create(&sink, Collect, LimitedAlloc, std::free);
    ASSERT_NE(inflater, nullptr);
    const Bytes stream = RawDeflate(SampleData("text"), 6);
    // Create used up the one allocation, so the shortage shows here, and Finish has to report the
    // failure too.
    EXPECT_EQ(Inflater::Feed(inflater, stream.data(), stream.size()), 1);
    EXPECT_EQ(Inflater::Finish(inflater), 1);
}
