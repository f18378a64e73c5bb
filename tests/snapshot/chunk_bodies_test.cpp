// The machine-core chunk bodies on a running machine: their layouts and
// sizes, the older versions they still read, the values they refuse, the
// paths they accept, and bodies that are cut short or run long.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "config/rom_list.h"
#include "cpu/cpu_snapshot.h"
#include "machine/machine_chunks.h"
#include "tests/snapshot/machine_snapshot.h"
#include "tests/snapshot/registered_chunks.h"

namespace SnapshotTest {
namespace {

// Each test starts with a machine that has run a program for three turns, so the saved bodies hold
// working values, not those of a fresh reset.
class ChunkBodyTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        StartProgram("snapshot_mix");
        ASSERT_TRUE(Turns(3));
    }
};

TEST_F(ChunkBodyTest, FileHoldsTheRegisteredChunksInOrderWithTheirBodySizes) {
    g_breakpointCount = 2;
    g_breakpoints[0] = 0xFC0040;
    g_breakpoints[1] = 0x1234;
    const Bytes file = SaveMachine();
    const std::vector<ChunkSpan> spans = Chunks(file);
    ASSERT_EQ(spans.size(), std::size(kRegisteredChunkTags));
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].tag, kRegisteredChunkTags[i]);
        EXPECT_EQ(spans[i].length, SaveBody(Entry(kRegisteredChunkTags[i]).save).size()) << spans[i].tag;
    }
    // Chunks() stops when fewer than 8 bytes remain, so this is what finds stray bytes at the end
    // of the file.
    EXPECT_EQ(spans.back().body + spans.back().length, file.size());

    const struct {
        const char* tag;
        uint32_t bytes;
    } fixed[] = {{"68K!", CpuChunkFixedBytes + 2 * 4},
                 {"MFP!", MfpChunkBytes},
                 {"IT! ", TimingChunkBytes},
                 {"SHFT", ShifterChunkBytes},
                 {"SND!", SoundChunkBytes}};
    for (const auto& f : fixed)
        for (const ChunkSpan& c : spans)
            if (c.tag == f.tag) {
                EXPECT_EQ(c.length, f.bytes) << f.tag;
            }
    // "RAM!": version, RAMSize, then a packed block of the whole RAM.
    for (const ChunkSpan& c : spans) {
        if (c.tag != "RAM!") continue;
        EXPECT_EQ(GetU32(file, c.body + 4), static_cast<uint32_t>(RAMSize));
        EXPECT_EQ(GetU32(file, c.body + 8), static_cast<uint32_t>(g_ramBytes));
        EXPECT_EQ(c.length, 16 + GetU32(file, c.body + 12));
    }
}

