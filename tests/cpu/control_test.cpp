// Program-control instructions and the execution loop's slice accounting.
#include "tests/cpu/cpu_fixture.h"

namespace {

using CpuTest::CpuFixture;

class Control : public CpuFixture {};

int g_resetCalls = 0;
int32_t g_resetCharge = 0;
bool g_resetEndsSlice = false;
void CountingReset() {
    ++g_resetCalls;
    g_cpuRemainingCycles -= g_resetCharge;
    if (g_resetEndsSlice) Cpu::EndTimeSlice();
}

// A small program from reset through JSR, RTS, TRAP, RTE, MOVE to SR, STOP, an
// interrupt and RESET, with the odometer checked across slices.
TEST_F(Control, ProgramFromResetAcrossSlices) {
    Poke32(0, 0x8000);  // reset SSP
    Poke32(4, 0x1000);  // reset PC
    Vector(32, 0x3000);
    Vector(25, 0x3100);
    Code(0x1000, {0x4EB9, 0x0000, 0x2000,  // JSR $2000       20
                  0x4E40,                  // TRAP #0         34 -> 36
                  0x46FC, 0x2000,          // MOVE #$2000,SR  16
                  0x4E72, 0x2000,          // STOP #$2000     4
                  0x4E70,                  // RESET           132
                  0x4E71});
    Code(0x2000, {0x4E75});  // RTS   16
    Code(0x3000, {0x4E73});  // RTE   20
    Code(0x3100, {0x4E73});
    g_cpu.resetCallback = CountingReset;
    g_resetCalls = 0;
    g_resetCharge = 8;
    g_resetEndsSlice = false;

    ASSERT_EQ(Cpu::Reset(), 0);
    EXPECT_EQ(g_cpu.a[7], 0x8000u);
    EXPECT_EQ(g_cpu.pc, 0x1000u);
    EXPECT_EQ(g_cpu.sr, 0x2700);

    // RTE ends the slice however much budget is left.
    EXPECT_EQ(Cpu::Execute(1000), ExecuteNormal);
    EXPECT_EQ(g_cpu.pc, 0x1008u);
    EXPECT_EQ(g_cpu.odometer, 20 + 16 + 36 + 20);
    EXPECT_EQ(Peek32(0x7FFC), 0x1008u);  // TRAP's frame over JSR's return address
    EXPECT_EQ(Peek16(0x7FFA), 0x2700u);
    EXPECT_EQ(g_cpu.a[7], 0x8000u);

    // MOVE to SR uses the whole budget of 16.
    EXPECT_EQ(Cpu::Execute(16), ExecuteNormal);
    EXPECT_EQ(g_cpu.sr, 0x2000);
    EXPECT_EQ(g_cpu.odometer, 108);

    // STOP: the rest of the slice counts as used.
    EXPECT_EQ(Cpu::Execute(100), ExecuteNormal);
    EXPECT_EQ(g_cpu.stopAndPending & 1, 1);
    EXPECT_EQ(g_cpu.pc, 0x1010u);
    EXPECT_EQ(g_cpu.odometer, 208);
    EXPECT_EQ(Cpu::Execute(1000), ExecuteNormal);  // stopped: time passes
    EXPECT_EQ(g_cpu.odometer, 1208);
    EXPECT_EQ(Cpu::Execute(0), ExecuteNormal);  // a budget below 1 does not move it back
    EXPECT_EQ(Cpu::Execute(-40), ExecuteNormal);
    EXPECT_EQ(g_cpu.odometer, 1208);

    // A level-1 request wakes it and is taken (mask 0) at the next slice's start.
    EXPECT_EQ(Cpu::RequestInterrupt(1, -1), 0);
    EXPECT_EQ(g_cpu.stopAndPending & 1, 0);
    EXPECT_EQ(Cpu::Execute(400), ExecuteNormal);  // 56 + RTE 20, which ends the slice
    EXPECT_EQ(g_cpu.odometer, 1208 + 76);
    EXPECT_EQ(g_cpu.pc, 0x1010u);

    // RESET with a callback that charges 8 more: one instruction for budget 0.
    EXPECT_EQ(Cpu::Execute(0), ExecuteNormal);
    EXPECT_EQ(g_resetCalls, 1);
    EXPECT_EQ(g_cpu.odometer, 1208 + 76 + 140);
    EXPECT_EQ(g_cpu.pc, 0x1012u);
}

TEST_F(Control, LastInstructionOverrunsTheBudget) {
    Code(0x1000, {0x4EB9, 0x0000, 0x2000});
    Code(0x2000, {0x4E71, 0x4E71});
    Start(0x1000);
    Cpu::Execute(8);  // JSR takes 20
    EXPECT_EQ(g_cpu.odometer, 20);
    EXPECT_EQ(g_cpu.pc, 0x2000u);
    Cpu::Execute(-4);  // one instruction
    EXPECT_EQ(g_cpu.odometer, 24);
    EXPECT_EQ(g_cpu.pc, 0x2002u);
}

TEST_F(Control, EndTimeSliceFromTheResetCallback) {
    Code(0x1000, {0x4E70, 0x4E71, 0x4E71});
    Start(0x1000);
    g_cpu.resetCallback = CountingReset;
    g_resetCharge = 0;
    g_resetEndsSlice = true;
    EXPECT_EQ(Cpu::Execute(1000), ExecuteNormal);
    EXPECT_EQ(g_cpu.odometer, 132);
    EXPECT_EQ(g_cpu.pc, 0x1002u);
    g_resetEndsSlice = false;
    Cpu::EndTimeSlice();  // between slices: no effect
    EXPECT_EQ(g_cpuSliceCycles, 0);
    EXPECT_EQ(g_cpuRemainingCycles, -1);
}

TEST_F(Control, ResetWithoutCallbackReturnsItsAddress) {
    Code(0x1000, {0x4E71, 0x4E70, 0x4E71});
    Start(0x1000);
    EXPECT_EQ(Cpu::Execute(1000), 0x1002u);
    EXPECT_EQ(g_cpu.pc, 0x1002u);
    EXPECT_EQ(g_cpu.odometer, 4);  // the NOP only
}

TEST_F(Control, PrivilegedInstructionsInUserMode) {
    // RTE, STOP, RESET, MOVE USP, MOVE to SR (also with extension words).
    for (uint16_t op : {0x4E73, 0x4E72, 0x4E70, 0x4E60, 0x4E68, 0x46FC, 0x46F9}) {
        SetUp();
        Vector(8, 0x3000);
        Code(0x1000, {op, 0x2700, 0x0000});
        Start(0x1000, 0x0000);
        Step();
        EXPECT_EQ(g_cpu.pc, 0x3000u) << std::hex << op;
        EXPECT_EQ(Peek32(Ssp() + 2), 0x1000u) << "stacked PC is the opcode's address";
        EXPECT_EQ(g_cpu.odometer, 36);
        EXPECT_EQ(g_cpuLastInstructionCycles, 34);
        EXPECT_EQ(g_cpu.stopAndPending & 1, 0);
    }
}

TEST_F(Control, IllegalWordsTakeVectorFour) {
    for (uint16_t op : {0x4E74, 0x4E7A, 0x4AFA, 0x4AFC, 0x4AFB, 0x42C0}) {
        SetUp();
        Cpu::BuildOpcodeTable();
        ASSERT_EQ(g_opcodeTable[op], &Cpu::IllegalInstruction) << std::hex << op;
        Vector(4, 0x3000);
        Code(0x1000, {op});
        Start(0x1000);
        Step();
        EXPECT_EQ(g_cpu.pc, 0x3000u) << std::hex << op;
        EXPECT_EQ(Peek32(0x8000 - 4), 0x1000u);
        EXPECT_EQ(g_cpu.odometer, 36);
    }
}

TEST_F(Control, TrapVectorsAndTrapv) {
    struct Case {
        uint16_t op;
        uint16_t sr;
        int vector;  // -1: no exception
        int32_t cycles;
        int32_t exact;
    } cases[] = {
        {0x4E40, 0x2700, 32, 36, 34},
        {0x4E4F, 0x2700, 47, 36, 34},
        {0x4E76, 0x2702, 7, 40, 38},
        {0x4E76, 0x2700, -1, 4, 4},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.vector >= 0) Vector(c.vector, 0x3000);
        Code(0x1000, {c.op});
        Start(0x1000, c.sr);
        Step();
        EXPECT_EQ(g_cpu.pc, c.vector >= 0 ? 0x3000u : 0x1002u) << std::hex << c.op;
        if (c.vector >= 0) {
            EXPECT_EQ(Peek32(0x8000 - 4), 0x1002u);
        }
        EXPECT_EQ(g_cpu.odometer, c.cycles);
        EXPECT_EQ(g_cpuLastInstructionCycles, c.exact);
    }
}

