// The memory interface: region search, handler calls and their times, long
// accesses across region ends, faults, and the debugger's accesses.
#include <vector>

#include "tests/cpu/cpu_fixture.h"
#include "cpu/engine.h"

namespace {

using CpuTest::Access;
using CpuTest::CpuFixture;
using CpuTest::g_recorder;

class Bus : public CpuFixture {};

TEST_F(Bus, LongReadFromAHandlerRegionCallsItTwice) {
    Code(0x1000, {0x4E71, 0x4E75});  // NOP; RTS with A7 in the handler region
    Start(0x1000, 0x2700, 0xF00010);
    g_cpu.odometer = 1000;
    g_recorder.readValue = 0x0002;
    g_recorder.waitCycles = 4;
    Cpu::Execute(8);  // the NOP, then the RTS overruns
    ASSERT_EQ(g_recorder.log.size(), 2u);
    const Access& hi = g_recorder.log[0];
    const Access& lo = g_recorder.log[1];
    EXPECT_EQ(hi.address, 0xF00010u);
    EXPECT_EQ(hi.time, 1004);
    EXPECT_EQ(hi.ioMark, 0u);
    EXPECT_EQ(lo.address, 0xF00012u);
    EXPECT_EQ(lo.time, 1008) << "the first call's wait does not move the second";
    EXPECT_NE(lo.ioMark, 0u);
    EXPECT_EQ(g_cpu.a[7], 0xF00014u);
    EXPECT_EQ(g_cpu.pc, 0x00020002u);
    EXPECT_EQ(g_cpuIoAccessMark, 0u);
    EXPECT_EQ(g_cpu.odometer, 1000 + 4 + 16 + 8) << "wait states count";
}

TEST_F(Bus, LongWriteToAHandlerRegion) {
    Code(0x1000, {0x4EB9, 0x0000, 0x2000});  // JSR with A7 in the handler region
    Start(0x1000, 0x2700, 0xF00010);
    Cpu::Execute(0);
    ASSERT_EQ(g_recorder.log.size(), 2u);
    EXPECT_EQ(g_recorder.log[0].kind, 'W');
    EXPECT_EQ(g_recorder.log[0].address, 0xF0000Cu);
    EXPECT_EQ(g_recorder.log[0].value, 0x0000u);
    EXPECT_EQ(g_recorder.log[0].time, 0);
    EXPECT_EQ(g_recorder.log[1].address, 0xF0000Eu);
    EXPECT_EQ(g_recorder.log[1].value, 0x1006u);
    EXPECT_EQ(g_recorder.log[1].time, 4);
}

TEST_F(Bus, LongReadsAcrossTheEndOfARegion) {
    struct Case {
        uint32_t sp;
        uint32_t pc;
    } cases[] = {
        {0x3FFFFE, 0x1234FFFF},  // low half from no region: all ones
        {0x400000, 0xFFFFFFFF},  // first word in no region
        {0xF000FE, 0x5678FFFF},  // last word of the handler region: one handler call
    };
    for (const Case& c : cases) {
        SetUp();
        Code(0x1000, {0x4E75});
        Poke16(0x3FFFFE, 0x1234);
        g_recorder.readValue = 0x5678;
        Start(0x1000, 0x2700, c.sp);
        Cpu::Execute(0);
        EXPECT_EQ(g_cpu.pc, c.pc) << std::hex << c.sp;
    }
    EXPECT_EQ(g_recorder.log.size(), 1u);
}

TEST_F(Bus, LongWritesAcrossRegionEnds) {
    Vector(2, 0x3000);
    // High word into RAM at 0x3FFFFE, low word at 0x400000 in no region: no fault.
    Code(0x1000, {0x4EB9, 0x0000, 0x2000});
    Start(0x1000, 0x2700, 0x400002);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x2000u);
    EXPECT_EQ(Peek16(0x3FFFFE), 0x0000u);

