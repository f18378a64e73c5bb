// ostra-headless --screenshot: the PNG file holds the last frame, its 300
// lines doubled, and a person's picture viewer can read it (a plain
// RGB PNG whose chunks and image data check out).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"
#include "tests/video/picture.h"

namespace {

using namespace VideoTest;

struct Png {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

uint32_t U32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads an 8-bit RGB PNG written with filter 0 on every row.
bool ReadPng(const std::string& path, Png& png) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) return false;
    std::vector<uint8_t> packed;
    bool ended = false;
    for (size_t at = 8; at + 12 <= file.size() && !ended;) {
        const uint32_t length = U32(&file[at]);
        if (at + 12 + length > file.size()) return false;
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        const uint8_t* data = &file[at + 8];
        if (crc32(0L, &file[at + 4], length + 4) != U32(data + length)) return false;
        if (type == "IHDR") {
            png.width = U32(data);
            png.height = U32(data + 4);
            if (data[8] != 8 || data[9] != 2 || data[12] != 0) return false;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    const size_t row = size_t{png.width} * 3 + 1;
    std::vector<uint8_t> raw(row * png.height);
    uLongf size = raw.size();
    if (!ended || uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size())
        return false;
    for (uint32_t y = 0; y < png.height; ++y) {
        if (raw[y * row] != 0) return false;
        png.rgb.insert(png.rgb.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
    }
    return true;
}

// RGB888 of an RGB565 pixel, the high bits repeated into the low ones.
void Expand(uint16_t p, uint8_t out[3]) {
    const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

TEST(Screenshot, HeadlessToolWritesTheLastFrame) {
    ScratchDir dir;
    const std::string png = "frame.png";
    const std::string command = std::string(OSTRA_HEADLESS) + " --rom " + OSTRA_TEST_ROM_DIR +
                                "/pattern_low.img --frames 8 --screenshot " + png + " > tool.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see tool.txt";
    Png picture;
    ASSERT_TRUE(ReadPng(png, picture));
    ASSERT_EQ(picture.width, 800u);
    ASSERT_EQ(picture.height, 600u);
    // 42 border lines, 200 lines of the pattern (x + y) & 15 framed by 40
    // border words, 58 border lines; each word two pixels, each line two rows.
    int wrong = 0;
    for (int row = 0; row < 600; ++row)
        for (int x = 0; x < 800; ++x) {
            const int line = row / 2, word = x / 2, d = line - 42;
            const bool inside = d >= 0 && d < 200 && word >= 40 && word < 360;
            uint8_t expect[3];
            Expand(Rgb565(ColourWord(inside ? (word - 40 + d) & 15 : 0)), expect);
            const uint8_t* got = &picture.rgb[(static_cast<size_t>(row) * 800 + x) * 3];
            if (!std::equal(expect, expect + 3, got) && wrong++ < 5)
                ADD_FAILURE() << "row " << row << " x " << x << ": " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Screenshot, UnwritablePathFailsTheTool) {
    ScratchDir dir;
    const std::string command = std::string(OSTRA_HEADLESS) + " --rom " + OSTRA_TEST_ROM_DIR +
                                "/pattern_low.img --frames 2 --screenshot no/such/dir/frame.png > tool.txt 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
}

// A TOS image that does not load is said, not run silently; one that loads is not mentioned.
TEST(Screenshot, HeadlessToolSaysWhenTheTosImageDidNotLoad) {
    ScratchDir dir;
    for (const auto& [rom, said] :
         {std::pair<std::string, bool>{"no/such/tos.img", true},
          std::pair<std::string, bool>{std::string(OSTRA_TEST_ROM_DIR) + "/pattern_low.img", false}}) {
        const std::string command = std::string(OSTRA_HEADLESS) + " --rom " + rom + " --frames 2 > out.txt 2> err.txt";
        std::system(command.c_str());
        const std::string err = ScratchDir::Read("err.txt");
        EXPECT_EQ(err.find("ostra-headless: the TOS image " + rom + " did not load") != std::string::npos, said)
            << rom << ": " << err;
    }
}

}  // namespace
