// Snapshot stream primitives: their byte layout, round trips, and clean
// failure on every kind of damaged or truncated input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "snapshot/snapshot_stream.h"
#include "tests/snapshot/scratch_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

class StreamTest : public ::testing::Test {
protected:
    // Runs write on a newly opened file and returns the bytes it produced, after checking that the
    // stream neither failed nor refused to close. The file stays in place, so tests that ignore
    // the result open file_.Path() again to read it back.
    template <typename F>
    Bytes Written(F write) {
        SnapshotStream s;
        EXPECT_TRUE(s.Open(file_.Path(), true));
        write(s);
        EXPECT_FALSE(s.Failed());
        EXPECT_TRUE(s.Close());
        return file_.Read();
    }
    // Opens a stream on exactly these bytes.
    void OpenOn(SnapshotStream& s, const Bytes& b) const {
        file_.Write(b);
        // A fatal assertion can only be used in a function returning void, so the stream comes in
        // from the caller.
        ASSERT_TRUE(s.Open(file_.Path(), false));
    }

    ScratchFile file_{"s.bin"};
};

// The first 64 bytes are noise, the next 64 all 1, the next 64 all 2, then noise again, so about a
// third of a long block cannot be packed. A fixed seed gives the same bytes in each run. Blocks of
// up to 64 bytes are noise alone.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    std::mt19937 rng(seed);
    // Runs of repeated bytes and noise, so the compressor has work of both kinds.
    for (size_t i = 0; i < n; ++i)
        b[i] = (i / 64) % 3 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i / 64);
    return b;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(StreamTest, ByteLayouts) {
    // A string's count includes its terminator: "ab" is stored with 3 and the empty string with 1.
    struct {
        const char* what;
        std::function<void(SnapshotStream&)> write;
        Bytes expected;
    } cases[] = {
        {"u32", [](SnapshotStream& s) { SnapshotStream::WriteU32(s, 0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
        {"string ab", [](SnapshotStream& s) { SnapshotStream::WriteString(s, "ab"); }, {3, 0, 0, 0, 'a', 'b', 0}},
        {"empty string", [](SnapshotStream& s) { SnapshotStream::WriteString(s, ""); }, {1, 0, 0, 0, 0}},
        {"raw bytes", [](SnapshotStream& s) { SnapshotStream::WriteBytes(s, "\x01\x02\x03", 3); }, {1, 2, 3}},
    };
    for (auto& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.what;

    // A compressed block: raw size, packed size, then the packed bytes.
    const Bytes raw = Pattern(5000, 1);
    uint32_t packed = 0;
    Bytes file = Written([&](SnapshotStream& s) { packed = SnapshotStream::WriteCompressed(s, raw.data(), 5000); });
    // The returned size covers the packed bytes only; the two size words before them add 8.
    ASSERT_EQ(file.size(), 8u + packed);
    EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24, 5000);
    EXPECT_EQ(static_cast<uint32_t>(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24), packed);
    EXPECT_LT(packed, 5000u);
}

TEST_F(StreamTest, RoundTrip) {
    // The empty block has no data to point at, so data() may be null with a size of 0; the largest
    // is 2 MiB.
    const std::vector<Bytes> blocks = {{}, Pattern(10, 2), Pattern(256, 3), Pattern(240000, 4), Pattern(0x200000, 5)};
    // Random bytes leave the compressor nothing to gain, so this covers a block that does not
    // shrink.
    Bytes noise(65536);
    std::mt19937 rng(9);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());

    Written([&](SnapshotStream& s) {
        SnapshotStream::WriteU32(s, 0xDEADBEEF);
        SnapshotStream::WriteString(s, "Ostra");
        SnapshotStream::WriteBytes(s, "xyz", 3);
        for (const Bytes& b : blocks) SnapshotStream::WriteCompressed(s, b.data(), static_cast<uint32_t>(b.size()));
        SnapshotStream::WriteCompressed(s, noise.data(), static_cast<uint32_t>(noise.size()));
        SnapshotStream::WriteString(s, "");
        SnapshotStream::WriteU32(s, 7);
    });

    SnapshotStream s;
    ASSERT_TRUE(s.Open(file_.Path(), false));
    EXPECT_EQ(SnapshotStream::ReadU32(s), 0xDEADBEEFu);
    char text[16];
    EXPECT_TRUE(SnapshotStream::ReadString(s, text, sizeof text));
    EXPECT_STREQ(text, "Ostra");
    char xyz[3];
    EXPECT_EQ(SnapshotStream::ReadBytes(s, xyz, 3), 3u);
    EXPECT_EQ(std::memcmp(xyz, "xyz", 3), 0);
    for (const Bytes& b : blocks) {
        // One byte more than the block takes, to catch a write past the size passed in. It also
        // keeps the buffer from being empty for the empty block.
        Bytes back(b.size() + 1, 0xEE);
        // A value none of the blocks has as its size, so the check fails if ReadCompressed leaves
        // it alone, for the empty block too.
        uint32_t raw = 1234;
        EXPECT_TRUE(SnapshotStream::ReadCompressed(s, back.data(), static_cast<uint32_t>(b.size()), &raw));
        EXPECT_EQ(raw, b.size());
        EXPECT_TRUE(std::equal(b.begin(), b.end(), back.begin())) << b.size();
        EXPECT_EQ(back.back(), 0xEE);
    }
    Bytes back(noise.size());
    EXPECT_TRUE(SnapshotStream::ReadCompressed(s, back.data(), static_cast<uint32_t>(back.size()), nullptr));
    EXPECT_EQ(back, noise);
    EXPECT_TRUE(SnapshotStream::ReadString(s, text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(SnapshotStream::ReadU32(s), 7u);
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_FALSE(s.Failed());
}

TEST_F(StreamTest, StringsAreCutToTheDestinationOrSkipped) {
    Written([](SnapshotStream& s) {
        SnapshotStream::WriteString(s, "sixchr");
        SnapshotStream::WriteString(s, "skipped");
        SnapshotStream::WriteU32(s, 42);
    });
    SnapshotStream s;
    ASSERT_TRUE(s.Open(file_.Path(), false));
    char dest[8];
    std::memset(dest, 'x', sizeof dest);
    // Four bytes of room hold three characters and the terminator. The rest of the text still has
    // to be read past, or the next string would start in the middle of this one.
    EXPECT_TRUE(SnapshotStream::ReadString(s, dest, 4));
    EXPECT_STREQ(dest, "six");
    EXPECT_EQ(dest[4], 'x');
    EXPECT_TRUE(SnapshotStream::ReadString(s, nullptr, 0));
    EXPECT_EQ(SnapshotStream::ReadU32(s), 42u);  // both strings were consumed whole
    EXPECT_FALSE(s.Failed());
}

TEST_F(StreamTest, CompressedBlockLargerThanItsDestinationFails) {
    const Bytes raw = Pattern(1000, 6);
    Written([&](SnapshotStream& s) {
        SnapshotStream::WriteCompressed(s, raw.data(), 1000);
        SnapshotStream::WriteU32(s, 5);
    });
    SnapshotStream s;
    ASSERT_TRUE(s.Open(file_.Path(), false));
    Bytes dest(1000, 0xAA);
    uint32_t rawSize = 0;
    // The limit is one byte short of the block. The raw size is reported even so, and dest keeps
    // its 1000 bytes so that an overrun would land in byte 999, where the check sees it.
    EXPECT_FALSE(SnapshotStream::ReadCompressed(s, dest.data(), 999, &rawSize));
    EXPECT_EQ(rawSize, 1000u);
    EXPECT_EQ(dest[999], 0xAA) << "wrote past the destination";
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(SnapshotStream::ReadU32(s), 0u);  // a failed stream stays failed
}

TEST_F(StreamTest, DamagedCompressedBlocksFail) {
    const Bytes raw = Pattern(3000, 7);
    const Bytes good = Written([&](SnapshotStream& s) { SnapshotStream::WriteCompressed(s, raw.data(), 3000); });
    // Offsets 0 and 4 hold the raw and packed sizes, and the data starts at 8. The case that
    // shortens the packed size reads just its low two bytes, which is enough below 65536.
    struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"raw size one more than the data", [](Bytes& b) { PutU32(b, 0, 3001); }},
        {"raw size one less than the data", [](Bytes& b) { PutU32(b, 0, 2999); }},
        {"packed size past the end of the file", [](Bytes& b) { PutU32(b, 4, 0xFFFFFFF0); }},
        {"packed size cuts the data", [](Bytes& b) { PutU32(b, 4, (b[4] | b[5] << 8) - 5); }},
        {"data overwritten", [](Bytes& b) { std::fill(b.begin() + 8, b.begin() + 40, 0xFF); }},
        {"end marker lost", [](Bytes& b) { b[b.size() - 3] ^= 0x55; }},
    };
    for (auto& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        SnapshotStream s;
        OpenOn(s, bad);
        Bytes dest(4000, 0xAA);
        // The limit is 3001, not 3000, so the case claiming 3001 bytes fits and has to fail on the
        // data itself. The 999 bytes beyond the limit are the guard.
        EXPECT_FALSE(SnapshotStream::ReadCompressed(s, dest.data(), 3001, nullptr)) << c.what;
        EXPECT_TRUE(std::all_of(dest.begin() + 3001, dest.end(), [](uint8_t v) { return v == 0xAA; })) << c.what;
    }
}

TEST_F(StreamTest, SizesFromTheFileAreCheckedBeforeUse) {
    struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"string count far past the end", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"string count one past the end", {3, 0, 0, 0, 'a', 0}},
        {"compressed block of 4 GB", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (auto& c : cases) {
        SnapshotStream s;
        OpenOn(s, c.file);
        char buf[8];
        Bytes dest(16);
        // The first letter of the case's name picks the reader, so a new string case must have a
        // name starting with s and a compressed one must not.
        bool ok = c.what[0] == 's' ? SnapshotStream::ReadString(s, buf, sizeof buf)
                                   : SnapshotStream::ReadCompressed(s, dest.data(), 16, nullptr);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(s.Failed()) << c.what;
    }
}

// Reads back the stream of RoundTripSmall; false at the first failure.
bool ReadAll(SnapshotStream& s, const Bytes& block) {
    if (SnapshotStream::ReadU32(s) != 0x01020304) return false;
    char text[32];
    if (!SnapshotStream::ReadString(s, text, sizeof text)) return false;
    Bytes back(block.size());
    if (!SnapshotStream::ReadCompressed(s, back.data(), static_cast<uint32_t>(back.size()), nullptr)) return false;
    if (back != block) return false;
    uint8_t raw[5];
    if (SnapshotStream::ReadBytes(s, raw, 5) != 5) return false;
    // The value is not compared: a cut inside it shows through Failed alone.
    SnapshotStream::ReadU32(s);
    return !s.Failed();
}

TEST_F(StreamTest, EveryTruncationFails) {
    const Bytes block = Pattern(700, 8);
    const Bytes full = Written([&](SnapshotStream& s) {
        SnapshotStream::WriteU32(s, 0x01020304);
        SnapshotStream::WriteString(s, "a string");
        SnapshotStream::WriteCompressed(s, block.data(), 700);
        SnapshotStream::WriteBytes(s, "12345", 5);
        SnapshotStream::WriteU32(s, 9);
    });
    {
        // The whole file has to pass first, otherwise the failures below would prove nothing about
        // the cuts.
        SnapshotStream s;
        OpenOn(s, full);
        ASSERT_TRUE(ReadAll(s, block));
    }
    for (size_t n = 0; n < full.size(); ++n) {
        SnapshotStream s;
        OpenOn(s, Bytes(full.begin(), full.begin() + static_cast<long>(n)));
        EXPECT_FALSE(ReadAll(s, block)) << "cut at " << n;
        // ReadAll also returns false on a wrong value, so the stream's own state is checked as
        // well.
        EXPECT_TRUE(s.Failed()) << "cut at " << n;
    }
}

}  // namespace