    // High word in no region, low word in the handler region: only the low word.
    SetUp();
    Vector(2, 0x3000);
    Code(0x1000, {0x4EB9, 0x0000, 0x2000});
    Start(0x1000, 0x2700, 0xF00002);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x2000u);
    ASSERT_EQ(g_recorder.log.size(), 1u);
    EXPECT_EQ(g_recorder.log[0].address, 0xF00000u);
    EXPECT_EQ(g_recorder.log[0].value, 0x1006u);

    // Neither word in a region: one bus error, stacking the long's address.
    SetUp();
    Vector(2, 0x3000);
    Start(0x1000);
    EXPECT_THROW(Cpu::WriteLong(0x500000, 0x12345678), Cpu::InstructionAbort);
    EXPECT_EQ(g_cpu.a[7], 0x8000u - 14) << "one frame only";
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x500000u);
    g_cpuRun = CpuRunState{};
}

TEST_F(Bus, WordWriteToAnOddAddressIsAnAddressError) {
    Vector(2, 0x3100);
    Vector(3, 0x3000);
    Code(0x1000, {0x40D0});  // MOVE SR,(A0)
    Start(0x1000);
    g_cpu.a[0] = 0x500001;
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x3000u);
}

TEST_F(Bus, WriteReachesEveryRecordHoldingTheAddress) {
    writeWord[0] = {0x2000, 0x20FF, RegionHandler{.write = CpuTest::RecWriteWord}, 0};  // over RAM
    Code(0x1000, {0x40D0});
    Start(0x1000, 0x2715);
    g_cpu.a[0] = 0x2010;
    Cpu::Execute(0);
    ASSERT_EQ(g_recorder.log.size(), 1u);
    EXPECT_EQ(g_recorder.log[0].value, 0x2715u);
    EXPECT_EQ(Peek16(0x2010), 0x2715u);
}

// The machine's layout: a handler window over RAM comes first, so a long
// write into it is served out of line by every record holding its address.
TEST_F(Bus, LongWritesThroughAHandlerWindowOverRam) {
    struct Case {
        uint32_t address;
        int32_t wait;  // charged by each handler call
        std::vector<Access> log;
        uint32_t ramAddress, ramLong;  // RAM afterwards
        int32_t odometer;
    } cases[] = {
        // Inside the window: the handler gets both halves (t, t + 4), then RAM.
        {0x2010, 0, {{'W', 0x2010, 0x1122, 4, 0}, {'W', 0x2012, 0x3344, 8, 1}}, 0x2010, 0x11223344, 12},
        // Wait states of the first half do not move the second one; both count.
        {0x2010, 4, {{'W', 0x2010, 0x1122, 4, 0}, {'W', 0x2012, 0x3344, 8, 1}}, 0x2010, 0x11223344, 20},
        // Across the window's end: the high word stays with the window, the
        // low word is a word write of its own (RAM at 0x2100 only).
        {0x20FE, 0, {{'W', 0x20FE, 0x1122, 4, 0}}, 0x20FE, 0x00003344, 12},
        // Starting below the window: the long's address decides, RAM alone.
        {0x1FFE, 0, {}, 0x1FFE, 0x11223344, 12},
        {0x3000, 0, {}, 0x3000, 0x11223344, 12},
        // The last word of the I/O handler: its high word only, no fault.
        {0xF000FE, 0, {{'W', 0xF000FE, 0x1122, 4, 0}}, 0x4000, 0, 12},
    };
    for (const Case& c : cases) {
        SetUp();
        MemoryRegion list[] = {
            {0x2000, 0x20FF, RegionHandler{.write = CpuTest::RecWriteWord}, 0},
            {0, CpuTest::kRamSize - 1, {nullptr}, 0},
            {CpuTest::kIoFirst, CpuTest::kIoLast, RegionHandler{.write = CpuTest::RecWriteWord}, 0},
            {RegionListEnd, RegionListEnd, {nullptr}, 0},
        };
        g_cpu.supervisorRegions.writeWord = list;
        g_cpu.currentRegions.writeWord = list;
        g_recorder.waitCycles = c.wait;
        Code(0x1000, {0x2080});  // MOVE.L D0,(A0)
        Start(0x1000);
        g_cpu.d[0] = 0x11223344;
        g_cpu.a[0] = c.address;
        Cpu::Execute(0);
        EXPECT_EQ(g_cpu.pc, 0x1002u) << std::hex << c.address;
        ASSERT_EQ(g_recorder.log.size(), c.log.size()) << std::hex << c.address;
        for (size_t i = 0; i < c.log.size(); ++i) {
            const Access &got = g_recorder.log[i], &want = c.log[i];
            EXPECT_EQ(got.address, want.address) << std::hex << c.address << " call " << i;
            EXPECT_EQ(got.value, want.value) << std::hex << c.address << " call " << i;
            EXPECT_EQ(got.time, want.time) << std::hex << c.address << " call " << i;
            EXPECT_EQ(got.ioMark != 0, want.ioMark != 0) << std::hex << c.address << " call " << i;
        }
        EXPECT_EQ(Peek32(c.ramAddress), c.ramLong) << std::hex << c.address;
        EXPECT_EQ(g_cpu.odometer, c.odometer) << std::hex << c.address;
    }
}