TEST_F(Control, LinkAndUnlinkThroughA7) {
    Code(0x1000, {0x4E57, 0xFFF8,  // LINK A7,#-8
                  0x4E5F});        // UNLK A7
    Start(0x1000, 0x2700, 0x1000);
    Step();
    EXPECT_EQ(Peek32(0x0FFC), 0x1000u);
    EXPECT_EQ(g_cpu.a[7], 0x0FF4u);
    EXPECT_EQ(g_cpu.odometer, 16);
    g_cpu.a[7] = 0x2000;
    Poke32(0x2000, 0x3000);
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x3000u);
    EXPECT_EQ(g_cpu.odometer, 28);
}

TEST_F(Control, LinkReadsItsDisplacementFromMemory) {
    // LINK A6,#d then NOP: the next opcode is fetched afresh after the direct read.
    Code(0x1000, {0x4E56, 0x0010, 0x4E71});
    Start(0x1000, 0x2700, 0x8000);
    g_cpu.a[6] = 0x12345678;
    Step(2);
    EXPECT_EQ(Peek32(0x7FFC), 0x12345678u);
    EXPECT_EQ(g_cpu.a[6], 0x7FFCu);
    EXPECT_EQ(g_cpu.a[7], 0x800Cu);
    EXPECT_EQ(g_cpu.pc, 0x1006u);
}

