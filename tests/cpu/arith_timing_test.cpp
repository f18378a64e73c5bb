// Timing of opcode lines 8 to F: the cycles charged, the exact time recorded for
// a following short branch, the pairing credit each form leaves, the cycle time
// at which a region handler sees each access, the stale prefetch after the word
// immediate of ADDA, SUBA and CMPA, and how a bus error ends an instruction.
#include <vector>

#include "tests/cpu/instruction_test.h"

namespace {

using CpuTest::Access;
using CpuTest::g_recorder;
using CpuTest::InstructionTest;

struct TimingCase {
    const char* name;
    std::vector<uint16_t> code;
    uint32_t d1;        // the count register of the shifts, a source elsewhere
    int32_t charged;    // cycles taken from the slice
    int32_t exact;      // g_cpuLastInstructionCycles afterwards (kUntouched: not written)
    int32_t creditIn;   // g_cpuPairingCredit before
    int32_t creditOut;  // and after
};

constexpr int32_t kNone = -7;  // InstructionTest::kUntouched

const TimingCase kTimingCases[] = {
    // OR, AND, ADD, SUB <ea>,Dn: parts, exact recorded, credit never touched.
    {"OR.L -(A0),D0", {0x80A0}, 1, 20, 16, 4, 4},
    {"OR.B #imm,D0", {0x803C, 0x1234}, 1, 8, 8, 4, 4},
    {"AND.L #imm,D0", {0xC0BC, 0x1234, 0x5678}, 1, 16, 16, 4, 4},
    {"AND.L -(A0),D0", {0xC0A0}, 1, 20, 16, 0, 0},
    {"ADD.L 4(A0),D0", {0xD0A8, 0x0004}, 1, 20, 18, 4, 4},
    {"SUB.W d8(A0,D1.W),D0", {0x9070, 0x1001}, 1, 16, 14, 0, 0},
    // Dn,<ea> into memory: no exact time recorded.
    {"OR.W D0,(A0)", {0x8150}, 1, 12, kNone, 4, 4},
    {"SUB.W D0,(A0)", {0x9150}, 1, 12, kNone, 0, 0},
    {"ADD.L D0,-(A1)", {0xD1A1}, 1, 24, kNone, 4, 4},
    {"AND.W D0,abs.L", {0xC179, 0x0000, 0x2000}, 1, 20, kNone, 4, 4},
    {"EOR.L D0,D0", {0xB180}, 1, 8, kNone, 4, 4},
    {"EOR.W D0,d8(A0,D1.W)", {0xB170, 0x1001}, 1, 20, kNone, 0, 0},
    // CMP sets a credit at 2 modulo 4 and otherwise leaves it.
    {"CMP.L D1,D0", {0xB081}, 1, 8, 6, 0, 4},
    {"CMP.W D1,D0", {0xB041}, 1, 4, 4, 4, 4},
    {"CMP.L -(A0),D0", {0xB0A0}, 1, 20, 16, 4, 4},
    {"CMP.W d8(A0,D1.W),D0", {0xB070, 0x1001}, 1, 16, 14, 0, 4},
    {"CMP.L #imm,D0", {0xB0BC, 0x0000, 0x0001}, 1, 16, 14, 0, 4},
    // CMPA: credit 4 at 2 modulo 4, else 0; CMPM clears it.
    {"CMPA.W D0,A0", {0xB0C0}, 1, 8, 6, 0, 4},
    {"CMPA.W -(A0),A0", {0xB0E0}, 1, 12, 12, 4, 0},
    {"CMPA.L abs.L,A0", {0xB1F9, 0x0000, 0x2000}, 1, 24, 22, 0, 4},
    {"CMPM.L (A0)+,(A1)+", {0xB388}, 1, 20, 20, 4, 0},
    // ADDA, SUBA: exact and rounded; 0 at a multiple of 4.
    {"ADDA.W -(A0),A1", {0xD2E0}, 1, 16, 14, 4, 4},
    {"ADDA.W (A0),A1", {0xD2D0}, 1, 12, 12, 4, 0},
    {"SUBA.L d8(A0,D0.W),A1", {0x93F0, 0x0002}, 1, 24, 22, 4, 4},
    {"SUBA.L d8(PC,D0.W),A1", {0x93FB, 0x0002}, 1, 20, 20, 4, 0},
    {"ADDA.W #imm,A0", {0xD0FC, 0xFFFE}, 1, 12, 12, 4, 0},
    // ADDX, SUBX: register forms clear the credit, memory forms keep it.
    {"SUBX.W -(A0),-(A1)", {0x9348}, 1, 20, 18, 4, 4},
    {"SUBX.W D0,D1", {0x9340}, 1, 4, 4, 4, 0},
    {"ADDX.L -(A1),-(A0)", {0xD189}, 1, 32, 30, 4, 4},
    {"ADDX.L D1,D0", {0xD181}, 1, 8, 8, 4, 0},
    // EXG always leaves 4; ABCD and SBCD keep the credit.
    {"EXG D1,A2", {0xC38A}, 1, 8, 6, 0, 4},
    {"ABCD -(A7),-(A7)", {0xCF0F}, 1, 20, 18, 4, 4},
    {"SBCD D1,D0", {0x8101}, 1, 8, 6, 4, 4},
    {"SBCD -(A0),-(A1)", {0x8308}, 1, 20, 18, 0, 0},
    // Divides: fixed times; 0 at a multiple of 4.
    {"DIVS.W -(A0),D1", {0x83E0}, 1, 156, 156, 4, 0},
    {"DIVU.W -(A0),D1", {0x82E0}, 1, 140, 139, 4, 4},
    {"DIVU.W D2,D0 (zero)", {0x80C2}, 1, 40, 38, 4, 4},
    {"DIVU.W #0,D0", {0x80FC, 0x0000}, 1, 44, 42, 4, 4},
    {"DIVS.W d8(A0,D1.W),D0", {0x81F0, 0x1041}, 1, 160, 160, 4, 0},
    // Multiplies: the time follows the source; 0 recorded, credit cleared.
    {"MULU.W #$FFFF,D0", {0xC0FC, 0xFFFF}, 1, 76, 0, 4, 0},
    {"MULU.W D1,D0 (0)", {0xC0C1}, 0, 40, 0, 4, 0},
    {"MULS.W D1,D0 ($5555)", {0xC1C1}, 0x5555, 72, 0, 4, 0},
    {"MULS.W abs.L,D0 ($0101)", {0xC1F9, 0x0000, 0x2000}, 1, 60, 0, 4, 0},
    // Register shifts: immediate counts record the exact time and set the
    // credit from it; count registers record 6 or 8.
    {"LSL.W #2,D0", {0xE548}, 1, 12, 10, 0, 4},
    {"LSL.W #1,D0", {0xE348}, 1, 8, 8, 4, 0},
    {"ROR.L #8,D0", {0xE098}, 1, 24, 24, 4, 0},
    {"ASR.L #1,D0", {0xE280}, 1, 12, 10, 0, 4},
    {"LSL.W D1,D0 (1)", {0xE368}, 1, 8, 6, 0, 4},
    {"LSL.L D1,D0 (3)", {0xE3A8}, 3, 16, 8, 4, 0},
    {"LSR.W D1,D0 (64)", {0xE268}, 64, 8, 6, 0, 0},
    {"LSR.W D1,D0 (0)", {0xE268}, 0, 8, 6, 4, 4},
    {"LSL.L D1,D0 (0)", {0xE3A8}, 0, 8, 8, 4, 0},
    {"ROXL.B D1,D0 (63)", {0xE330}, 63, 132, 6, 0, 4},
    {"ASL.L D1,D0 (63)", {0xE3A0}, 63, 136, 8, 4, 0},
    // Memory shifts: exact and rounded; 0 at a multiple of 4.
    {"LSL.W -(A0)", {0xE3E0}, 1, 16, 14, 4, 4},
    {"LSL.W (A0)", {0xE3D0}, 1, 12, 12, 4, 0},
    {"ROXR.W d8(A0,D1.W)", {0xE4F0, 0x1001}, 1, 20, 18, 4, 4},
    {"ASR.W abs.L", {0xE0F9, 0x0000, 0x2000}, 1, 20, 20, 4, 0},
    // The line-A and line-F traps keep the credit.
    {"line A", {0xA123}, 1, 36, 34, 4, 4},
    {"line F", {0xF123}, 1, 36, 34, 4, 4},
};

class LinesTiming : public InstructionTest {
protected:
    void SetUp() override {
        InstructionTest::SetUp();
        for (uint32_t a = 0x1F00; a < 0x2200; a += 2) Poke16(a, 0x0101);
        g_cpu.d[0] = 4;
        g_cpu.a[0] = 0x2000;
        g_cpu.a[1] = 0x2100;
    }
};

TEST_F(LinesTiming, ChargedExactAndCredit) {
    for (const TimingCase& c : kTimingCases) {
        SetUp();
        g_cpu.d[1] = c.d1;
        int32_t charged = Run(c.code, c.creditIn);
        EXPECT_EQ(charged, c.charged) << c.name;
        EXPECT_EQ(g_cpuLastInstructionCycles, c.exact == kNone ? kUntouched : c.exact) << c.name;
        EXPECT_EQ(g_cpuPairingCredit, c.creditOut) << c.name;
        EXPECT_EQ(g_cpuIoAccessMark, 0u) << c.name;
    }
}

// The access times that a region handler sees. The part-timed forms see the
// start plus their first part, read and write back at the same cycle; the
// exact-and-round forms see every access at the instruction's start.
struct ProbeCase {
    const char* name;
    std::vector<uint16_t> code;
    int32_t charged;
    std::vector<Access> accesses;  // kind, address, time (value and mark not compared)
};

const ProbeCase kProbeCases[] = {
    {"OR.W (A0),D0", {0x8050}, 8, {{'w', 0xF00010, 0, 4, 0}}},
    {"OR.L -(A0),D0", {0x80A0}, 20, {{'w', 0xF0000C, 0, 12, 0}, {'w', 0xF0000E, 0, 16, 0}}},
    {"OR.W D0,(A0)", {0x8150}, 12, {{'w', 0xF00010, 0, 8, 0}, {'W', 0xF00010, 0, 8, 0}}},
    {"AND.W D0,(A0)", {0xC150}, 12, {{'w', 0xF00010, 0, 8, 0}, {'W', 0xF00010, 0, 8, 0}}},
    {"ADD.L D0,-(A1)",
     {0xD1A1},
     24,
     {{'w', 0xF0001C, 0, 16, 0}, {'w', 0xF0001E, 0, 20, 0}, {'W', 0xF0001C, 0, 16, 0}, {'W', 0xF0001E, 0, 20, 0}}},
    {"ADD.L 4(A0),D0", {0xD0A8, 0x0004}, 20, {{'w', 0xF00014, 0, 12, 0}, {'w', 0xF00016, 0, 16, 0}}},
    {"SUB.B d8(A0,D1.W),D0", {0x9030, 0x1002}, 16, {{'b', 0xF00013, 0, 12, 0}}},
    {"CMP.W 4(A0),D0", {0xB068, 0x0004}, 12, {{'w', 0xF00014, 0, 8, 0}}},
    {"EOR.W D0,abs.L", {0xB179, 0x00F0, 0x0010}, 20, {{'w', 0xF00010, 0, 16, 0}, {'W', 0xF00010, 0, 16, 0}}},
    {"ADDA.L (A0),A1", {0xD3D0}, 16, {{'w', 0xF00010, 0, 0, 0}, {'w', 0xF00012, 0, 4, 0}}},
    {"CMPA.W 4(A0),A1", {0xB2E8, 0x0004}, 16, {{'w', 0xF00014, 0, 0, 0}}},
    {"ADDX.W -(A0),-(A1)",
     {0xD348},
     20,
     {{'w', 0xF0000E, 0, 0, 0}, {'w', 0xF0001E, 0, 0, 0}, {'W', 0xF0001E, 0, 0, 0}}},
    {"CMPM.W (A0)+,(A1)+", {0xB348}, 12, {{'w', 0xF00010, 0, 0, 0}, {'w', 0xF00020, 0, 0, 0}}},
    {"ASL.W (A0)", {0xE1D0}, 12, {{'w', 0xF00010, 0, 0, 0}, {'W', 0xF00010, 0, 0, 0}}},
    {"DIVU.W (A0),D0", {0x80D0}, 140, {{'w', 0xF00010, 0, 0, 0}}},
    {"MULS.W (A0),D0", {0xC1D0}, 60, {{'w', 0xF00010, 0, 0, 0}}},  // $1234: 8 pairs differ
    {"ABCD -(A0),-(A1)", {0xC308}, 20, {{'b', 0xF0000F, 0, 0, 0}, {'b', 0xF0001F, 0, 0, 0}, {'B', 0xF0001F, 0, 0, 0}}},
};

TEST_F(LinesTiming, RegionHandlersSeeTheBusAlignedTimes) {
    for (const ProbeCase& c : kProbeCases) {
        SetUp();
        g_cpu.a[0] = 0xF00010;
        g_cpu.a[1] = 0xF00020;
        g_cpu.d[1] = 1;
        for (size_t i = 0; i < c.code.size(); ++i) Poke16(kCode + 2 * i, c.code[i]);
        g_cpu.pc = kCode;
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        Step();
        EXPECT_EQ(g_cpu.odometer, c.charged) << c.name;
        ASSERT_EQ(g_recorder.log.size(), c.accesses.size()) << c.name;
        for (size_t i = 0; i < c.accesses.size(); ++i) {
            const Access& got = g_recorder.log[i];
            const Access& want = c.accesses[i];
            EXPECT_EQ(got.kind, want.kind) << c.name << " access " << i;
            EXPECT_EQ(got.address, want.address) << c.name << " access " << i;
            EXPECT_EQ(got.time, want.time) << c.name << " access " << i;
        }
        EXPECT_EQ(g_cpuIoAccessMark, 0u) << c.name;
    }
}

// The word immediate of ADDA, SUBA and CMPA is read straight from memory, so the
// next opcode is fetched from memory too: a word changed after the instruction
// ran is seen. The long forms take their words through the prefetch, which
// then already holds the next opcode.
TEST_F(LinesTiming, WordImmediateOfTheAddressFormsLeavesThePrefetchBehind) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        bool refetched;
    };
    const Case cases[] = {
        {"ADDA.W #imm,A0", {0xD0FC, 0x0002}, true},          {"SUBA.W #imm,A0", {0x90FC, 0x0002}, true},
        {"CMPA.W #imm,A0", {0xB0FC, 0x0002}, true},          {"ADDA.L #imm,A0", {0xD1FC, 0x0000, 0x0002}, false},
        {"SUBA.L #imm,A0", {0x91FC, 0x0000, 0x0002}, false}, {"CMPA.L #imm,A0", {0xB1FC, 0x0000, 0x0002}, false},
        {"ADD.W #imm,D0", {0xD07C, 0x0002}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        uint32_t next = kCode + 2 * static_cast<uint32_t>(c.code.size());
        for (size_t i = 0; i < c.code.size(); ++i) Poke16(kCode + 2 * i, c.code[i]);
        Poke16(next, 0x4E71);  // NOP, prefetched by the long forms
        g_cpu.pc = kCode;
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        Step();
        ASSERT_EQ(g_cpu.pc, next) << c.name;
        Poke16(next, 0xB380);  // EOR.L D1,D0 in memory now
        g_cpu.d[0] = 0;
        g_cpu.d[1] = 5;
        Step();
        EXPECT_EQ(g_cpu.d[0], c.refetched ? 5u : 0u) << c.name;
    }
}