// MOVEM.L to memory stores its registers in one loop of the bus routines. It
// must give exactly what the same long writes give one at a time through
// WriteLong with 8 cycles charged for each (after the write going up, before
// it going down): the same handler calls with the same values, times and
// access marks, the same memory, the same fault, the same cycles (MOVEM's
// 8 on top). The list is the
// machine's: a handler window over RAM first.
namespace movem_runs {
MemoryRegion* g_list = nullptr;
size_t g_moveAtCall = 0;  // the handler moves the window past 0x20F8 at this call (0: never)
void MoveWindow() {
    if (g_recorder.log.size() == g_moveAtCall) {
        g_list[0].first = 0x20F8;
        g_list[0].last = 0x21F7;
    }
}
}  // namespace movem_runs

TEST_F(Bus, MovemLongStoresMatchSingleLongWrites) {
    struct Case {
        const char* name;
        uint16_t opcode;  // MOVEM.L <list>,(A0) or -(A0)
        uint16_t mask;
        uint32_t a0;
        int32_t wait;  // charged by each handler call
        size_t moveAtCall;
        bool refuse;     // the window's handler requests a bus error
        size_t calls;    // handler calls
        uint32_t fault;  // the access address stacked by a bus or address error (0: none)
        bool ramFirst = false;
    } cases[] = {
        {"inside the window", 0x48D0, 0x1E0F, 0x2010, 0, 0, false, 16, 0},
        {"across the window's end", 0x48D0, 0x1E0F, 0x20F0, 4, 0, false, 8, 0},
        {"a long straddling the window's end", 0x48D0, 0x1E0F, 0x20F2, 0, 0, false, 7, 0},
        {"below the window into it", 0x48D0, 0xFFFF, 0x1FE0, 0, 0, false, 16, 0},
        {"the window moved by its own handler", 0x48D0, 0x1E0F, 0x20F0, 0, 3, false, 16, 0},
        {"-(A0) down across the window's start", 0x48E0, 0xF078, 0x2008, 4, 0, false, 4, 0},
        {"-(A0) with A7 and D0", 0x48E0, 0x8001, 0x2004, 0, 0, false, 2, 0},
        {"-(A0) from RAM down into the window", 0x48E0, 0xF078, 0x2108, 4, 0, false, 12, 0},
        // RAM's record first, the window after it: the direct store, then
        // the window's calls from the general way, with the cycles so far.
        {"RAM before the window", 0x48D0, 0x1E0F, 0x20F0, 4, 0, false, 8, 0, true},
        {"-(A0) with RAM before the window", 0x48E0, 0xF078, 0x2008, 4, 0, false, 4, 0, true},
        // The request is taken after the long's second call, before RAM's record.
        {"a bus error requested by the handler", 0x48D0, 0x1E0F, 0x2010, 0, 0, true, 2, 0x2010},
        {"RAM's end: the third long in no region", 0x48D0, 0x000F, 0x3FFFF8, 0, 0, false, 0, 0x400000},
        {"an odd address", 0x48D0, 0x0003, 0x2011, 0, 0, false, 0, 0x2011},
    };
    struct Outcome {
        std::vector<Access> log;
        std::vector<uint32_t> memory;  // the window's surroundings
        uint32_t faultAddress;         // the access address of the bus or address error, if any
    };
    for (const Case& c : cases) {
        MemoryRegion list[4];
        auto prepare = [&] {
            SetUp();
            Vector(2, 0x3000);
            Vector(3, 0x3000);
            list[c.ramFirst ? 1 : 0] = {0x2000, 0x20FF, RegionHandler{.write = CpuTest::RecWriteWord}, 0};
            list[c.ramFirst ? 0 : 1] = {0, CpuTest::kRamSize - 1, {nullptr}, 0};
            list[2] = {CpuTest::kIoFirst, CpuTest::kIoLast, RegionHandler{.write = CpuTest::RecWriteWord}, 0};
            list[3] = {RegionListEnd, RegionListEnd, {nullptr}, 0};
            g_cpu.supervisorRegions.writeWord = list;
            g_cpu.currentRegions.writeWord = list;
            movem_runs::g_list = list;
            movem_runs::g_moveAtCall = c.moveAtCall;
            g_recorder.onAccess = movem_runs::MoveWindow;
            g_recorder.waitCycles = c.wait;
            g_recorder.refuse = c.refuse;
            for (unsigned i = 0; i < 16; ++i) (i < 8 ? g_cpu.d[i] : g_cpu.a[i - 8]) = 0x11111111u * (i + 1);
            g_cpu.a[0] = c.a0;
            g_cpu.a[7] = 0x8000;
        };
        auto outcome = [&](uint32_t faultAddress) {
            Outcome o{g_recorder.log, {}, faultAddress};
            for (uint32_t a = 0x1FC0; a < 0x2240; a += 4) o.memory.push_back(Peek32(a));
            for (uint32_t a = 0x3FFFF0; a < CpuTest::kRamSize; a += 4) o.memory.push_back(Peek32(a));
            return o;
        };
        const bool down = c.opcode == 0x48E0;

        prepare();
        Code(0x1000, {c.opcode, c.mask, 0x4E71});
        Start(0x1000, 0x2700, 0x8000);
        g_cpu.a[0] = c.a0;
        Cpu::Execute(0);
        const bool faulted = g_cpu.pc == 0x3000;
        const Outcome movem = outcome(faulted ? Peek32(g_cpu.a[7] + 2) : 0);
        const int32_t movemCycles = g_cpu.odometer;

        prepare();
        Start(0x1000, 0x2700, 0x8000);
        g_cpu.a[0] = c.a0;
        uint32_t address = c.a0, faultAddress = 0;
        try {
            for (uint32_t m = c.mask; m; m &= m - 1) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(m));
                const unsigned reg = down ? 15 - bit : bit;
                const uint32_t v = reg < 8 ? g_cpu.d[reg] : g_cpu.a[reg - 8];
                if (down) {
                    address -= 4;
                    g_cpuRun.cycles -= 8;
                }
                Cpu::WriteLong(address, v);
                if (!down) {
                    address += 4;
                    g_cpuRun.cycles -= 8;
                }
            }
        } catch (const Cpu::InstructionAbort&) {
            faultAddress = Peek32(g_cpu.a[7] + 2);
        }
        const int32_t singleCycles = -g_cpuRun.cycles;
        g_cpuRun = CpuRunState{};
        const Outcome single = outcome(faultAddress);

        EXPECT_EQ(movem.log.size(), c.calls) << c.name;
        EXPECT_EQ(movem.faultAddress, c.fault) << c.name;
        EXPECT_EQ(faulted, c.fault != 0) << c.name;
        EXPECT_EQ(movem.faultAddress, single.faultAddress) << c.name;
        if (!faulted) {
            EXPECT_EQ(movemCycles, singleCycles + 8) << c.name;
        }
        EXPECT_EQ(movem.memory, single.memory) << c.name;
        ASSERT_EQ(movem.log.size(), single.log.size()) << c.name;
        for (size_t i = 0; i < movem.log.size(); ++i) {
            const Access &got = movem.log[i], &want = single.log[i];
            EXPECT_EQ(got.address, want.address) << c.name << " call " << i;
            EXPECT_EQ(got.value, want.value) << c.name << " call " << i;
            EXPECT_EQ(got.time, want.time) << c.name << " call " << i;
            EXPECT_EQ(got.ioMark != 0, want.ioMark != 0) << c.name << " call " << i;
        }
    }
}

