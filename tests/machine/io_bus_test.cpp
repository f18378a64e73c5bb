// The I/O bus and the memory map through the processor's own bus routines:
// value, bus error and wait cycles of every page row on both machines.
#include <algorithm>
#include <iterator>
#include <string>

#include "video/shifter.h"
#include "tests/machine/machine_fixture.h"

namespace {

using MachineTest::Kind;
using MachineTest::MachineFixture;

enum class On { St, Ste, Both };

struct Row {
    Kind kind;
    uint32_t address;
    On machine;
    uint32_t value;  // read: expected; write: written
    bool busError;
    int32_t wait;
    bool user = false;
};

constexpr Kind RB = Kind::ReadByte, RW = Kind::ReadWord, RL = Kind::ReadLong, WB = Kind::WriteByte,
               WW = Kind::WriteWord, WL = Kind::WriteLong;
constexpr bool BE = true, OK = false;

const char* KindName(Kind k) {
    static const char* names[] = {"byte read", "word read", "long read", "byte write", "word write", "long write"};
    return names[static_cast<int>(k)];
}

bool IsRead(Kind k) { return k == RB || k == RW || k == RL; }

class IoBusTable : public MachineFixture {
protected:
    // Register contents the rows read back.
    void SetUpRegisters() {
        g_memoryConfig = 0x5A;
        g_shifterRegs[0x01] = 0x07;
        g_shifterRegs[0x0d] = 0x44;
        g_shifterRegs[0x40] = 0x07;
        g_shifterRegs[0x41] = 0x77;
        g_videoCounter = 0x0781F6;
        g_ymSelect = 7;
        g_ymRegs[7] = 0xEF;
        g_dmaSoundRegs[0x01] = 0x03;
        g_dmaSoundRegs[0x09] = 0x12;
        g_dmaSoundRegs[0x13] = 0x5C;
        g_shifterRegs[0x65] = 0x3A;
        g_blitterRegs[0x00] = 0xAB;
        g_blitterRegs[0x01] = 0xCD;
        g_mfpRegs[MfpReg::Gpip] = 0x30;
        g_ymWaitCounter = 0;
        PokeWord(0x000004, 0xBEEF);
    }

