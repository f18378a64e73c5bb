// Branches, MOVEQ, Scc and DBcc: their times with the give-back of a taken
// Bcc.B and the pairing credit of the taken word branches, and where they leave
// the PC, the counter and the stack.
#include "tests/cpu/opcodes.h"
#include "tests/cpu/timing_table.h"

namespace {

using namespace CpuTest;

class Branches : public TimingFixture {
protected:
    // Runs the code at kCodeAt for n instructions from the standard registers.
    void RunCode(std::initializer_list<uint16_t> code, int n = 1, uint16_t ccr = 0) {
        Code(kCodeAt, code);
        Start(kCodeAt, static_cast<uint16_t>(0x2700 | ccr));
        StandardRegisters();
        Step(n);
    }
};

constexpr uint16_t Z = 0x04;

TEST_F(Branches, BranchAndMoveqTimes) {
    CheckTable({
        {"BRA.B keeps the credit", {0x6004}, 12, 10, 4, 4},
        {"BRA.B takes no give-back", {0x6004}, 12, 10, 0, 0, 0, 6},
        {"BEQ.B taken after an exact 4", {0x6704}, 12, 10, 0, 0, Z, 4},
        {"BEQ.B taken after an exact 6", {0x6704}, 8, 10, 0, 0, Z, 6},
        {"BEQ.B taken after an exact 14 keeps the credit", {0x6704}, 8, 10, 4, 4, Z, 14},
        {"BNE.B not taken clears the credit", {0x6604}, 8, 8, 0, 4, Z},
        {"BRA.W", {0x6000, 0x0010}, 12, 10, 0},
        {"BRA.W after a credit", {0x6000, 0x0010}, 8, 10, 0, 4},
        {"BEQ.W taken after a credit", {0x6700, 0x0010}, 8, 10, 0, 4, Z},
        {"BNE.W not taken clears the credit", {0x6600, 0x0010}, 12, 12, 0, 4, Z},
        {"BSR.B keeps the credit", {0x6104}, 20, 18, 4, 4},
        {"BSR.W", {0x6100, 0x0010}, 20, 18, 0},
        {"MOVEQ clears the credit", {0x7001}, 4, 4, 0, 4},
    });
}

TEST_F(Branches, SccAndDbccTimes) {
    CheckTable({
        {"ST D0 keeps the credit", {0x50C0}, 8, 6, 4, 4},
        {"SF D0", {0x51C0}, 4, 4, 0, 4},
        {"SEQ D0 true records 4 and clears the credit", {0x57C0}, 8, 4, 0, 4, Z},
        {"SEQ D0 false", {0x57C0}, 4, 4, 0, 4},
        {"SEQ (A0)", {0x57D0}, 12, 12, 0, 4, Z},
        {"ST -(A0) keeps the credit", {0x50E0}, 16, 14, 4, 4},
        {"SNE 0(A0,D0.W)", {0x56F0, Brief(0, false, 0)}, 20, 18, 0},
        {"SCC abs.L", {0x54F9, 0x0000, 0x3000}, 20, 20, 0},
        {"DBT D0", {0x50C8, 0x0010}, 12, 12, 0, 4},
        {"DBF D0 expired keeps the credit", {0x51C8, 0x0010}, 16, 14, 4, 4},
        {"DBF D1 loops", {0x51C9, 0x0010}, 12, 10, 0},
        {"DBF D1 loops after a credit", {0x51C9, 0x0010}, 8, 10, 0, 4},
        {"DBNE D1 with Z clear falls through", {0x56C9, 0x0010}, 12, 12, 0},
    });
}

TEST_F(Branches, Targets) {
    RunCode({0x60FF});  // BRA.B -1: E - 1, an odd PC, no exception
    EXPECT_EQ(g_cpu.pc, kCodeAt + 1);

    Code(kCodeAt + 4, {0x0005});  // the immediate of the ORI.B run next
    RunCode({0x6000, 0x0000});    // BRA.W 0: to its own displacement word
    EXPECT_EQ(g_cpu.pc, kCodeAt + 2);
    g_cpu.d[0] = 0;
    Step();  // that word, 0x0000, is ORI.B #5,D0
    EXPECT_EQ(g_cpu.d[0], 5u);

    RunCode({0x6100, 0x0002});  // BSR.W 2
    EXPECT_EQ(g_cpu.pc, kCodeAt + 4);
    EXPECT_EQ(g_cpu.a[7], 0x7FFCu);
    EXPECT_EQ(Peek32(0x7FFC), kCodeAt + 4);

    RunCode({0x6110});  // BSR.B 16
    EXPECT_EQ(g_cpu.pc, kCodeAt + 0x12);
    EXPECT_EQ(Peek32(0x7FFC), kCodeAt + 2);

    RunCode({0x6A00, 0xFFFE}, 1, 0x08);  // BPL.W with N set: falls through past the word
    EXPECT_EQ(g_cpu.pc, kCodeAt + 4);
}

TEST_F(Branches, ConditionsMatchTheirFlags) {
    // Bcc.B +2 for every condition and every N Z V C combination.
    for (unsigned cc = 2; cc < 16; ++cc) {
        for (unsigned f = 0; f < 16; ++f) {
            bool n = f & 8, z = f & 4, v = f & 2, c = f & 1;
            bool expect[16] = {true, false, !c && !z, c || z, !c,     c,      !z,           z,
                               !v,   v,     !n,       n,      n == v, n != v, !z && n == v, z || n != v};
            RunCode({static_cast<uint16_t>(0x6002 | (cc << 8))}, 1, static_cast<uint16_t>(f));
            EXPECT_EQ(g_cpu.pc, expect[cc] ? kCodeAt + 4 : kCodeAt + 2) << "cc " << cc << " flags " << f;
        }
    }
}

TEST_F(Branches, Moveq) {
    RunCode({0x7680});  // MOVEQ #$80,D3
    EXPECT_EQ(g_cpu.d[3], 0xFFFFFF80u);
    EXPECT_EQ(g_cpu.sr & 0x0F, 0x08u);
    RunCode({0x7000}, 1, 0x13);  // MOVEQ #0,D0: Z, X kept
    EXPECT_EQ(g_cpu.d[0], 0u);
    EXPECT_EQ(g_cpu.sr & 0x1F, 0x14u);
}

TEST_F(Branches, DbccCounter) {
    Code(kCodeAt, {0x51C8, 0xFFFE});  // DBF D0,* (back to itself)
    Start(kCodeAt);
    g_cpu.d[0] = 0xABCD0000;
    Step();
    EXPECT_EQ(g_cpu.d[0], 0xABCDFFFFu);
    EXPECT_EQ(g_cpu.pc, kCodeAt + 4);
    g_cpu.pc = kCodeAt;
    g_cpu.d[0] = 0x00010001;
    Step();
    EXPECT_EQ(g_cpu.d[0], 0x00010000u);
    EXPECT_EQ(g_cpu.pc, kCodeAt);

    Code(kCodeAt, {0x50C8, 0xFFFE});  // DBT D0 never counts
    g_cpu.pc = kCodeAt;
    g_cpu.d[0] = 7;
    Step();
    EXPECT_EQ(g_cpu.d[0], 7u);

    Code(kCodeAt, {0x56C8, 0xFFFE});  // DBNE with Z set counts
    g_cpu.pc = kCodeAt;
    g_cpu.sr |= Z;
    Step();
    EXPECT_EQ(g_cpu.d[0], 6u);
    EXPECT_EQ(g_cpu.sr & 0x1F, Z);
}

// SEQ D0 records 4, so a taken Bcc.B after it gets no give-back; ST D0
// records 6 and gives 2 back.
TEST_F(Branches, SccBeforeATakenShortBranch) {
    RunCode({0x57C0, 0x6702}, 2, Z);
    EXPECT_EQ(g_cpu.odometer, 20);
    g_cpu.odometer = 0;
    RunCode({0x50C0, 0x6702}, 2, Z);
    EXPECT_EQ(g_cpu.odometer, 16);
}

TEST_F(Branches, SccMemory) {
    RunCode({0x50E7}, 1, 0x1F);  // ST -(A7)
    EXPECT_EQ(g_cpu.a[7], 0x7FFEu);
    EXPECT_EQ(Peek8(0x7FFE), 0xFFu);
    EXPECT_EQ(g_cpu.sr & 0x1F, 0x1Fu);

    // SF on a byte that can be read but not written: read, then a bus error.
    writeByte[1].last = 0x2FFF;
    Vector(2, 0x5000);
    Poke8(0x3000, 0x42);
    g_recorder.log.clear();
    RunCode({0x51F8, 0x3000});  // SF $3000.W
    EXPECT_EQ(g_cpu.pc, 0x5000u);
    EXPECT_EQ(Peek8(0x3000), 0x42u);
    EXPECT_EQ(Peek32(0x8000 - 14 + 2), 0x3000u) << "the access address of the frame";
}

}  // namespace