TEST_F(Bus, ByteAccessesUseTheSwappedLayout) {
    Poke16(0x2000, 0xABCD);
    EXPECT_EQ(Cpu::ReadByte(0x2000), 0xABu);
    EXPECT_EQ(Cpu::ReadByte(0x2001), 0xCDu);
    EXPECT_EQ(Cpu::ReadByte(0x500000), 0xFFu) << "no region: all ones";
    EXPECT_EQ(Cpu::ReadWord(0x500000), 0xFFFFu);
    Cpu::WriteByte(0x2001, 0x12);
    EXPECT_EQ(Peek16(0x2000), 0xAB12u);
    Cpu::WriteByte(0xF00003, 0x77);
    ASSERT_EQ(g_recorder.log.size(), 1u);
    EXPECT_EQ(g_recorder.log[0].kind, 'B');
    EXPECT_EQ(g_recorder.log[0].address, 0xF00003u);
    // The top byte of an address is ignored.
    EXPECT_EQ(Cpu::ReadWord(0xFF002000), 0xAB12u);
}

TEST_F(Bus, RecordsPointingPastTheBlockNeverReachOutsideIt) {
    // A broken record whose host base lies beyond the block: reads give all
    // ones, writes are dropped, fetches give 0xFFFF (a line-F trap).
    readWord[1].hostBase = CpuTest::kRamSize;
    writeWord[1].hostBase = 0xFFFFFFF0;
    EXPECT_EQ(Cpu::ReadWord(0x10), 0xFFFFu);
    EXPECT_EQ(Cpu::ReadLong(0x10), 0xFFFFFFFFu);
    Cpu::WriteWord(0x20, 0x1234);  // lands at offset 0x10: inside the block again
    Cpu::WriteWord(0x0E, 0x5678);  // offset 0xFFFFFFFE: dropped
    EXPECT_EQ(Peek16(0x10), 0x1234u);
    writeWord[1].hostBase = 0;
    readWord[1].hostBase = 0;
    fetch[0].hostOffset = 0x7FFFFFFF;
    Vector(11, 0x3000);
    Start(0x1000);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x3000u) << "the fetch read 0xFFFF: a line-F trap";
    EXPECT_EQ(Peek32(0x8000 - 4), 0x1000u);
}