// A bus error ends the instruction: the parts charged before the faulting
// access stay charged, nothing after it happens.
TEST_F(LinesTiming, BusErrorOnTheWriteBackEndsTheInstruction) {
    g_cpu.a[0] = 0x500000;  // no region: reads give all ones, writes fault
    g_cpu.d[0] = 1;
    SetCcr(0x00);
    EXPECT_EQ(Run({0xD158}), 8 + 56);  // ADD.W D0,(A0)+
    EXPECT_EQ(g_cpu.pc, kHandler);
    EXPECT_EQ(g_cpu.a[0], 0x500000u);     // (A0)+ not stepped
    EXPECT_EQ(g_cpu.a[7], 0x8000u - 14);  // the bus error's frame
    EXPECT_EQ(g_cpuLastInstructionCycles, kUntouched);

    SetUp();
    g_cpu.a[0] = 0x2002;
    g_cpu.a[1] = 0x500002;
    EXPECT_EQ(Run({0xD348}, 4), 56);  // ADDX.W -(A0),-(A1): exact time never charged
    EXPECT_EQ(g_cpu.a[0], 0x2000u);   // stored after its read
    EXPECT_EQ(g_cpu.a[1], 0x500002u);
    EXPECT_EQ(g_cpuLastInstructionCycles, kUntouched);
    EXPECT_EQ(g_cpuPairingCredit, 4);
}