TEST_F(Control, RteToUserMode) {
    Code(0x1000, {0x4E73});
    Start(0x1000, 0x2700, 0x8000, 0x6000);
    Poke16(0x8000, 0x0015);
    Poke32(0x8002, 0x2000);
    Cpu::Execute(100);
    EXPECT_EQ(g_cpu.sr, 0x0015);
    EXPECT_EQ(g_cpu.pc, 0x2000u);
    EXPECT_EQ(g_cpu.a[7], 0x6000u);
    EXPECT_EQ(g_cpu.otherStackPointer, 0x8006u);
    EXPECT_EQ(g_cpu.odometer, 20);  // the slice ended after RTE
}

TEST_F(Control, StatusRegisterWritesKeepOnlyRealBits) {
    Code(0x1000, {0x4E73});
    Start(0x1000);
    Poke16(0x8000, 0xFFFF);
    Poke32(0x8002, 0x2000);
    Cpu::Execute(100);
    EXPECT_EQ(g_cpu.sr, 0xA71F);

    SetUp();
    Code(0x1000, {0x4E72, 0xFFFF});
    Start(0x1000);
    Cpu::Execute(100);
    EXPECT_EQ(g_cpu.sr, 0xA71F);

    SetUp();
    Code(0x1000, {0x46FC, 0xFFFF, 0x44FC, 0x0000});
    Start(0x1000);
    Step();
    EXPECT_EQ(g_cpu.sr, 0xA71F);
    g_cpu.sr &= 0x7FFF;  // no trace for the next step
    Step();
    EXPECT_EQ(g_cpu.sr, 0x2700);  // MOVE to CCR leaves the system byte
}

TEST_F(Control, MoveFromSrAndToCcr) {
    Code(0x1000, {0x40C0,                    // MOVE SR,D0 (user mode allowed)
                  0x44FC, 0xFFFF,            // MOVE #$FFFF,CCR
                  0x40F9, 0x0000, 0x3000});  // MOVE SR,$3000.L
    Start(0x1000, 0x0015);
    g_cpu.d[0] = 0xABCD0000;
    Step();
    EXPECT_EQ(g_cpu.d[0], 0xABCD0015u);
    EXPECT_EQ(g_cpu.odometer, 8);
    Step();
    EXPECT_EQ(g_cpu.sr, 0x001F);
    Step();
    EXPECT_EQ(Peek16(0x3000), 0x001Fu);
}

