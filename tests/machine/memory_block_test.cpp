// The memory block's loaders, the RAM size and the records that move.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_dir.h"
#include "machine/memory.h"
#include "config/rom_list.h"

namespace {

// Opened with "wb", so a second call with the same name replaces the earlier contents; tests that
// need two images at once give them different names.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = TestDir::File(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// A TOS-like image: a branch at 0, the base address at offset 8, then a
// counting pattern.
std::vector<uint8_t> TosImage(size_t size, uint32_t base) {
    std::vector<uint8_t> image(size);
    // Neighbouring bytes differ by 7 (3, 10, 17, ...), so a load that forgot to swap the bytes of
    // a word would show up in a comparison.
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    image[0] = 0x60;
    image[1] = 0x2E;
    // The base is stored high byte first, as the 68000 reads it: 0xFC0000 gives 00 FC 00 00 at
    // offsets 8 to 11.
    for (int i = 0; i < 4; ++i) image[8 + i] = static_cast<uint8_t>(base >> (24 - 8 * i));
    return image;
}

class MemoryBlockTest : public ::testing::Test {
protected:
    // The block, region records, ROM base and loaded flag are globals that the tests change, so
    // each test starts by setting them all again. If the allocation fails, the ASSERT ends SetUp
    // and the test body does not run.
    void SetUp() override {
        FreeEmulatedMemory();
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
        SetRamSize(2);
        g_romBaseAddress = static_cast<int32_t>(DefaultRomAddress);
        g_tosLoaded = 0;
    }
    void TearDown() override { FreeEmulatedMemory(); }
};

TEST_F(MemoryBlockTest, BlockIsClearedWhenAllocated) {
    // An odd stride samples both the even and the odd bytes of the block without reading every
    // one.
    for (uint32_t i = 0; i < EmulatedMemorySize; i += 4093) ASSERT_EQ(g_memoryBlock[i], 0) << i;
    EXPECT_EQ(g_romBase, g_memoryBlock + 0x400000);
    EXPECT_EQ(g_cartridgeBase, g_memoryBlock + 0x440000);
}

TEST_F(MemoryBlockTest, FiveByteFileLoadsWordSwappedAndLeavesTheLastPartner) {
    // A marker in the byte that the odd-length file has no data for. File byte i lands at index i
    // ^ 1, so the fifth byte, 0xB4, goes to index 5 and index 4 must keep 0xEE.
    g_romBase[4] = 0xEE;
    const std::string path = WriteTempFile("five.bin", {0xB0, 0xB1, 0xB2, 0xB3, 0xB4});
    EXPECT_EQ(LoadImageSwapped(path.c_str(), g_romBase), 5);
    const uint8_t expected[] = {0xB1, 0xB0, 0xB3, 0xB2, 0xEE, 0xB4};
    EXPECT_EQ(std::memcmp(g_romBase, expected, sizeof expected), 0);
}

TEST_F(MemoryBlockTest, LoaderRefusesShortPathsMissingFilesAndOutsideDestinations) {
    EXPECT_EQ(LoadImageSwapped("", g_romBase), -1);
    EXPECT_EQ(LoadImageSwapped("x", g_romBase), -1);
    EXPECT_EQ(LoadImageSwapped(nullptr, g_romBase), -1);
    EXPECT_EQ(LoadImageSwapped("/nonexistent/ostra.img", g_romBase), -1);
    // This file exists and can be read, so the refusal below can only come from the destination,
    // which lies outside the memory block.
    const std::string path = WriteTempFile("two.bin", {1, 2});
    uint8_t outside[4] = {};
    EXPECT_EQ(LoadImageSwapped(path.c_str(), outside), -1);
}

// Neither area can be overrun by a long file: the cartridge is the last area
// of the block.
TEST_F(MemoryBlockTest, LongImagesStopAtTheirArea) {
    // 0x50000 bytes is longer than both the ROM area (0x40000) and the cartridge area (0x20000).
    // The loader returns the bytes it stored, not the file's length.
    const std::string big = WriteTempFile("big.bin", std::vector<uint8_t>(0x50000, 0x5A));
    g_cartridgeBase[0] = 0;  // the area after the ROM must stay untouched
    EXPECT_EQ(LoadImageSwapped(big.c_str(), g_romBase), 0x40000);
    EXPECT_EQ(g_cartridgeBase[0], 0);
    EXPECT_EQ(LoadImageSwapped(big.c_str(), g_cartridgeBase), 0x20000);
    EXPECT_EQ(g_cartridgeBase[0x1FFFF], 0x5A);
}

TEST_F(MemoryBlockTest, RamSizeIndexTakesTheLowTwoBitsAndThreeMeansTwoMegabytes) {
    // Index 4 is binary 100, whose low two bits are 0, so it gives 512 KB. Index -1 has both low
    // bits set and acts as 3, which gives 2 MB.
    const struct {
        int index;
        int32_t bytes;
    } cases[] = {{0, 0x80000}, {1, 0x100000}, {2, 0x200000}, {3, 0x200000}, {4, 0x80000}, {-1, 0x200000}};
    for (const auto& c : cases) {
        SetRamSize(c.index);
        EXPECT_EQ(g_ramBytes, c.bytes) << c.index;
        // Region ends are inclusive: 0x80000 bytes of RAM end at 0x7FFFF.
        const uint32_t last = static_cast<uint32_t>(c.bytes) - 1;
        EXPECT_EQ(g_fetchRegions[0].last, last);
        EXPECT_EQ(g_readByteRegions[0].last, last);
        EXPECT_EQ(g_supervisorReadWordRegions[0].last, last);
        EXPECT_EQ(g_userReadWordRegions[1].last, last);
        EXPECT_EQ(g_writeByteRegions[1].last, 0x3FFFFFu);  // writes reach 4 MB whatever the size
        EXPECT_EQ(g_writeWordRegions[1].last, 0x3FFFFFu);
    }
}

TEST_F(MemoryBlockTest, FindRegionMatchesHostBaseOrGivesNull) {
    EXPECT_EQ(FindRegion(g_readByteRegions, g_romBase), &g_readByteRegions[1]);
    EXPECT_EQ(FindRegion(g_userReadWordRegions, g_ramBase + 0x10), &g_userReadWordRegions[1]);
    // The lookup wants the exact host address where a record starts. In the user list the RAM
    // record is found at g_ramBase + 0x10, so g_ramBase itself matches nothing.
    EXPECT_EQ(FindRegion(g_userReadWordRegions, g_ramBase), nullptr);
}

TEST_F(MemoryBlockTest, ScreenWindowMovesOnlyTheFirstWriteRecords) {
    // The window is 64 KB long, so from 0x3F8000 it ends at 0x3F8000 + 0xFFFF = 0x407FFF, past the
    // 4 MB end of the RAM write record.
    SetScreenWindow(0x3F8000);
    EXPECT_EQ(g_writeByteRegions[0].first, 0x3F8000u);
    EXPECT_EQ(g_writeByteRegions[0].last, 0x407FFFu);
    EXPECT_EQ(g_writeWordRegions[0].first, 0x3F8000u);
    EXPECT_EQ(g_writeWordRegions[0].last, 0x407FFFu);
    EXPECT_EQ(g_writeByteRegions[1].first, 8u);
}

// Checks that all four read and fetch lists agree on where the ROM is. Its record is number 1 in
// three of them but number 2 in the user word list.
void ExpectRomRecords(uint32_t first, uint32_t last) {
    EXPECT_EQ(g_fetchRegions[1].first, first);
    EXPECT_EQ(g_fetchRegions[1].last, last);
    // hostOffset is added to an ST address to give an offset in the block, so it has to change
    // whenever the record's first address moves.
    EXPECT_EQ(g_fetchRegions[1].hostOffset + first, RomAreaOffset);
    for (const MemoryRegion* r : {&g_readByteRegions[1], &g_supervisorReadWordRegions[1], &g_userReadWordRegions[2]}) {
        EXPECT_EQ(r->first, first);
        EXPECT_EQ(r->last, last);
    }
}

TEST_F(MemoryBlockTest, TosImageMapsAtTheBaseItsHeaderNames) {
    const std::string small = WriteTempFile("tos192.img", TosImage(0x30000, 0xFC0000));
    // 0xFC0000 + 0x30000 - 1 gives the inclusive end 0xFEFFFF expected below.
    EXPECT_EQ(LoadTosImage(small.c_str()), 0x30000);
    EXPECT_EQ(g_tosLoaded, 1);
    ExpectRomRecords(0xFC0000, 0xFEFFFF);
    // The reset vectors are copied into RAM in their stored form.
    EXPECT_EQ(std::memcmp(g_ramBase, g_romBase, 8), 0);
    // The image's first byte, 0x60, sits at index 1 because words are stored byte-swapped.
    EXPECT_EQ(g_ramBase[1], 0x60);

    // A second load over the first, with another size and base, must move both ends of the ROM
    // records.
    const std::string moved = WriteTempFile("tos256.img", TosImage(0x40000, 0xE00000));
    EXPECT_EQ(LoadTosImage(moved.c_str()), 0x40000);
    EXPECT_EQ(g_romBaseAddress, 0xE00000);
    ExpectRomRecords(0xE00000, 0xE3FFFF);
}

// A header that would map the ROM at an odd address, beyond 24 bits, or over
// the I/O area is refused before anything is loaded.
TEST_F(MemoryBlockTest, TosImageWithAnImpossibleBaseLeavesTheMachineAsItWas) {
    const std::string good = WriteTempFile("good.img", TosImage(0x30000, 0xFC0000));
    ASSERT_GT(LoadTosImage(good.c_str()), 0);
    // The whole area is kept, not just the 0x30000 bytes of the image, so a stray write behind the
    // image is noticed too.
    std::vector<uint8_t> romBefore(g_romBase, g_romBase + RomAreaSize);
    uint8_t ramBefore[8];
    std::memcpy(ramBefore, g_ramBase, 8);

    const struct {
        const char* name;
        size_t size;
        uint32_t base;
    } cases[] = {
        {"odd.img", 0x30000, 0xFC0001},  {"wide.img", 0x30000, 0x01FC0000},
        {"io.img", 0x40000, 0xFC0000},    // 0xFC0000 + 256 KB reaches 0x1000000
        {"edge.img", 0x10000, 0xFF0000},  // its last byte would be 0xFFFFFF
        {"top.img", 0x8002, 0xFF0000},    // its last byte would be 0xFF8001
    };
    for (const auto& c : cases) {
        const std::string path = WriteTempFile(c.name, TosImage(c.size, c.base));
        EXPECT_LE(LoadTosImage(path.c_str()), 0) << c.name;
        // A refusal still clears the loaded flag, although the ROM bytes, its records and the RAM
        // vectors stay. The good image had set it to 1, so the first case is the one that sees it
        // fall.
        EXPECT_EQ(g_tosLoaded, 0) << c.name;
        EXPECT_EQ(g_romBaseAddress, 0xFC0000) << c.name;
        ExpectRomRecords(0xFC0000, 0xFEFFFF);
        EXPECT_EQ(std::memcmp(g_romBase, romBefore.data(), RomAreaSize), 0) << c.name;
        EXPECT_EQ(std::memcmp(g_ramBase, ramBefore, 8), 0) << c.name;
    }
    // A ROM right below the I/O area is fine.
    const std::string below = WriteTempFile("below.img", TosImage(0x8000, 0xFF0000));
    // 0xFF0000 + 0x8000 - 1 is 0xFF7FFF, the last address allowed; "top.img" above is one word
    // longer and is refused.
    EXPECT_EQ(LoadTosImage(below.c_str()), 0x8000);
    ExpectRomRecords(0xFF0000, 0xFF7FFF);
}

TEST_F(MemoryBlockTest, MissingTosImageClearsTheLoadedFlagOnly) {
    const std::string good = WriteTempFile("good2.img", TosImage(0x30000, 0xFC0000));
    ASSERT_GT(LoadTosImage(good.c_str()), 0);
    // The flag drops to 0 while the records still map the earlier image, so mapped ROM records
    // alone do not mean that the last load succeeded.
    EXPECT_LE(LoadTosImage("/nonexistent/tos.img"), 0);
    EXPECT_EQ(g_tosLoaded, 0);
    ExpectRomRecords(0xFC0000, 0xFEFFFF);
}

}  // namespace