    // One access on a machine (1: STE) and in a mode (1: user), with no
    // fault left from before; `where` names it for the failure messages.
    MachineTest::Outcome RunOn(int ste, int user, Kind kind, uint32_t address, uint32_t value, std::string& where) {
        char text[80];
        std::snprintf(text, sizeof text, "%s of 0x%06x on an %s in %s mode", KindName(kind), address,
                      ste ? "STE" : "ST", user ? "user" : "supervisor");
        where = text;
        Machine = ste;
        g_cpuBusErrorPending = 0;
        return RunOne(kind, address, value, user != 0);
    }
    // The access address in the bus error's frame.
    static uint32_t StackedAddress() {
        const uint32_t frame = g_cpu.a[7];
        return (PeekWord(frame + 2) << 16) | PeekWord(frame + 4);
    }
};

const Row kRows[] = {
    // 0xff80: memory configuration.
    {RB, 0xff8000, On::Both, 0xFF, OK, 0},
    {RB, 0xff8001, On::Both, 0x5A, OK, 0},
    {RW, 0xff8000, On::Both, 0xFF5A, OK, 0},
    {RB, 0xff80ff, On::Both, 0xFF, OK, 0},
    {RW, 0xff8002, On::Both, 0xFFFF, OK, 0},
    {WB, 0xff8000, On::Both, 0x12, OK, 0},
    {WW, 0xff8002, On::Both, 0x1234, OK, 0},
    // Pages with no chip refuse reads and writes; a long access faults once.
    {RB, 0xff8100, On::Both, 0xFF, BE, 0},
    {RB, 0xff8400, On::Both, 0xFF, BE, 0},
    {RW, 0xff8400, On::Both, 0xFFFF, BE, 0},
    {RL, 0xff8400, On::Both, 0xFFFFFFFF, BE, 0},
    {WB, 0xff8400, On::Both, 0x12, BE, 0},
    {WW, 0xff8700, On::Both, 0x1234, BE, 0},
    {WL, 0xff8400, On::Both, 0x12345678, BE, 0},
    {WB, 0xff8b00, On::Both, 0x12, BE, 0},
    {RW, 0xfff9fe, On::Both, 0xFFFF, BE, 0},
    {WB, 0xfffb01, On::Both, 0x12, BE, 0},
    {WW, 0xfffe00, On::Both, 0x1234, BE, 0},
    {RB, 0xffffff, On::Both, 0xFF, BE, 0},
    // 0xff82: shifter images and the video address counter (counter 0x0781F6).
    {RB, 0xff8200, On::Both, 0xFF, OK, 0},
    {RB, 0xff8201, On::Both, 0x07, OK, 0},
    {RW, 0xff8200, On::Both, 0xFF07, OK, 0},
    {RB, 0xff8205, On::Both, 0x07, OK, 0},
    {RB, 0xff8207, On::Both, 0x82, OK, 0},
    {RB, 0xff8209, On::Both, 0xF6, OK, 0},
    {RW, 0xff8206, On::Both, 0xFF82, OK, 0},
    {RB, 0xff820d, On::St, 0xFF, OK, 0},
    {RB, 0xff820d, On::Ste, 0x44, OK, 0},
    {RW, 0xff8240, On::Both, 0x0777, OK, 0},
    {RW, 0xff8210, On::Both, 0xFFFF, OK, 0},
    {WB, 0xff8210, On::Both, 0x12, OK, 0},
    {WB, 0xff820d, On::St, 0x12, OK, 0},
    {RB, 0xff8265, On::Ste, 0x3A, OK, 0},
    {RB, 0xff8265, On::St, 0xFF, OK, 0},
    {RB, 0xff8266, On::Both, 0xFF, OK, 0},
    // 0xff86: the floppy controller's handlers, no waits.
    {RW, 0xff8600, On::Both, 0xFFFF, OK, 0},
    {RB, 0xff8601, On::Both, 0xFF, OK, 0},
    {WW, 0xff8600, On::Both, 0x1234, OK, 0},
    // 0xff88: the YM2149, repeating every 4 bytes; a first access costs 4.
    {RB, 0xff8800, On::Both, 0x2F, OK, 4},
    {RB, 0xff8801, On::Both, 0xFF, OK, 4},
    {RB, 0xff8802, On::Both, 0x07, OK, 4},
    {RB, 0xff88fe, On::Both, 0x07, OK, 4},
    {RW, 0xff8800, On::Both, 0x2FFF, OK, 4},
    {RW, 0xff8802, On::Both, 0x07FF, OK, 4},
    {RL, 0xff8800, On::Both, 0x2FFF07FF, OK, 4},
    {WB, 0xff8803, On::Both, 0x12, OK, 4},
    {WL, 0xff8800, On::Both, 0x07003F00, OK, 4},
    // 0xff89: STE DMA sound; every access refused on an ST.
    {RB, 0xff8901, On::St, 0, BE, 0},
    {RW, 0xff8900, On::St, 0, BE, 0},
    {WB, 0xff8901, On::St, 0x01, BE, 0},
    {WW, 0xff8900, On::St, 0x0001, BE, 0},
    {RB, 0xff8901, On::Ste, 0x03, OK, 0},
    {RB, 0xff8900, On::Ste, 0xFF, OK, 0},
    {RW, 0xff8908, On::Ste, 0xFF12, OK, 0},
    {RW, 0xff8922, On::Ste, 0x0000, OK, 0},
    {RW, 0xff8926, On::Ste, 0xFFFF, OK, 0},
    {RB, 0xff89ff, On::Ste, 0xFF, OK, 0},
    // The ends of the register run 0x0e-0x13 and of the page's STE registers.
    {RB, 0xff8913, On::Ste, 0x5C, OK, 0},
    {RW, 0xff8912, On::Ste, 0xFF5C, OK, 0},
    {RB, 0xff8914, On::Ste, 0xFF, OK, 0},
    {RW, 0xff8914, On::Ste, 0xFFFF, OK, 0},
    {WW, 0xff8908, On::Ste, 0x1234, OK, 0},
    // 0xff8a: STE blitter, refused on an ST.
    {RB, 0xff8a3c, On::St, 0, BE, 0},
    {WW, 0xff8a3c, On::St, 0x1234, BE, 0},
    {RW, 0xff8a00, On::Ste, 0xABCD, OK, 0},
    {RB, 0xff8aff, On::Ste, 0xFF, OK, 0},
    {WW, 0xff8a3c, On::Ste, 0x1234, OK, 0},
    // 0xfffa: the MFP, 4 wait cycles at every access.
    {RB, 0xfffa01, On::Both, 0xB0, OK, 4},
    {RB, 0xfffa00, On::Both, 0xFF, OK, 4},
    {RB, 0xfffa31, On::Both, 0xFF, OK, 4},
    {RW, 0xfffa16, On::Both, 0xFF08, OK, 4},
    {RL, 0xfffa00, On::Both, 0xFFB0FF00, OK, 8},
    {WB, 0xfffa41, On::Both, 0x12, OK, 4},
    {WW, 0xfffa30, On::Both, 0x1234, OK, 4},
    {WW, 0xfffa40, On::Both, 0x1234, BE, 4},
    {WL, 0xfffa3e, On::Both, 0x12345678, BE, 8},
    // 0xfffc: the ACIAs; word accesses read all ones and are ignored.
    {RW, 0xfffc00, On::Both, 0xFFFF, OK, 0},
    {WW, 0xfffc00, On::Both, 0x1234, OK, 0},
    {RB, 0xfffc01, On::Both, 0xFF, OK, 0},
    // Memory: ROM and cartridge have no write record; user mode guards 0-15
    // for word and long reads only.
    {WB, 0xfc0000, On::Both, 0x12, BE, 0},
    {WW, 0xfa0000, On::Both, 0x1234, BE, 0},
    {RW, 0x000004, On::Both, 0xBEEF, OK, 0},
    {RW, 0x000004, On::Both, 0, BE, 0, true},
    {RL, 0x00000c, On::Both, 0, BE, 0, true},
    {RB, 0x000004, On::Both, 0xBE, OK, 0, true},
    {RW, 0x000010, On::Both, 0x0000, OK, 0, true},
    {RW, 0xff8001 & ~1u, On::Both, 0xFF5A, OK, 0, true},  // the I/O area in user mode
    {RW, 0x200000, On::Both, 0xFFFF, OK, 0},              // above 2 MB of RAM
    {WW, 0x3ffffe, On::Both, 0x1234, OK, 0},              // RAM writes reach 4 MB
};

TEST_F(IoBusTable, EveryPageRowOnBothMachines) {
    for (const Row& row : kRows) {
        for (int ste = 0; ste < 2; ++ste) {
            if ((row.machine == On::St && ste) || (row.machine == On::Ste && !ste)) continue;
            SetUp();
            Machine = ste;
            SetUpRegisters();
            const auto o = RunOne(row.kind, row.address, row.value, row.user);
            const std::string where = std::string(KindName(row.kind)) + " of 0x" +
                                      [&] {
                                          char b[16];
                                          std::snprintf(b, sizeof b, "%06x", row.address);
                                          return std::string(b);
                                      }() +
                                      (ste ? " on an STE" : " on an ST") + (row.user ? " in user mode" : "");
            EXPECT_EQ(o.busError, row.busError) << where;
            EXPECT_EQ(o.waitCycles, row.wait) << where;
            if (IsRead(row.kind) && !row.busError) {
                ASSERT_EQ(o.values.size(), 1u) << where;
                EXPECT_EQ(o.values[0], row.value) << where;
            }
        }
    }
}

// What a write leaves behind: the register it reaches, or nothing at all
// where the page refuses or ignores it.
struct WriteEffect {
    Kind kind;
    uint32_t address;
    On machine;
    uint32_t value;
    bool busError;
    uint32_t (*read)();  // the state the write should leave
    uint32_t expected;
};

uint32_t MemoryConfig() { return g_memoryConfig; }
uint32_t YmSelect() { return static_cast<uint32_t>(g_ymSelect); }
uint32_t BlitterControlWord() { return (uint32_t{g_blitterRegs[0x3c]} << 8) | g_blitterRegs[0x3d]; }
uint32_t DmaSoundControl() { return g_dmaSoundRegs[0x01]; }
uint32_t SteBaseLow() { return (uint32_t{g_shifterRegs[0x0d]} << 8) | (static_cast<uint32_t>(g_videoBase) & 0xFF); }

const WriteEffect kWriteEffects[] = {
    // The configuration byte: the word's low byte, or a byte write to 0xff8001.
    {WW, 0xff8000, On::Both, 0x1234, OK, MemoryConfig, 0x34},
    {WB, 0xff8001, On::Both, 0x77, OK, MemoryConfig, 0x77},
    {WB, 0xff8000, On::Both, 0x12, OK, MemoryConfig, 0x5A},
    // Every even offset modulo 4 selects, every 4 bytes over the page.
    {WB, 0xff8801, On::Both, 3, OK, YmSelect, 3},
    {WB, 0xff8804, On::Both, 5, OK, YmSelect, 5},
    {WB, 0xff88fd, On::Both, 9, OK, YmSelect, 9},
    // The blitter image takes the word on an STE; an ST stores nothing.
    {WW, 0xff8a3c, On::Ste, 0x1234, OK, BlitterControlWord, 0x1234},
    {WW, 0xff8a3c, On::St, 0x1234, BE, BlitterControlWord, 0x0000},
    {WB, 0xff8901, On::St, 0x01, BE, DmaSoundControl, 0x00},
    // The STE's base low byte is ignored on an ST, without a fault.
    {WB, 0xff820d, On::St, 0x12, OK, SteBaseLow, 0x0000},
};

TEST_F(IoBusTable, WritesReachTheirRegisterOrNothing) {
    for (const WriteEffect& w : kWriteEffects) {
        for (int ste = 0; ste < 2; ++ste) {
            if ((w.machine == On::St && ste) || (w.machine == On::Ste && !ste)) continue;
            SetUp();
            Machine = ste;
            g_memoryConfig = 0x5A;
            g_ymSelect = 0;
            g_blitterRegs[0x3c] = g_blitterRegs[0x3d] = 0;
            g_dmaSoundRegs[0x01] = 0;
            g_shifterRegs[0x0d] = 0;
            g_videoBase = 0;
            const auto o = RunOne(w.kind, w.address, w.value);
            char where[64];
            std::snprintf(where, sizeof where, "%s of 0x%06x on an %s", KindName(w.kind), w.address,
                          ste ? "STE" : "ST");
            EXPECT_EQ(o.busError, w.busError) << where;
            EXPECT_EQ(w.read(), w.expected) << where;
        }
    }
}

// Every palette byte through the bus, both halves of each colour and the
// neighbours of the range: a byte write reaches the image and logs the colour
// of its register; the free byte below and the resolution above log none.
TEST_F(IoBusTable, EveryPaletteByteAndItsNeighbours) {
    for (uint32_t o = 0x3f; o <= 0x60; ++o) {
        SetUp();
        const uint32_t address = 0xff8200 | o;
        const uint32_t value = (o * 7 + 1) & 0x07;
        const uint8_t before = g_shifterRegs[o];
        const auto o1 = RunOne(WB, address, value);
        char where[48];
        std::snprintf(where, sizeof where, "byte write to 0x%06x", address);
        ASSERT_FALSE(o1.busError) << where;
        const bool palette = o >= 0x40 && o <= 0x5f;
        const long logged = g_videoEventWrite - g_videoEvents;
        if (palette) {
            EXPECT_EQ(g_shifterRegs[o], value) << where;
            ASSERT_EQ(logged, 1) << where;
            EXPECT_EQ(g_videoEvents[0].kind & 0xFF, static_cast<int32_t>(o & 0x1E)) << where << ": colour register";
            const auto o2 = RunOne(RB, address);
            ASSERT_EQ(o2.values.size(), 1u);
            EXPECT_EQ(o2.values[0], value) << where << ", read back";
        } else if (o == 0x3f) {
            EXPECT_EQ(g_shifterRegs[o], before) << where;
            EXPECT_EQ(logged, 0) << where;
        } else {
            ASSERT_EQ(logged, 1) << where;
            EXPECT_EQ(g_videoEvents[0].kind & 0xFFFF, 0x22) << where << ": the resolution, not a colour";
        }
    }
}

// The pages that no chip decodes, as first and last page.
struct PageRange {
    uint32_t first, last;
};
const PageRange kNoChipPages[] = {{0xff81, 0xff81}, {0xff83, 0xff85}, {0xff87, 0xff87},
                                  {0xff8b, 0xfff9}, {0xfffb, 0xfffb}, {0xfffd, 0xffff}};

// Every page with no chip, on both machines and in both processor modes: each
// of the four access kinds takes a bus error whose frame holds the access
// address, and a read gives all ones.
TEST_F(IoBusTable, PagesWithNoChipFaultOnEveryAccess) {
    const Kind kinds[] = {RB, RW, WB, WW};
    int pages = 0;
    for (const PageRange& range : kNoChipPages) {
        for (uint32_t page = range.first; page <= range.last; ++page) {
            ++pages;
            // Spread the offsets over each page, odd ones for the bytes.
            const uint32_t byteAddress = (page << 8) | ((page * 37) & 0xFF) | 1;
            const uint32_t wordAddress = (page << 8) | ((page * 53) & 0xFE);
            for (int ste = 0; ste < 2; ++ste) {
                for (int user = 0; user < 2; ++user) {
                    for (Kind kind : kinds) {
                        const bool isByte = kind == RB || kind == WB;
                        const uint32_t address = isByte ? byteAddress : wordAddress;
                        std::string where;
                        const auto o = RunOn(ste, user, kind, address, 0x1234, where);
                        ASSERT_TRUE(o.busError) << where;
                        EXPECT_EQ(StackedAddress(), address) << where << ": stacked address";
                        if (IsRead(kind)) {
                            // The value the bus hands back with the fault.
                            const uint32_t v = isByte ? IoBus::ReadByte(address, nullptr, 0) & 0xFF
                                                      : IoBus::ReadWord(address, nullptr, 0) & 0xFFFF;
                            EXPECT_EQ(v, isByte ? 0xFFu : 0xFFFFu) << where;
                            EXPECT_EQ(g_cpuBusErrorPending, 1) << where;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(pages, 120);
}

// The MFP decodes only the first 0x40 bytes of its page. Every read above
// them faults, on both machines and in both modes, with the access address
// in the frame and the page's 4 wait cycles charged for each word; below
// them the 24 registers and the free bytes between them read as before.
TEST_F(IoBusTable, TheMfpPageFaultsOnReadsAboveItsRegisters) {
    const uint8_t counters[] = {MfpReg::Gpip, MfpReg::Tadr, MfpReg::Tbdr, MfpReg::Tcdr, MfpReg::Tddr};
    auto plainRegister = [&](uint32_t o) {
        return (o & 1) && o <= MfpReg::Udr &&
               std::find(std::begin(counters), std::end(counters), o) == std::end(counters);
    };
    // What a byte read below 0x40 gives: the image for a plain register, all
    // ones between the registers; -1 where the value is a live counter.
    auto byteBelow = [&](uint32_t o) -> int {
        if (plainRegister(o)) return g_mfpRegs[o];
        return (o & 1) && o <= MfpReg::Udr ? -1 : 0xFF;
    };
    for (uint32_t o = 1; o <= MfpReg::Udr; o += 2)
        if (plainRegister(o)) g_mfpRegs[o] = static_cast<uint8_t>(o ^ 0x5A);
    int faults = 0;
    for (int ste = 0; ste < 2; ++ste) {
        for (int user = 0; user < 2; ++user) {
            for (uint32_t o = 0; o <= 0xFF; ++o) {
                for (Kind kind : {RB, RW, RL}) {
                    if (kind != RB && (o & 1)) continue;
                    if (kind == RL && o == 0x3e) continue;  // straddles the edge: its second word faults
                    const uint32_t address = 0xfffa00 | o;
                    std::string where;
                    const auto r = RunOn(ste, user, kind, address, 0, where);
                    const bool above = o >= 0x40;
                    ASSERT_EQ(r.busError, above) << where;
                    // A long read's second word at 0xfffb00 is off the page.
                    EXPECT_EQ(r.waitCycles, kind == RL && o < 0xfe ? 8 : 4) << where;
                    if (above) {
                        ++faults;
                        EXPECT_EQ(StackedAddress(), address) << where << ": stacked address";
                        continue;
                    }
                    ASSERT_EQ(r.values.size(), 1u) << where;
                    const int hi = byteBelow(o), lo = byteBelow(o + 1);
                    if (kind == RB && hi >= 0) EXPECT_EQ(r.values[0], static_cast<uint32_t>(hi)) << where;
                    if (kind == RW && lo >= 0) EXPECT_EQ(r.values[0], 0xFF00u | lo) << where;
                    if (kind == RL && lo >= 0 && byteBelow(o + 3) >= 0)
                        EXPECT_EQ(r.values[0], 0xFF00FF00u | (uint32_t(lo) << 16) | uint32_t(byteBelow(o + 3)))
                            << where;
                }
            }
        }
    }
    EXPECT_EQ(faults, 4 * (0xC0 + 0x60 + 0x60));
    // The debugger sees all ones there and leaves no fault behind.
    for (uint32_t address : {0xfffa40u, 0xfffa7eu, 0xfffaffu}) {
        g_cpuBusErrorPending = 0;
        EXPECT_EQ(Cpu::DebugReadWord(address), 0xFFFFu) << std::hex << address;
        EXPECT_EQ(g_cpuBusErrorPending, 0) << std::hex << address;
    }
}

// The debugger reads such a page as all ones and leaves no fault behind for
// the program it looks at.
TEST_F(IoBusTable, DebuggerReadOfAPageWithNoChipLeavesNoFault) {
    PokeWord(0x4000, 0x2468);
    for (uint32_t address : {0xff8e08u, 0xff8c80u, 0xff8e09u}) {
        g_cpuBusErrorPending = 0;
        EXPECT_EQ(Cpu::DebugReadWord(address), 0xFFFFu) << std::hex << address;
        EXPECT_EQ(g_cpuBusErrorPending, 0) << std::hex << address;
        const auto o = RunOne(RW, 0x4000);
        EXPECT_FALSE(o.busError) << "the program after a debug read of " << std::hex << address;
        ASSERT_EQ(o.values.size(), 1u);
        EXPECT_EQ(o.values[0], 0x2468u);
    }
}

}  // namespace
