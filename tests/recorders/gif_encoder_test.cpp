// The GIF writer: files that our strict decoder and PIL read back to the
// same pixels, the clear code at the right width where the string store
// fills as the width grows, the grey ramp, and write failures reported.
#include <cstdio>
#include <cstdlib>

#include "recorders/gif_encoder.h"
#include "tests/recorders/gif_decoder.h"
#include "tests/recorders/gif_pictures.h"
#include "tests/recorders/recorder_fixture.h"

namespace RecorderTest {
namespace {

using GifEncoder::ClearOrder;

std::string Encode(const GifPicture& p, ClearOrder order, const uint8_t* table = nullptr) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = ::open_memstream(&buffer, &size);
    EXPECT_EQ(GifEncoder::WriteFile(f, p.width, p.height, p.pixels.data(), table, order), 1);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

// PIL's RGB pixels of a GIF against the grey-ramp picture of the indices.
const char* const kPilCompare = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
got = im.convert('RGB').tobytes()
want = bytes(b for i in open(sys.argv[2], 'rb').read() for b in (i, i, i))
print('same' if got == want else 'different')
)";

class GifEncoderTest : public RecorderFixture {};

TEST_F(GifEncoderTest, PicturesDecodeToTheirPixels) {
    for (const GifPicture& p : GifPictures()) {
        SCOPED_TRACE(p.name);
        const std::string file = Encode(p, ClearOrder::AfterWidthRule);
        const DecodedGif g = DecodeGif(file);
        ASSERT_EQ(g.error, "");
        EXPECT_EQ(g.pixels, p.pixels);
        if (p.codesAtFirstClear < 0) {
            EXPECT_EQ(g.clears, 0);
        } else {
            ASSERT_GE(g.clears, 1);
            EXPECT_EQ(g.codesAtClear[0], p.codesAtFirstClear);
            EXPECT_EQ(g.widthAtClear[0], p.widthAtFirstClear);
        }
        // Sub-blocks are 251 or 252 bytes, the last one shorter.
        for (size_t i = 0; i + 1 < g.blockSizes.size(); ++i)
            EXPECT_TRUE(g.blockSizes[i] == 251 || g.blockSizes[i] == 252);
        EXPECT_LE(g.blockSizes.back(), 252);
        ScratchDir::Write("picture.gif", file);
        WriteBytes("pixels.raw", p.pixels);
        std::string out;
        ASSERT_EQ(RunPython(kPilCompare, "picture.gif pixels.raw", out), 0) << out;
        EXPECT_EQ(out, "same\n");
    }
}

// Written before the width rule, the clear code that follows a full store
// at a width change is one bit short, and decoders lose step from there.
TEST_F(GifEncoderTest, ClearCodeBeforeTheWidthRuleLosesDecoders) {
    const std::vector<GifPicture> pictures = GifPictures();
    for (int i = 0; i < 3; ++i) {
        const GifPicture& p = pictures[i];
        SCOPED_TRACE(p.name);
        const std::string file = Encode(p, ClearOrder::BeforeWidthRule);
        const DecodedGif g = DecodeGif(file);
        EXPECT_TRUE(!g.error.empty() || g.pixels != p.pixels);
        ScratchDir::Write("picture.gif", file);
        WriteBytes("pixels.raw", p.pixels);
        std::string out;
        RunPython(kPilCompare, "picture.gif pixels.raw", out);
        EXPECT_NE(out, "same\n") << out;
    }
}

TEST_F(GifEncoderTest, HeaderCodesAndColourTable) {
    GifPicture tiny{"tiny", 3, 2, {0, 1, 2, 2, 1, 0}, -1, 0};
    const std::string file = Encode(tiny, ClearOrder::AfterWidthRule);
    ASSERT_GT(file.size(), 13u + 768 + 11);
    EXPECT_EQ(file.substr(0, 6), "GIF87a");
    EXPECT_EQ(static_cast<uint8_t>(file[10]), 0xF7);
    // The grey ramp: entry 1 is (1, 1, 1), entry 255 (255, 255, 255).
    EXPECT_EQ(file.substr(13 + 3, 3), std::string("\x01\x01\x01", 3));
    EXPECT_EQ(file.substr(13 + 765, 3), "\xFF\xFF\xFF");
    EXPECT_EQ(file[13 + 768], ',');
    EXPECT_EQ(file.back(), ';');
    EXPECT_EQ(file[file.size() - 2], '\0');
    const DecodedGif g = DecodeGif(file);
    EXPECT_EQ(g.error, "");
    EXPECT_EQ(g.pixels, tiny.pixels);

    uint8_t table[768];
    for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>(i * 7);
    const std::string coloured = Encode(tiny, ClearOrder::AfterWidthRule, table);
    EXPECT_EQ(coloured.compare(13, 768, reinterpret_cast<const char*>(table), 768), 0);
}

TEST_F(GifEncoderTest, NullFileAndFailedWrites) {
    const uint8_t pixels[4] = {};
    EXPECT_EQ(GifEncoder::WriteFile(nullptr, 2, 2, pixels, nullptr), 0);
    // A device that takes no data: the writes or the close fail.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(GifEncoder::WriteFile(full, 2, 2, pixels, nullptr), 0);
}

}  // namespace
}  // namespace RecorderTest