TEST_F(Control, MoveToSrFromTheStackEntersUserMode) {
    Code(0x1000, {0x46DF});  // MOVE (A7)+,SR
    Start(0x1000, 0x2700, 0x8000, 0x6000);
    Poke16(0x8000, 0x0000);
    Step();
    EXPECT_EQ(g_cpu.sr, 0x0000);
    EXPECT_EQ(g_cpu.a[7], 0x6000u);
    EXPECT_EQ(g_cpu.otherStackPointer, 0x8002u);
}

TEST_F(Control, MoveUsp) {
    Code(0x1000, {0x4E63, 0x4E6C});  // MOVE A3,USP; MOVE USP,A4
    Start(0x1000);
    g_cpu.a[3] = 0x123456;
    Step(2);
    EXPECT_EQ(g_cpu.otherStackPointer, 0x123456u);
    EXPECT_EQ(g_cpu.a[4], 0x123456u);
    EXPECT_EQ(g_cpu.odometer, 8);
}

TEST_F(Control, JmpAndJsrTargetsTimesAndCredit) {
    struct Case {
        std::initializer_list<uint16_t> code;
        uint32_t target;
        int32_t jmpCycles;  // JSR: + 8
        bool clearsCredit;
    } cases[] = {
        {{0x4ED0}, 0x2000, 8, true},                       // (A0)
        {{0x4EE8, 0x0010}, 0x2010, 10, false},             // d16(A0)
        {{0x4EF0, 0x1804}, 0x2000 + 4 + 0x10, 14, false},  // d8(A0,D1.L)
        {{0x4EF8, 0x2400}, 0x2400, 10, false},             // abs.W
        {{0x4EF9, 0x0001, 0x2000}, 0x12000, 12, true},     // abs.L
        {{0x4EFA, 0x0100}, 0x1002 + 0x100, 10, false},     // d16(PC)
        {{0x4EFB, 0x10FE}, 0x1002 - 2 + 0x10, 14, false},  // d8(PC,D1.W)
    };
    for (bool jsr : {false, true}) {
        for (const Case& c : cases) {
            SetUp();
            std::vector<uint16_t> code(c.code);
            if (jsr) code[0] = static_cast<uint16_t>(code[0] - 0x40);
            uint32_t a = 0x1000;
            for (uint16_t w : code) {
                Poke16(a, w);
                a += 2;
            }
            Start(0x1000);
            g_cpu.a[0] = 0x2000;
            g_cpu.d[1] = 0x10;
            g_cpuPairingCredit = 4;
            Step();
            int32_t cycles = c.jmpCycles + (jsr ? 8 : 0);
            EXPECT_EQ(g_cpu.pc, c.target) << std::hex << code[0];
            EXPECT_EQ(g_cpuLastInstructionCycles, cycles) << std::hex << code[0];
            EXPECT_EQ(g_cpu.odometer, (cycles + 3) & ~3);
            EXPECT_EQ(g_cpuPairingCredit, c.clearsCredit ? 0 : 4) << std::hex << code[0];
            if (jsr) {
                EXPECT_EQ(Peek32(0x7FFC), a);
            }
        }
    }
}

TEST_F(Control, JumpToAnOddAddressRaisesNothing) {
    Code(0x1000, {0x4EF9, 0x0000, 0x2001});
    Start(0x1000);
    Step();
    EXPECT_EQ(g_cpu.pc, 0x2001u);
    EXPECT_EQ(g_cpu.a[7], 0x8000u);
}

TEST_F(Control, JumpWithAnotherTopByteKeepsIt) {
    Code(0x1000, {0x4EF9, 0x0100, 0x2000});
    Code(0x2000, {0x4E71});
    Start(0x1000);
    Step(2);
    EXPECT_EQ(g_cpu.pc, 0x01002002u);
}

TEST_F(Control, InstructionsRunFromThePrefetchNotFromMemory) {
    // MOVE SR,$1004.W stores into the two words after its own last word; they
    // are already prefetched, so the NOPs there still run.
    Code(0x1000, {0x40F8, 0x1004, 0x4E71, 0x4E71});
    Start(0x1000, 0x2700);
    Step(3);
    EXPECT_EQ(Peek16(0x1004), 0x2700u);
    EXPECT_EQ(g_cpu.pc, 0x1008u);
    EXPECT_EQ(g_cpu.odometer, 16 + 4 + 4);
}

}  // namespace