// The zero divide stacks the address past the whole instruction and keeps
// the register and the condition codes.
TEST_F(LinesTiming, ZeroDivideException) {
    g_cpu.d[0] = 0x12345678;
    SetCcr(0x1F);
    EXPECT_EQ(Run({0x80FC, 0x0000}), 44);  // DIVU.W #0,D0
    EXPECT_EQ(g_cpuLastInstructionCycles, 42);
    EXPECT_EQ(g_cpu.pc, kHandler);
    EXPECT_EQ(g_cpu.d[0], 0x12345678u);
    EXPECT_EQ(Peek32(0x8000 - 4), kCode + 4);
    EXPECT_EQ(Peek16(0x8000 - 6), 0x271Fu);
    EXPECT_EQ(Ccr(), 0x1Fu);

    SetUp();
    g_cpu.a[0] = 0x2002;
    Poke16(0x2000, 0);
    EXPECT_EQ(Run({0x81E0}), 44);  // DIVS.W -(A0),D0: A0 written back before the test
    EXPECT_EQ(g_cpu.a[0], 0x2000u);
    EXPECT_EQ(Peek32(0x8000 - 4), kCode + 2);
}

// Lines A and F stack their own address and the flags as they were.
TEST_F(LinesTiming, LineAAndLineFTraps) {
    for (uint16_t op : {uint16_t{0xA000}, uint16_t{0xAFFF}, uint16_t{0xF000}, uint16_t{0xFFFF}}) {
        SetUp();
        SetCcr(0x15);
        EXPECT_EQ(Run({op}), 36) << std::hex << op;
        EXPECT_EQ(g_cpu.pc, kHandler);
        EXPECT_EQ(Peek32(0x8000 - 4), kCode);
        EXPECT_EQ(Peek16(0x8000 - 6), 0x2715u);
    }
}

}  // namespace
