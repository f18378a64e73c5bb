// The ROM image list (recognition, ids and positions, selection) and the
// loading of TOS and cartridge images into the memory block and address map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/rom_list.h"
#include "tests/config/machine_core_standin.h"
#include "tests/config/rom_files.h"
#include "tests/config/scratch_dir.h"

namespace {

// The test framework builds a new fixture for each test, so ids start at 0 every time and relative
// file names land in that test's own folder.
class RomListTest : public ::testing::Test {
protected:
    ScratchDir dir;
    RomList list;
};

TEST_F(RomListTest, RecognisesKindsByTheFirstBytes) {
    struct {
        std::vector<uint8_t> bytes;
        int kind;  // -1: refused
    } cases[] = {
        {{0x60, 0x2E, 0, 0}, Tos},
        {{0x60, 0x1E, 0xFA, 0x52}, Tos},  // the word test comes first
        {{0xFA, 0x52, 0x23, 0x5F}, DiagnosticCartridge},
        {{0xAB, 0xCD, 0xEF, 0x42}, Cartridge},
        {{0x60, 0x2F, 0, 0}, -1},
        {{0xAB, 0xCD, 0xEF}, -1},  // too short: the missing byte reads as 0
        {{0x60}, -1},
        {{}, -1},
    };
    // Each case gets its own file name, so a -1 comes from the bytes and not from the refusal of a
    // path already listed.
    int n = 0;
    for (const auto& c : cases) {
        std::string path = "rom" + std::to_string(n++) + ".img";
        WriteRom(path, c.bytes);
        int id = list.Add(path.c_str());
        if (c.kind < 0) {
            EXPECT_EQ(id, -1) << path;
        } else {
            // A refused image stops the test here, since the checks below need a valid id. Adding
            // alone must not make an image active.
            ASSERT_GE(id, 0) << path;
            EXPECT_EQ(list.KindById(id), c.kind) << path;
            EXPECT_EQ(list.IsActive(id), 0);
        }
    }
    // Four of the eight cases are recognised; the refused ones must leave no entry behind.
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(RomListTest, KeepsTheHeaderZeroPadded) {
    WriteRom("short.img", {0xAB, 0xCD, 0xEF, 0x42, 0x11});
    std::vector<uint8_t> full = TosImage(0xE00000, 100);
    WriteRom("tos.img", full);
    int s = list.Add("short.img"), t = list.Add("tos.img");
    // The initialiser zero-fills the rest of the array, so the comparison also checks the padding
    // after the five bytes of the file.
    uint8_t expectShort[RomHeaderBytes] = {0xAB, 0xCD, 0xEF, 0x42, 0x11};
    EXPECT_EQ(std::memcmp(list.HeaderById(s), expectShort, RomHeaderBytes), 0);
    EXPECT_EQ(std::memcmp(list.HeaderById(t), full.data(), RomHeaderBytes), 0);
    // An id that was never given out yields a null pointer or -1, not some other entry's data.
    EXPECT_EQ(list.HeaderById(99), nullptr);
    EXPECT_EQ(list.KindById(99), -1);
    EXPECT_EQ(list.PathById(99), nullptr);
}

TEST_F(RomListTest, IdsAndPositions) {
    for (const char* p : {"a.img", "b.img", "c.img"}) {
        WriteRom(p, TosImage(0xFC0000, 16));
        list.Add(p);
    }
    EXPECT_EQ(list.Count(), 3);
    // Positions run against the order of adding: a, b and c got ids 0, 1 and 2, so position 0
    // holds id 2 and position 2 holds id 0.
    EXPECT_EQ(list.IdAt(0), 2);  // newest first
    EXPECT_EQ(list.IdAt(1), 1);
    EXPECT_EQ(list.IdAt(2), 0);
    EXPECT_EQ(list.IdAt(3), -1);
    EXPECT_EQ(list.IdAt(-1), -1);
    EXPECT_STREQ(list.PathById(0), "a.img");

    // Taking out id 1 moves id 0 up from position 2 to position 1. Removing the unknown id 42
    // changes nothing, so the count drops from 3 to 2.
    list.Remove(1);
    list.Remove(42);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IdAt(1), 0);
    WriteRom("d.img", TosImage(0xFC0000, 16));
    EXPECT_EQ(list.Add("d.img"), 3);  // ids are not reused
}

TEST_F(RomListTest, RefusesDuplicatesUnreadableAndOverlongPaths) {
    WriteRom("rom.img", TosImage(0xFC0000, 16));
    // Both files exist, so the refusal of the second spelling below shows that paths are compared
    // without regard to case.
    WriteRom("ROM.IMG", TosImage(0xFC0000, 16));  // another file on this file system
    EXPECT_EQ(list.Add("rom.img"), 0);
    EXPECT_EQ(list.Add("ROM.IMG"), -1);
    EXPECT_EQ(list.Add("rom.img"), -1);
    EXPECT_EQ(list.Add("missing.img"), -1);
    EXPECT_EQ(list.Add(nullptr), -1);
    // A file name may have 255 characters at most, so the 256-character one cannot be created and
    // is passed to Add without a file behind it.
    const std::string longest(255, 'x'), tooLong(256, 'y');
    WriteRom(longest, TosImage(0xFC0000, 16));
    EXPECT_EQ(list.Add(longest.c_str()), 1);
    EXPECT_EQ(list.Add(tooLong.c_str()), -1);
    // At the capacity of the entry's field: a file that exists and whose path,
    // with its NUL, would not fit is refused for its length alone.
    const std::string fits = RomAtPathOfLength(RomPathCapacity - 1, 'f');
    const std::string overflows = RomAtPathOfLength(RomPathCapacity, 'o');
    EXPECT_EQ(list.Add(fits.c_str()), 2);
    EXPECT_STREQ(list.PathById(2), fits.c_str());
    EXPECT_EQ(list.Add(overflows.c_str()), -1);
    EXPECT_EQ(list.Count(), 3);
    // The three accepted paths took ids 0, 1 and 2; a refusal that used up an id would show here
    // as a higher number.
    EXPECT_EQ(list.nextId, 3);  // refusals take no id
}

TEST_F(RomListTest, SelectKeepsOneTosAndOneCartridge) {
    // Ids in adding order: A 0 and B 1 are TOS images, C 2 a cartridge, D 3 a
    // diagnostic cartridge.
    WriteRom("A", TosImage(0xFC0000, 16));
    WriteRom("B", TosImage(0xE00000, 16));
    WriteRom("C", {0xAB, 0xCD, 0xEF, 0x42});
    WriteRom("D", {0xFA, 0x52, 0x23, 0x5F});
    for (const char* p : {"A", "B", "C", "D"}) ASSERT_GE(list.Add(p), 0);

    // The steps build on each other, so their order matters. Selecting B (1) replaces A but leaves
    // cartridge C on, and D (3) replaces C. Selecting D again switches it off, while selecting the
    // active TOS image B again leaves it on. -1 drops the cartridge and keeps the TOS image, and
    // the unknown id 77 changes nothing.
    struct Step {
        int select;
        const char* active;  // flags of A B C D afterwards
        int firstTos, firstCartridge;
    } steps[] = {
        {0, "1000", 0, -1}, {2, "1010", 0, 2},   {1, "0110", 1, 2},  {3, "0101", 1, 3},   {3, "0100", 1, -1},
        {2, "0110", 1, 2},  {-1, "0100", 1, -1}, {1, "0100", 1, -1}, {77, "0100", 1, -1},
    };
    for (const Step& s : steps) {
        list.Select(s.select);
        std::string flags;
        for (int id = 0; id < 4; ++id) flags += list.IsActive(id) ? '1' : '0';
        EXPECT_EQ(flags, s.active) << "after selecting " << s.select;
        // The argument picks the kind, 0 for a TOS image and 1 for either sort of cartridge; the
        // result is an id, or -1 when none is active.
        EXPECT_EQ(list.FirstActive(0), s.firstTos) << "after selecting " << s.select;
        EXPECT_EQ(list.FirstActive(1), s.firstCartridge) << "after selecting " << s.select;
    }
}

TEST_F(RomListTest, FirstActiveTosIgnoresAnActiveCartridge) {
    WriteRom("C", {0xAB, 0xCD, 0xEF, 0x42});
    // C is the first image added, so its id is 0. The 0 expected from FirstActive(1) is that id,
    // while FirstActive(0) must skip the entry and give -1.
    list.Select(list.Add("C"));
    EXPECT_EQ(list.FirstActive(0), -1);
    EXPECT_EQ(list.FirstActive(1), 0);
}

class TosLoadTest : public ::testing::Test {
protected:
    // The memory block, region lists and load state are globals that outlive a test, so each test
    // starts by resetting them. The scratch folder is a member and is therefore already the
    // working directory when this body runs.
    TosLoadTest() {
        StandIn::BuildMachine();
        g_tosLoaded = 0;
        g_romBaseAddress = static_cast<int32_t>(DefaultRomBaseAddress);
        g_tosPath[0] = '\0';
    }
    // Checks that fetches and reads agree on where the ROM lies. Its record is at index 1 in the
    // lists checked, except the user word list, where it is at index 2. The fetch record needs the
    // start address added to reach the ROM area; the read records hold that offset directly.
    static void ExpectRomMappedAt(uint32_t first, uint32_t last) {
        const FetchRegion& f = StandIn::fetchList[1];
        EXPECT_EQ(f.first, first);
        EXPECT_EQ(f.last, last);
        EXPECT_EQ(f.hostOffset + first, RomAreaOffset);
        for (const MemoryRegion* r :
             {&StandIn::readByteList[1], &StandIn::supervisorReadWordList[1], &StandIn::userReadWordList[2]}) {
            EXPECT_EQ(r->first, first);
            EXPECT_EQ(r->last, last);
            EXPECT_EQ(r->hostBase, RomAreaOffset);
        }
    }
    ScratchDir dir;
};

TEST_F(TosLoadTest, MapsTheImageAtTheBaseOfItsHeader) {
    struct {
        uint32_t base;
        size_t size;
        // The last address is the base plus the mapped size less one: 192 KB is 0x30000, so
        // 0xFC0000 ends at 0xFEFFFF; 256 KB is 0x40000, so 0xE00000 ends at 0xE3FFFF.
        uint32_t last;
    } cases[] = {
        {0xFC0000, 192 * 1024, 0xFEFFFF},
        {0xE00000, 256 * 1024, 0xE3FFFF},
        {0xE00000, 300 * 1024, 0xE3FFFF},  // longer than the ROM area: its first 256 KB
    };
    for (const auto& c : cases) {
        // Rebuilding for each case keeps the mapping of the previous image from satisfying the
        // checks of this one.
        StandIn::BuildMachine();
        std::vector<uint8_t> img = TosImage(c.base, c.size);
        WriteRom("tos.img", img);
        EXPECT_GT(LoadTosImage("tos.img"), 0);
        EXPECT_EQ(g_tosLoaded, 1);
        EXPECT_EQ(static_cast<uint32_t>(g_romBaseAddress), c.base);
        EXPECT_STREQ(g_tosPath, "tos.img");
        ExpectRomMappedAt(c.base, c.last);

        // The first word, a word far in and the last word read the same in
        // both modes and when fetched; the word-swapped area holds them natively.
        for (uint32_t off : {0u, 0x100u, c.last - c.base - 1}) {
            // The file holds the high byte first. At offset 0x100 TosImage wrote 0x1000 + 0x80, so
            // the word wanted is 0x1080.
            int32_t want = (img[off] << 8) | img[off + 1];
            EXPECT_EQ(StandIn::ReadWord(StandIn::supervisorReadWordList, c.base + off), want) << std::hex << off;
            EXPECT_EQ(StandIn::ReadWord(StandIn::userReadWordList, c.base + off), want) << std::hex << off;
            EXPECT_EQ(StandIn::FetchWord(StandIn::fetchList, c.base + off), want) << std::hex << off;
        }
        // One byte past the image no direct region may answer, which shows that the mapping ends
        // with the image or with the ROM area.
        EXPECT_EQ(StandIn::ReadWord(StandIn::supervisorReadWordList, c.last + 1), -1);
        // The reset vector went to RAM 0-7.
        EXPECT_EQ(std::memcmp(StandIn::Ram(), StandIn::Rom(), 8), 0);
        // Address 0 reads the copy in RAM, whose first word is the 0x60, 0x2E that opens the
        // image's header.
        EXPECT_EQ(StandIn::ReadWord(StandIn::supervisorReadWordList, 0), 0x602E);
    }
}

TEST_F(TosLoadTest, FailureLeavesTheMapAsItWas) {
    WriteRom("good.img", TosImage(0xE00000, 256 * 1024));
    // A good image at a base other than the default goes in first, so a failed load that reset the
    // map or the path would be noticed.
    ASSERT_GT(LoadTosImage("good.img"), 0);
    WriteRom("empty.img", {});
    const std::string longPath = std::string(300, 'p');
    for (const char* bad : {"missing.img", "empty.img", longPath.c_str(), static_cast<const char*>(nullptr)}) {
        EXPECT_LE(LoadTosImage(bad), 0);
        // A failure clears the loaded flag even though the earlier image stays mapped and its path
        // remembered; the flag tells of the last attempt, not of the map.
        EXPECT_EQ(g_tosLoaded, 0);
        EXPECT_EQ(static_cast<uint32_t>(g_romBaseAddress), 0xE00000u);
        EXPECT_STREQ(g_tosPath, "good.img");
        ExpectRomMappedAt(0xE00000, 0xE3FFFF);
    }
    // The remembered path's field holds 259 characters and a NUL.
    const std::string overflows = RomAtPathOfLength(TosPathCapacity, 'o');
    // This file exists and holds a TOS header, so its length is the sole reason for refusal: 260
    // characters leave no room for the NUL, while the 259 tried below just fit.
    EXPECT_LE(LoadTosImage(overflows.c_str()), 0);
    EXPECT_STREQ(g_tosPath, "good.img");
    const std::string fits = RomAtPathOfLength(TosPathCapacity - 1, 'f');
    EXPECT_GT(LoadTosImage(fits.c_str()), 0);
    EXPECT_STREQ(g_tosPath, fits.c_str());
}

TEST_F(TosLoadTest, CartridgeAreaFromTheActiveCartridgeOrAllOnes) {
    // This expects no active cartridge in the global list, which is why the test removes its own
    // entry at the end.
    LoadActiveCartridge();
    // The odd step samples both even and odd offsets; the last byte is checked on its own because
    // the steps may pass over it.
    for (uint32_t i = 0; i < CartridgeAreaSize; i += 0x1FFF) EXPECT_EQ(StandIn::Cartridge()[i], 0xFF) << i;
    EXPECT_EQ(StandIn::Cartridge()[CartridgeAreaSize - 1], 0xFF);

    ScratchDir::Write("cart.img", std::string("\xAB\xCD\xEF\x42\x01\x02", 6));
    // The global list outlives this test, so the id is taken from Add instead of being assumed to
    // be 0.
    const int id = g_romList.Add("cart.img");
    ASSERT_GE(id, 0);
    g_romList.Select(id);
    LoadActiveCartridge();
    // Each pair of bytes is swapped for the native word order: AB CD becomes CD AB, and 01 02
    // becomes 02 01. The seventh byte shows that the area past the six-byte file is still 0xFF.
    const uint8_t swapped[] = {0xCD, 0xAB, 0x42, 0xEF, 0x02, 0x01, 0xFF};
    EXPECT_EQ(std::memcmp(StandIn::Cartridge(), swapped, sizeof swapped), 0);
    g_romList.Remove(id);
}

}  // namespace