TEST_F(ChunkBodyTest, OlderVersionsLoadAsTheyWereWritten) {
    IoImage marker;
    // 7 is odd, so the 256 values are all different and a shift of even one byte shows; marker[37]
    // is 259 - 256 = 3.
    for (int i = 0; i < 256; ++i) marker[i] = static_cast<uint8_t>(i * 7);
    const Bytes cpu = SaveBody(SaveCpuChunk);
    const Bytes shifter = SaveBody(SaveShifterChunk);
    const std::string tos = g_tosPath;
    const int activeTos = g_romList.FirstActive(0);
    int32_t counters[4];

    // The cases share one machine and run in order, each on what the one before left. prepare sets
    // or notes the state that check looks at, and body is built after it.
    struct Case {
        const char* name;
        SnapshotChunkFunction load;
        std::function<Bytes()> body;
        std::function<void()> prepare;
        std::function<void()> check;
        bool loads;
    };
    const Case cases[] = {
        {"MAIN 1 holds no TOS fields", LoadMainChunk,
         [] { return Body().U32(1).U32(1).Str("Ostra v1.00").Str("").bytes; }, [] { Machine = 0; },
         [&] {
             EXPECT_EQ(Machine, 1);
             EXPECT_STREQ(DriveA, "");
             EXPECT_EQ(tos, g_tosPath);
         },
         true},
        {"MAIN with TOS id -1 still loads the TOS path", LoadMainChunk,
         [] {
             return Body()
                 .U32(2)
                 .U32(0)
                 .Str("v")
                 .Str("")
                 .U32(0xFFFFFFFF)
                 .Str(FrameTest::RomPath("boot_mark_e00000"))
                 .bytes;
         },
         [] {},
         [&] {
             // The base address shows that the ROM at the path was loaded, while the list's active
             // entry stays as it was.
             EXPECT_EQ(g_romBaseAddress, 0xE00000);
             EXPECT_EQ(g_romList.FirstActive(0), activeTos);
         },
         true},
        {"MAIN 3 is refused", LoadMainChunk, [] { return Body().U32(3).U32(1).Str("v").Str("").bytes; },
         [] { Machine = 0; }, [] { EXPECT_EQ(Machine, 0); }, false},
        {"MFP! 2 restores only the registers", LoadMfpChunk,
         [&] { return Body().U32(2).Raw(marker.data(), 256).Fill(56, 0xEE).bytes; },
         [&] {
             for (int i = 0; i < 4; ++i) counters[i] = g_mfpTimers[i].counter;
         },
         [&] {
             EXPECT_EQ(g_mfpRegs, marker);
             for (int i = 0; i < 4; ++i) EXPECT_EQ(g_mfpTimers[i].counter, counters[i]);
         },
         true},
        {"MFP! 1 skips 52 bytes", LoadMfpChunk,
         [&] { return Body().U32(1).Raw(marker.data(), 256).Fill(52, 0xEE).bytes; }, [] {},
         [&] { EXPECT_EQ(g_mfpRegs, marker); }, true},
        {"68K! 1 holds no breakpoints and clears them", LoadCpuChunk,
         [&] {
             // The fixed part ends with the four-byte breakpoint count. Version 1 stops before it,
             // so cutting off the count and the list and changing the version gives such a body.
             Bytes b(cpu.begin(), cpu.begin() + CpuChunkFixedBytes - 4);
             PutU32(b, 0, 1);
             return b;
         },
         [] { g_breakpointCount = 3; }, [] { EXPECT_EQ(g_breakpointCount, 0); }, true},
        {"SHFT 1 keeps the resolution", LoadShifterChunk,
         [&] {
             Bytes b(shifter.begin(), shifter.end() - 4);
             PutU32(b, 0, 1);
             return b;
         },
         [] { g_renderResolution = 1; }, [] { EXPECT_EQ(g_renderResolution, 1); }, true},
        {"RAM! of 512 KB with a 2 MB block fails", LoadRamChunk,
         [] {
             // RAMSize 0 means 512 KB here, a quarter of the block. Address 0x80000 is the first
             // byte past it, and the mark put there must survive.
             std::vector<uint8_t> ram(2 << 20, 0x11);
             return Body().U32(1).U32(0).Packed(ram.data(), static_cast<uint32_t>(ram.size())).bytes;
         },
         [] { SetStByte(g_ramBase, 0x80000, 0x5A); },
         [] { EXPECT_EQ(StByte(g_ramBase, 0x80000), 0x5A) << "nothing written past 512 KB"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_EQ(LoadBody(c.load, c.body()), c.loads);
        c.check();
    }
}

TEST_F(ChunkBodyTest, ValuesThatBecomeStateAreCheckedBeforeAnythingChanges) {
    // Offsets count from the start of the body, where the version is. In "MFP!" 4 + 256 bytes come
    // before the timer version at 260; each timer takes five words of 4 bytes from 264 on, so
    // timer C starts 40 further.
    const struct {
        const char* tag;
        size_t offset;
        uint32_t value;
        const char* what;
    } cases[] = {
        {"IT! ", 16, 314, "scan line past the frame"},
        {"IT! ", 16, 0xFFFFFFFF, "negative scan line"},
        {"IT! ", 4, 9, "event kind"},
        {"IT! ", 24, 0x7FFFFFF0, "horizontal blank time"},
        {"IT! ", 8, 0x80000000, "keyboard event time"},
        {"68K!", 112, 0x10000, "status register wider than 16 bits"},
        {"68K!", 12, 0x100, "stop and pending byte"},
        {"68K!", 108, 0x7FFFFFFF, "odometer"},
        {"68K!", 116, 0x40000000, "breakpoint count beyond the body"},
        {"MFP!", 260, 2, "timer body version"},
        {"MFP!", 264, 0x10, "timer A control"},
        {"MFP!", 264 + 40, 0x08, "timer C control"},
        {"MFP!", 268, 0, "timer A counter"},
        {"MFP!", 272, 257, "timer A reload"},
        {"MFP!", 276, 0xFFFFFFFF, "timer A last update"},
        {"MFP!", 280, 6266600, "timer A remainder"},
        {"SHFT", 8, 0x1000000, "video base"},
        {"SHFT", 4, 0xFFFFFFFF, "video counter"},
        {"SHFT", 332, 4, "resolution"},
        {"RAM!", 4, 4, "RAMSize"},
    };
    // The breakpoint count 0x40000000 times 4 is 2 to the power 32, which wraps to 0 in 32 bits,
    // so that row also covers a size computed too narrowly.
    for (const auto& c : cases) {
        const SnapshotChunkEntry& e = Entry(c.tag);
        // A fresh, valid body with one field changed, so that a refusal can come from that field
        // alone.
        Bytes body = SaveBody(e.save);
        PutU32(body, c.offset, c.value);
        const Bytes before = SaveMachine();
        EXPECT_FALSE(LoadBody(e.load, body)) << c.what;
        EXPECT_EQ(SaveMachine(), before) << c.what;
    }
}

TEST_F(ChunkBodyTest, AnyFrameNumberAndUpTo256BreakpointsAreTaken) {
    Bytes timing = SaveBody(SaveTimingChunk);
    // The word at 32 is the frame number. 0x80000000 is INT_MIN as a signed value, and the two
    // turns below take it to INT_MIN + 2.
    PutU32(timing, 32, 0x80000000);
    ASSERT_TRUE(LoadBody(LoadTimingChunk, timing));
    const uint32_t turns = Long(Mailbox);
    ASSERT_TRUE(Turns(2));
    EXPECT_EQ(g_frameNumber, INT_MIN + 2);
    EXPECT_GT(Long(Mailbox), turns) << "the program runs on";

    // 300 breakpoints: all read, the first 256 kept.
    Bytes cpu = SaveBody(SaveCpuChunk);
    // Cuts off the list, leaving the count as the last four bytes, then writes count and list
    // anew. All 300 entries must be consumed because a body is read exactly; the last one kept is
    // 0x100FF.
    cpu.resize(CpuChunkFixedBytes);
    PutU32(cpu, CpuChunkFixedBytes - 4, 300);
    Body list;
    for (uint32_t i = 0; i < 300; ++i) list.U32(0x10000 + i);
    cpu.insert(cpu.end(), list.bytes.begin(), list.bytes.end());
    ASSERT_TRUE(LoadBody(LoadCpuChunk, cpu));
    EXPECT_EQ(g_breakpointCount, 256);
    EXPECT_EQ(g_breakpoints[255], 0x10000 + 255);
}

TEST_F(ChunkBodyTest, PathsOpenOnlyRegularFilesAndAreNeverCut) {
    // 80 tracks, 2 sides, 9 sectors of 512 bytes: 737280 bytes.
    ScratchDir::Write("disk.st", std::string(80 * 2 * 9 * 512, '\0'));
    const std::string tos = g_tosPath;
    const int id = g_romList.FirstActive(0);
    // Builds a version 2 body in field order. Passing the current TOS id and path keeps the TOS
    // out of the cases that are about the drive.
    auto main = [&](const std::string& drive, const std::string& tosPath) {
        return Body().U32(2).U32(0).Str("v").Str(drive).U32(static_cast<uint32_t>(id)).Str(tosPath).bytes;
    };
    const struct {
        const char* what;
        Bytes body;
        bool loads;
        // What the drive holds afterwards: a refused body leaves the disk put in before the case,
        // so those expect 1, while an accepted body with an empty or missing path empties the
        // drive.
        int driveLoaded;
    } cases[] = {
        {"a disk image", main("disk.st", tos), true, 1},
        {"no disk", main("", tos), true, 0},
        {"a disk that is gone", main("gone.st", tos), true, 0},
        {"the longest path the setting holds", main(std::string(511, 'a'), tos), true, 0},
        {"a drive path one longer", main(std::string(512, 'a'), tos), false, 1},
        {"a folder", main(".", tos), false, 1},
        {"a device", main("/dev/zero", tos), false, 1},
        {"a TOS path that is a device", main("disk.st", "/dev/zero"), false, 1},
        {"a TOS path longer than its field", main("disk.st", std::string(260, 'b')), false, 1},
        {"an unterminated path", Body().U32(2).U32(0).Str("v").U32(3).Raw("abc", 3).bytes, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the disk in again for each case, so 0 means that this load took it out, and 1 after
        // a refusal that it was left in.
        ASSERT_TRUE(LoadBody(LoadMainChunk, main("disk.st", tos)));
        const std::string drive = DriveA;
        const Bytes before = SaveMachine();
        EXPECT_EQ(LoadBody(LoadMainChunk, c.body), c.loads);
        EXPECT_EQ(g_driveA.loaded, c.driveLoaded);
        EXPECT_STREQ(g_tosPath, tos.c_str());
        if (!c.loads) {
            EXPECT_EQ(DriveA, drive);
            EXPECT_EQ(SaveMachine(), before);
        }
    }
}

// Every body cut by one byte, or followed by one more, fails; the machine's
// own chunks then leave their state as it was.
TEST_F(ChunkBodyTest, BodiesCutShortOrRunningLongFail) {
    for (const char* tag : kRegisteredChunkTags) {
        const SnapshotChunkEntry& e = Entry(tag);
        const Bytes body = SaveBody(e.save);
        Bytes shorter(body.begin(), body.end() - 1), longer = body;
        longer.push_back(0);
        const Bytes before = SaveMachine();
        EXPECT_FALSE(LoadBody(e.load, shorter)) << tag << " cut short";
        // The state is compared for chunks marked trialSafe alone; the others may already have
        // changed something when the end of the body is reached.
        if (e.trialSafe) {
            EXPECT_EQ(SaveMachine(), before) << tag << " changed by a short body";
        }
        EXPECT_FALSE(LoadBody(e.load, longer)) << tag << " with a byte more";
        // The state after a long body is not compared, so loading the good body puts the machine
        // right for the next tag, and shows that the length was the sole reason to fail.
        EXPECT_TRUE(LoadBody(e.load, body)) << tag;
    }
}

TEST_F(ChunkBodyTest, LoadingTheProcessorDropsThePrefetchedWords) {
    constexpr uint32_t code = 0x20000;
    // Writes straight into RAM in the host's byte order and leaves the words that the processor
    // has prefetched alone.
    auto put = [](uint32_t address, uint16_t word) { std::memcpy(g_ramBase + address, &word, 2); };
    for (uint32_t a = code; a < code + 16; a += 2) put(a, 0x7003);  // moveq #3,d0
    g_cpu.pc = code;
    // Supervisor state with the interrupt mask at 7, so that the single step below runs the
    // instruction at code and not an interrupt handler.
    g_cpu.sr = 0x2700;
    g_cpu.stopAndPending = 0;
    ASSERT_EQ(Cpu::Execute(1), ExecuteNormal);
    ASSERT_EQ(g_cpu.pc, code + 2);
    const Bytes cpu = SaveBody(SaveCpuChunk);

    // The snapshot's memory holds other code at the PC than what was prefetched.
    put(code + 2, 0x7002);  // moveq #2,d0
    ASSERT_TRUE(LoadBody(LoadCpuChunk, cpu));
    ASSERT_EQ(Cpu::Execute(1), ExecuteNormal);
    // A stale prefetched word would give 3; 2 shows that the instruction was fetched anew from
    // memory.
    EXPECT_EQ(g_cpu.d[0], 2u);
}

}  // namespace
}  // namespace SnapshotTest
