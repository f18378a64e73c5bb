// Bus behaviour that spans several accesses or instructions: the YM wait
// rule, the MFP ending the slice, and the reset of the I/O images.
#include "video/frame_renderer.h"
#include "tests/machine/machine_fixture.h"

namespace {

using MachineTest::BusAccess;
using MachineTest::Kind;
using MachineTest::MachineFixture;

class BusSequences : public MachineFixture {};

std::vector<BusAccess> Repeat(Kind kind, uint32_t address, int n) {
    return std::vector<BusAccess>(n, {kind, address, 0});
}

// Within one instruction whose first handler access is to the YM page.
TEST_F(BusSequences, YmWaitsFallOnTheRuleOfEachAccessKind) {
    const struct {
        Kind kind;
        int accesses;
        int32_t wait;
    } cases[] = {
        {Kind::ReadByte, 1, 4},   {Kind::ReadByte, 8, 4},   {Kind::ReadByte, 9, 8},   {Kind::ReadByte, 17, 8},
        {Kind::ReadByte, 18, 12}, {Kind::ReadByte, 27, 16}, {Kind::WriteByte, 9, 8},  {Kind::ReadWord, 4, 4},
        {Kind::ReadWord, 5, 8},   {Kind::ReadWord, 10, 12}, {Kind::ReadWord, 15, 16}, {Kind::WriteWord, 2, 4},
        {Kind::WriteWord, 4, 4},  {Kind::WriteWord, 5, 8},  {Kind::WriteWord, 9, 12}, {Kind::WriteWord, 16, 16},
        {Kind::WriteLong, 1, 4},  {Kind::WriteLong, 2, 4},  {Kind::WriteLong, 3, 8},
    };
    for (const auto& c : cases) {
        SetUp();
        const auto o = Run(Repeat(c.kind, 0xff8800, c.accesses));
        EXPECT_FALSE(o.busError);
        EXPECT_EQ(o.waitCycles, c.wait) << static_cast<int>(c.kind) << " x" << c.accesses;
    }
}

// MOVEP.L to the YM: select, data, select, data as four byte writes.
TEST_F(BusSequences, MovepLongToTheYmCostsOneWait) {
    const auto o = Run({{Kind::WriteByte, 0xff8800, 7},
                        {Kind::WriteByte, 0xff8802, 0x3F},
                        {Kind::WriteByte, 0xff8804, 8},
                        {Kind::WriteByte, 0xff8806, 0x0F}});
    EXPECT_EQ(o.waitCycles, 4);
    EXPECT_EQ(g_ymRegs[7], 0x3F);
    EXPECT_EQ(g_ymRegs[8], 0x0F);
}

// An MFP read first makes the YM write a later access of its instruction: the
// MFP charges every time, the YM only when its shared counter reaches 9.
TEST_F(BusSequences, MfpReadThenYmWriteChargesTheYmOnceInNine) {
    const std::vector<BusAccess> instruction = {{Kind::ReadByte, 0xfffa01, 0}, {Kind::WriteByte, 0xff8802, 0}};
    int32_t total = 0;
    for (int i = 1; i <= 18; ++i) {
        const auto o = Run(instruction);
        const int32_t ymWait = (i % 9 == 0) ? 4 : 0;
        EXPECT_EQ(o.waitCycles, 4 + ymWait) << "instruction " << i;
        total += o.waitCycles;
    }
    EXPECT_EQ(total, 18 * 4 + 2 * 4);
}

// Every byte write to the MFP ends the slice after its instruction, so the
// scheduler sees the interrupt state at once; reads do not.
TEST_F(BusSequences, MfpWritesEndTheSliceReadsDoNot) {
    for (uint32_t address : {0xfffa07u, 0xfffa41u, 0xfffa00u}) {
        SetUp();
        const auto o = Run({{Kind::WriteByte, address, 0xFF}}, false, 0, 4, 1000);
        EXPECT_EQ(g_cpu.odometer, 8) << std::hex << address;  // one probe and its 4 wait cycles
        EXPECT_FALSE(o.busError);
    }
    const auto o = Run({{Kind::ReadByte, 0xfffa01, 0}}, false, 0, 4, 16);
    EXPECT_EQ(g_cpu.odometer, 16);  // two probes of 8 cycles fill the budget
    EXPECT_EQ(o.values.size(), 2u);
}

// MFP register semantics as the processor sees them through the bus.
TEST_F(BusSequences, MfpRegistersThroughTheBus) {
    g_mfpRegs[MfpReg::Ipra] = 0x21;
    Run({{Kind::WriteByte, 0xfffa0b, 0xFE}});
    EXPECT_EQ(g_mfpRegs[MfpReg::Ipra], 0x20);
    g_mfpRegs[MfpReg::Isra] = 0x20;
    Run({{Kind::WriteWord, 0xfffa16, 0x0040}});  // VR from the word's low byte, bit 3 clear
    EXPECT_EQ(g_mfpRegs[MfpReg::Vr], 0x40);
    EXPECT_EQ(g_mfpRegs[MfpReg::Isra], 0);
    // A data-register read advances its timer to the access's cycle. The timer
    // starts at cycle 4, after the first write's wait; 131 cycles later 10 ticks
    // of 125332 units have passed.
    Run({{Kind::WriteByte, 0xfffa1f, 100}, {Kind::WriteByte, 0xfffa19, 0x01}});
    const auto o = Run({{Kind::ReadByte, 0xfffa1f, 0}}, false, 135);
    EXPECT_EQ(o.values[0], 90u);
}

TEST_F(BusSequences, IoResetKeepsWhatTheResetInstructionLeavesAlone) {
    g_memoryConfig = 0x0A;
    g_ymSelect = 9;
    g_ymRegs[7] = 0x00;
    g_ymRegs[8] = 0x0F;
    g_ymRegs[11] = 0x55;
    g_shifterRegs[0x40] = 0x07;
    g_shifterRegs[0x60] = 0x02;
    g_shifterRegs[0x0f] = 0x10;
    g_shifterRegs[0x0a] = 0x02;
    g_videoBase = 0x078000;
    g_videoCounter = 0x079000;
    g_renderResolution = 2;
    g_mfpRegs[MfpReg::Iera] = 0;
    g_mfpRegs[MfpReg::Ipra] = 0xFF;
    g_mfpRegs[MfpReg::Vr] = 0x40;
    g_mfpRegs[MfpReg::Gpip] = 0x12;
    g_mfpRegs[MfpReg::Tadr] = 0x34;
    g_mfpTimers[0].control = 3;
    g_blitterRegs[0x00] = 0x99;

    IoBus::Reset();

    const auto o = Run({{Kind::ReadByte, 0xff8001, 0},
                        {Kind::ReadByte, 0xff8802, 0},
                        {Kind::ReadWord, 0xff8240, 0},
                        {Kind::ReadByte, 0xfffa07, 0},
                        {Kind::ReadByte, 0xfffa09, 0},
                        {Kind::ReadByte, 0xfffa17, 0},
                        {Kind::ReadByte, 0xfffa0b, 0}});
    EXPECT_EQ(o.values, (std::vector<uint32_t>{0x0A, 9, 0x07FF & 0x0700, 0xFF, 0xFF, 0x08, 0x00}));
    EXPECT_EQ(g_ymRegs[7], 0xFF);
    EXPECT_EQ(g_ymRegs[8], 0);
    EXPECT_EQ(g_ymRegs[11], 0x55);
    EXPECT_EQ(g_shifterRegs[0x60], 0);
    EXPECT_EQ(g_shifterRegs[0x0f], 0);
    EXPECT_EQ(g_shifterRegs[0x0a], 0x02);
    EXPECT_EQ(g_videoBase, 0);
    EXPECT_EQ(g_videoCounter, 0);
    EXPECT_EQ(g_renderResolution, 0);
    EXPECT_EQ(g_mfpRegs[MfpReg::Gpip], 0x12);
    EXPECT_EQ(g_mfpRegs[MfpReg::Tadr], 0x34);
    EXPECT_EQ(g_mfpTimers[0].control, 3);  // the timers' own state is not the bus's
    EXPECT_EQ(g_blitterRegs[0x00], 0x99);
}

}  // namespace