// Longs whose two words fall on either side of the block's end: each word is
// tested on its own (a host offset that wraps past 2^32 lands at the start of
// the block again), with the RAM record searched first or second.
TEST_F(Bus, LongsAtTheEndOfTheBlockTestEachWord) {
    struct Case {
        uint32_t hostBase;  // of the record, so that address 0x10 lands at hostBase + 0x10
        uint32_t read;      // ReadLong(0x10)
        uint32_t atEnd;     // the block's last word after WriteLong(0x10, 0x11223344)
        uint32_t atStart;   // the block's first word after it
    } cases[] = {
        {CpuTest::kRamSize - 2 - 0x10, 0xABCDFFFF, 0x1122, 0x5555},  // low word past the end
        {0xFFFFFFFE - 0x10, 0xFFFF5555, 0xABCD, 0x3344},             // high word past the end
        {0xFFFFFFF0 - 0x10, 0xFFFFFFFF, 0xABCD, 0x5555},             // both past the end
    };
    for (bool ramFirst : {false, true}) {
        for (const Case& c : cases) {
            SetUp();
            if (ramFirst) {
                std::swap(readWord[0], readWord[1]);
                std::swap(writeWord[0], writeWord[1]);
            }
            int ram = ramFirst ? 0 : 1;
            Poke16(0, 0x5555);
            Poke16(CpuTest::kRamSize - 2, 0xABCD);
            readWord[ram].hostBase = c.hostBase;
            writeWord[ram].hostBase = c.hostBase;
            EXPECT_EQ(Cpu::ReadLong(0x10), c.read) << std::hex << c.hostBase << " " << ramFirst;
            Cpu::WriteLong(0x10, 0x11223344);
            EXPECT_EQ(Peek16(CpuTest::kRamSize - 2), c.atEnd) << std::hex << c.hostBase << " " << ramFirst;
            EXPECT_EQ(Peek16(0), c.atStart) << std::hex << c.hostBase << " " << ramFirst;
            EXPECT_TRUE(g_recorder.log.empty());
        }
    }
}

