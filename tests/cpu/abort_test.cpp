// A bus or address error ends the instruction that raised it: the frame is
// stacked once, and no register, flag, memory word or timing record of the
// instruction changes after the faulting access. Checked on real encodings of
// every family that reads or writes a word or long in memory.
#include <vector>

#include "tests/cpu/instruction_test.h"

namespace {

using CpuTest::InstructionTest;

constexpr uint32_t kNoRegion = 0x500000;
constexpr uint32_t kSame = 0xFFFFFFFF;
constexpr uint32_t kCcr = 0x15;  // X Z C before each row

struct AbortCase {
    const char* name;
    std::vector<uint16_t> code;
    uint32_t a0, a1;  // one of them odd, or in no region
    // What steps before the faulting access leave behind; kSame: as before.
    uint32_t ccrAfter = kSame;  // MOVE and the immediate forms set the flags before their write
    uint32_t a0After = kSame;   // a source (An)+ is stepped right after its read
    int32_t creditAfter = 4;    // the moves take the credit at their start
};

const AbortCase kAbortCases[] = {
    {"MOVE.W (A0),D0", {0x3010}, 0x2001, 0x2100, kSame, kSame, 0},
    {"MOVE.W (A0)+,D0", {0x3018}, 0x2001, 0x2100, kSame, kSame, 0},
    {"MOVE.W -(A0),D0", {0x3020}, 0x2003, 0x2100, kSame, kSame, 0},
    {"MOVE.L (A0),D0", {0x2010}, 0x2001, 0x2100, kSame, kSame, 0},
    {"MOVEA.W (A0)+,A1", {0x3258}, 0x2001, 0x2100},
    {"MOVE.W D0,(A1)+", {0x32C0}, 0x2000, 0x2101, 0x10, kSame, 0},
    {"MOVE.W (A0)+,(A1)+", {0x32D8}, 0x2000, 0x2101, 0x10, 0x2002, 0},
    {"MOVE.W (A0)+,(A1)+ to no region", {0x32D8}, 0x2000, kNoRegion, 0x10, 0x2002, 0},
    {"ORI.W #1,(A0)", {0x0050, 0x0001}, 0x2001, 0x2100},
    {"ORI.W #1,(A0) to no region", {0x0050, 0x0001}, kNoRegion, 0x2100, 0x18},
    {"ADDI.L #1,(A0)+", {0x0698, 0x0000, 0x0001}, 0x2001, 0x2100},
    {"CMPI.W #1,(A0)+", {0x0C58, 0x0001}, 0x2001, 0x2100},
    {"ADDQ.W #1,(A0)+", {0x5258}, 0x2001, 0x2100},
    {"SUBQ.L #1,-(A0)", {0x53A0}, 0x2003, 0x2100},
    {"CLR.W (A0)+", {0x4258}, 0x2001, 0x2100},
    {"NEG.W (A0)+", {0x4458}, 0x2001, 0x2100},
    {"NOT.L (A0)", {0x4690}, 0x2001, 0x2100},
    {"NEGX.W (A0)", {0x4050}, 0x2001, 0x2100},
    {"TST.W (A0)+", {0x4A58}, 0x2001, 0x2100},
    {"CHK.W (A0),D0", {0x4190}, 0x2001, 0x2100},
    {"MOVEM.W (A0)+,D0", {0x4C98, 0x0001}, 0x2001, 0x2100},
    {"MOVEM.L D0,-(A0)", {0x48E0, 0x8000}, 0x2003, 0x2100},
    {"MOVE (A0)+,CCR", {0x44D8}, 0x2001, 0x2100},
    {"MOVE (A0)+,SR", {0x46D8}, 0x2001, 0x2100},
    {"MOVE SR,(A0)+", {0x40D8}, 0x2001, 0x2100},
    {"ADD.W (A0)+,D0", {0xD058}, 0x2001, 0x2100},
    {"SUB.L D0,(A0)+", {0x9198}, 0x2001, 0x2100},
    {"AND.W (A0)+,D0", {0xC058}, 0x2001, 0x2100},
    {"EOR.W D0,(A0)+", {0xB158}, 0x2001, 0x2100},
    {"CMPM.W (A0)+,(A1)+", {0xB348}, 0x2000, 0x2101, kSame, 0x2002},
    {"ADDX.W -(A0),-(A1)", {0xD348}, 0x2003, 0x2102},
    {"MULU.W (A0)+,D0", {0xC0D8}, 0x2001, 0x2100},
    {"DIVU.W (A0)+,D0", {0x80D8}, 0x2001, 0x2100},
    {"ASL (A0)+", {0xE1D8}, 0x2001, 0x2100},
    {"ADDA.W (A0)+,A1", {0xD2D8}, 0x2001, 0x2100},
};

class Abort : public InstructionTest {};

TEST_F(Abort, AFaultEndsTheInstructionAtTheFaultingAccess) {
    for (const AbortCase& c : kAbortCases) {
        SetUp();
        for (uint32_t a = 0x1FF0; a < 0x2120; a += 2) Poke16(a, 0x0101);
        g_cpu.d[0] = 0x00010002;
        g_cpu.a[0] = c.a0;
        g_cpu.a[1] = c.a1;
        uint32_t sp = g_cpu.a[7];
        SetCcr(kCcr);
        int32_t charged = Run(c.code, 4);
        EXPECT_EQ(g_cpu.pc, kHandler) << c.name;
        EXPECT_EQ(Ccr(), c.ccrAfter == kSame ? kCcr : c.ccrAfter) << c.name << ": flags";
        EXPECT_EQ(g_cpu.d[0], 0x00010002u) << c.name << ": D0";
        EXPECT_EQ(g_cpu.a[0], c.a0After == kSame ? c.a0 : c.a0After) << c.name << ": A0";
        EXPECT_EQ(g_cpu.a[1], c.a1) << c.name << ": A1";
        EXPECT_EQ(g_cpu.a[7], sp - 14) << c.name << ": one frame";
        EXPECT_EQ(g_cpuLastInstructionCycles, kUntouched) << c.name;
        EXPECT_EQ(g_cpuPairingCredit, c.creditAfter) << c.name;
        EXPECT_GE(charged, 56) << c.name;
        EXPECT_LE(charged, 56 + 12) << c.name;
        for (uint32_t a = 0x1FF0; a < 0x2120; a += 2) EXPECT_EQ(Peek16(a), 0x0101u) << c.name << std::hex << a;
    }
}

}  // namespace
