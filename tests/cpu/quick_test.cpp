// ADDQ and SUBQ: times, flags, the whole-register address form and the steps
// of (An)+ and -(An).
#include "tests/cpu/timing_table.h"

namespace {

using namespace CpuTest;

// Assembles ADDQ and SUBQ opcodes in RAM, executes them one at a time and compares times, flags,
// registers and memory with fixed expectations. Time rows and D0 results go through the shared
// table checks; forms that change an address register or memory are prepared by Run and executed
// by Step. Run loads the standard registers, so a test's own register values have to follow it and
// precede Step.
class Quick : public TimingFixture {
protected:
    void Run(std::initializer_list<uint16_t> code, uint16_t ccr = 0) {
        Code(kCodeAt, code);
        Start(kCodeAt, static_cast<uint16_t>(0x2700 | ccr));
        StandardRegisters();
    }
};

TEST_F(Quick, Times) {
    CheckTable({
        {"ADDQ.B #1,D0 clears the credit", {0x5200}, 4, 4, 0, 4},
        {"ADDQ.L #1,D0", {0x5280}, 8, 8, 0},
        {"ADDQ.W #1,A0", {0x5248}, 8, 8, 0},
        {"SUBQ.L #8,A7", {0x518F}, 8, 8, 0},
        {"ADDQ.W #1,(A0)", {0x5250}, 12, 12, 0},
        {"ADDQ.W #1,-(A0) keeps the credit", {0x5260}, 16, 14, 4, 4},
        {"ADDQ.L #4,-(A0) keeps the credit", {0x58A0}, 24, 22, 4, 4},
        {"ADDQ.L #4,(A0) clears it", {0x5890}, 20, 20, 0, 4},
        {"ADDQ.B #1,0(A0,D0.W)", {0x5230, 0x0000}, 20, 18, 0},
        {"ADDQ.L #1,abs.L", {0x52B9, 0x0000, 0x3000}, 28, 28, 0},
        {"SUBQ.W #1,abs.W", {0x5378, 0x3000}, 16, 16, 0},
    });
}

// In SUBQ.W #1 of $8000, X and C go in set and must come out clear, since nothing is borrowed.
TEST_F(Quick, ResultsAndFlags) {
    CheckResults({
        {"ADDQ.B #1 of $FF: zero with carry", {0x5200}, 0x123456FF, 0, 0x12345600, 0x15},
        {"SUBQ.W #1 of $8000: overflow", {0x5340}, 0x00008000, 0x11, 0x00007FFF, 0x02},
        {"ADDQ.L #8 (field 0)", {0x5080}, 1, 0, 9, 0},
        {"SUBQ.L #1 of 0: borrow", {0x5380}, 0, 0, 0xFFFFFFFF, 0x19},
        {"ADDQ.W #2 keeps the upper word", {0x5440}, 0xABCDFFFF, 0, 0xABCD0001, 0x11},
    });
}

TEST_F(Quick, AddressRegisterAndMemoryForms) {
    Run({0x5248}, 0x1F);  // ADDQ.W #1,A0: all 32 bits, no flag changes
    // With $FFFF in the low half, a word-sized add would give 0 instead of $00010000.
    g_cpu.a[0] = 0x0000FFFF;
    Step();
    EXPECT_EQ(g_cpu.a[0], 0x00010000u);
    EXPECT_EQ(g_cpu.sr & 0x1F, 0x1Fu);

    // A byte step moves A7 by 2 to keep the stack pointer even; A6 below moves only from 0x2600 to
    // 0x2601.
    Run({0x521F});  // ADDQ.B #1,(A7)+
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x8002u);
    EXPECT_EQ(Peek8(0x8000), 1u);
    Run({0x521E});  // ADDQ.B #1,(A6)+
    Step();
    EXPECT_EQ(g_cpu.a[6], 0x2601u);

    Run({0x5250});  // ADDQ.W #1,(A0): $7FFF -> $8000
    Poke16(0x2000, 0x7FFF);
    Step();
    EXPECT_EQ(Peek16(0x2000), 0x8000u);
    EXPECT_EQ(g_cpu.sr & 0x1F, 0x0Au);

    Run({0x53A1});  // SUBQ.L #1,-(A1)
    Poke32(0x20FC, 0x00010000);
    Step();
    EXPECT_EQ(Peek32(0x20FC), 0x0000FFFFu);
    EXPECT_EQ(g_cpu.a[1], 0x20FCu);
}

}  // namespace