TEST_F(Bus, DebugReadWord) {
    Poke16(0x2000, 0x1234);
    Poke8(0x3FFFFF, 0xAB);
    EXPECT_EQ(Cpu::DebugReadWord(0x2000), 0x1234u);
    EXPECT_EQ(Cpu::DebugReadWord(0x2001), 0x3400u | Peek8(0x2002));
    EXPECT_EQ(Cpu::DebugReadWord(0x3FFFFF), 0xABFFu) << "each byte through its own region";
    EXPECT_EQ(Cpu::DebugReadWord(0x500000), 0xFFFFFFFFu);
    g_recorder.refuse = true;
    g_recorder.readValue = 0x4321;
    EXPECT_EQ(Cpu::DebugReadWord(0xF00000), 0x4321u);
    EXPECT_EQ(g_cpuBusErrorPending, 0) << "nothing left behind for the running program";
    EXPECT_EQ(g_cpuRemainingCycles, -1);
}

TEST_F(Bus, DebugReadWordUsesTheSupervisorList) {
    MemoryRegion userWord[2] = {{0, 15, RegionHandler{.read = CpuTest::RecReadWord}, 0},
                                {RegionListEnd, RegionListEnd, {nullptr}, 0}};
    g_cpu.userRegions.readWord = userWord;
    g_cpu.currentRegions = g_cpu.userRegions;
    g_cpu.sr = 0;
    Poke16(4, 0x00FC);
    EXPECT_EQ(Cpu::DebugReadWord(4), 0x00FCu);
    EXPECT_TRUE(g_recorder.log.empty());
}

TEST_F(Bus, DebugWriteByte) {
    EXPECT_EQ(Cpu::DebugWriteByte(0x500000, 1), -1);
    EXPECT_NE(Cpu::DebugWriteByte(0x2001, 0x5A), -1);
    EXPECT_EQ(Peek8(0x2001), 0x5Au);
    g_recorder.refuse = true;
    EXPECT_NE(Cpu::DebugWriteByte(0xF00001, 0x11), -1);
    EXPECT_EQ(g_cpuBusErrorPending, 0);
    ASSERT_EQ(g_recorder.log.size(), 1u);
    EXPECT_EQ(g_recorder.log[0].value, 0x11u);
}

}  // namespace
