// The data and address instructions of line 4: LEA, PEA, CHK, MOVEM and the
// single-operand family (NEGX CLR NEG NOT NBCD TST TAS EXT SWAP).
#include "tests/cpu/opcodes.h"
#include "tests/cpu/timing_table.h"

namespace {

using namespace CpuTest;

class Line4Data : public TimingFixture {
protected:
    void Load(std::initializer_list<uint16_t> code, uint16_t ccr = 0) {
        Code(kCodeAt, code);
        Start(kCodeAt, static_cast<uint16_t>(0x2700 | ccr));
        StandardRegisters();
    }
    uint16_t Ccr() const { return g_cpu.sr & 0x1F; }
};

TEST_F(Line4Data, AddressBoundAndMultipleRegisterTimes) {
    CheckTable({
        {"LEA (A0),A1", {0x43D0}, 4, 4, 0, 4},
        {"LEA 0(A0,D0.W),A1", {0x43F0, Brief(0, false, 0)}, 16, 16, 0},
        {"LEA d8(PC,D0.W),A1", {0x43FB, Brief(0, false, 0)}, 12, 12, 0},
        {"LEA abs.L,A1", {0x43F9, 0x0000, 0x3000}, 12, 12, 0},
        {"PEA (A0)", {0x4850}, 12, 12, 0},
        {"PEA 0(A0,D0.W)", {0x4870, Brief(0, false, 0)}, 20, 20, 0},
        {"PEA d16(PC)", {0x487A, 0x0010}, 16, 16, 0},
        {"CHK D1,D0 in bounds keeps the credit", {0x4181}, 12, 10, 4, 4},
        {"CHK -(A0),D0 in bounds", {0x41A0}, 16, 16, 0, 4},
        {"CHK D0,D1 traps", {0x4380}, 40, 40, 0, 4},
        {"CHK 0(A0,D0.W),D1 traps, keeps the credit", {0x43B0, Brief(0, false, 0)}, 52, 50, 4, 4},
        {"MOVEM.L D0-D7/A0-A6,-(A7)", {0x48E7, 0xFFFE}, 128, 8, 0, 4},
        {"MOVEM.W (A0),D0/D1", {0x4C90, 0x0003}, 20, 12, 0},
        {"MOVEM.L 0(A0,D0.W),D0 keeps the credit", {0x4CF0, 0x0001, Brief(0, false, 0)}, 28, 18, 4, 4},
        {"MOVEM.W (A0) with an empty mask", {0x4890, 0x0000}, 8, 8, 0},
        {"MOVEM.W D0,0(A1,D0.W)", {0x48B1, 0x0001, Brief(0, false, 0)}, 20, 14, 0},
    });
}

TEST_F(Line4Data, SingleOperandTimes) {
    CheckTable({
        {"NEG.B D0", {0x4400}, 4, 4, 0, 4},
        {"NEG.L D0 keeps the credit", {0x4480}, 8, 6, 4, 4},
        {"CLR.L D0 clears it", {0x4280}, 8, 8, 0, 4},
        {"NOT.W (A0)", {0x4650}, 12, 12, 0},
        {"NEGX.L -(A0)", {0x40A0}, 24, 22, 0},
        {"CLR.B abs.L", {0x4239, 0x0000, 0x3000}, 20, 20, 0},
        {"NBCD D0", {0x4800}, 8, 6, 0},
        {"NBCD (A0)", {0x4810}, 12, 12, 0},
        {"TAS D0", {0x4AC0}, 4, 4, 0},
        {"TAS (A0)", {0x4AD0}, 20, 18, 0},
        {"TAS 0(A0,D0.W)", {0x4AF0, Brief(0, false, 0)}, 24, 24, 0},
        {"TST.B -(A0) keeps the credit", {0x4A20}, 12, 10, 4, 4},
        {"TST.L 0(A0,D0.W)", {0x4AB0, Brief(0, false, 0)}, 20, 18, 0},
        {"TST.W D0", {0x4A40}, 4, 4, 0, 4},
        {"EXT.W D0", {0x4880}, 4, 4, 0},
        {"EXT.L D0", {0x48C0}, 4, 4, 0},
        {"SWAP D0", {0x4840}, 4, 4, 0},
    });
}

TEST_F(Line4Data, SingleOperandResults) {
    CheckResults({
        {"NEG.B $80", {0x4400}, 0x80, 0, 0x80, 0x1B},
        {"NEG.W 0", {0x4440}, 0xFFFF0000, 0x1F, 0xFFFF0000, 0x04},
        {"NEGX.B 0 with X", {0x4000}, 0, 0x14, 0xFF, 0x19},
        {"NEGX.L 0 keeps Z set", {0x4080}, 0, 0x04, 0, 0x04},
        {"NEGX.L 0 keeps Z clear", {0x4080}, 0, 0x00, 0, 0x00},
        {"NEGX.W 1", {0x4040}, 1, 0x04, 0xFFFF, 0x19},
        {"NOT.L 0", {0x4680}, 0, 0x13, 0xFFFFFFFF, 0x18},
        {"CLR.W", {0x4240}, 0xFFFFFFFF, 0x1B, 0xFFFF0000, 0x14},
        {"NBCD $01", {0x4800}, 0x01, 0, 0x99, 0x19},
        {"NBCD $45", {0x4800}, 0x45, 0, 0x55, 0x11},
        {"NBCD $50 with X", {0x4800}, 0x50, 0x10, 0x49, 0x11},
        {"NBCD $00 keeps Z", {0x4800}, 0x00, 0x04, 0x00, 0x04},
        {"NBCD $99 with X", {0x4800}, 0x99, 0x14, 0x00, 0x15},
        {"TAS $00", {0x4AC0}, 0x00, 0x10, 0x80, 0x14},
        {"TAS $80", {0x4AC0}, 0x80, 0, 0x80, 0x08},
        {"EXT.W", {0x4880}, 0x12340080, 0, 0x1234FF80, 0x08},
        {"EXT.L", {0x48C0}, 0x12348000, 0, 0xFFFF8000, 0x08},
        {"SWAP", {0x4840}, 0x00008000, 0, 0x80000000, 0x08},
        {"TST.L", {0x4A80}, 0, 0x1B, 0, 0x14},
    });
}

TEST_F(Line4Data, ReadModifyWriteAndSteps) {
    Load({0x4267});  // CLR.W -(A7)
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x7FFEu);
    Load({0x4227});  // CLR.B -(A7)
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x7FFEu);
    Load({0x4220});  // CLR.B -(A0)
    Step();
    EXPECT_EQ(g_cpu.a[0], 0x1FFFu);

    // CLR and TAS read the operand, then write it with a second access.
    Load({0x4250});  // CLR.W (A0)
    g_cpu.a[0] = kIoFirst;
    Step();
    ASSERT_EQ(g_recorder.log.size(), 2u);
    EXPECT_EQ(g_recorder.log[0].kind, 'w');
    EXPECT_EQ(g_recorder.log[1].kind, 'W');
    EXPECT_EQ(g_recorder.log[1].value, 0u);
    g_recorder.log.clear();
    g_recorder.readValue = 0x00;
    Load({0x4AD0});  // TAS (A0)
    g_cpu.a[0] = kIoFirst + 1;
    Step();
    ASSERT_EQ(g_recorder.log.size(), 2u);
    EXPECT_EQ(g_recorder.log[0].kind, 'b');
    EXPECT_EQ(g_recorder.log[1].kind, 'B');
    EXPECT_EQ(g_recorder.log[1].value, 0x80u);
    EXPECT_EQ(Ccr(), 0x04u);

    Load({0x4498});  // NEG.L (A0)+
    Poke32(0x2000, 1);
    Step();
    EXPECT_EQ(Peek32(0x2000), 0xFFFFFFFFu);
    EXPECT_EQ(g_cpu.a[0], 0x2004u);
}

TEST_F(Line4Data, Chk) {
    Vector(6, 0x5000);
    // 5 in the low word (1 in the upper) against a bound of 5: no trap, N Z V C cleared.
    Load({0x4181}, 0x1F);  // CHK D1,D0
    g_cpu.d[0] = 0x00010005;
    g_cpu.d[1] = 5;
    Step();
    EXPECT_EQ(g_cpu.pc, kCodeAt + 2);
    EXPECT_EQ(Ccr(), 0x10u);

    // -1 against -5: below zero comes first, trap with N.
    Load({0x4181});
    g_cpu.d[0] = 0xFFFF;
    g_cpu.d[1] = 0xFFFB;
    Step();
    EXPECT_EQ(g_cpu.pc, 0x5000u);
    EXPECT_EQ(Peek16(0x7FFA) & 0x0F, 0x08u);

    // 6 against 5: trap without N, the next instruction's address stacked.
    Load({0x4181}, 0x08);
    g_cpu.d[0] = 6;
    g_cpu.d[1] = 5;
    g_cpu.odometer = 0;
    Step();
    EXPECT_EQ(g_cpu.pc, 0x5000u);
    EXPECT_EQ(Peek16(0x7FFA) & 0x0F, 0u);
    EXPECT_EQ(Peek32(0x7FFC), kCodeAt + 2);
    EXPECT_EQ(g_cpu.odometer, 40);
}

TEST_F(Line4Data, Movem) {
    Load({0x48E7, 0x8001});  // MOVEM.L D0/A7,-(A7)
    g_cpu.a[7] = 0x1000;
    g_cpu.d[0] = 0xD0D0D0D0;
    Step();
    EXPECT_EQ(Peek32(0x0FFC), 0x1000u);
    EXPECT_EQ(Peek32(0x0FF8), 0xD0D0D0D0u);
    EXPECT_EQ(g_cpu.a[7], 0x0FF8u);

    Load({0x48D0, 0x0303});  // MOVEM.L D0/D1/A0/A1,(A0): ascending order
    Step();
    EXPECT_EQ(Peek32(0x2000), 0u);
    EXPECT_EQ(Peek32(0x2004), 1u);
    EXPECT_EQ(Peek32(0x2008), 0x2000u);
    EXPECT_EQ(Peek32(0x200C), 0x2100u);
    EXPECT_EQ(g_cpu.a[0], 0x2000u);

    Load({0x4C98, 0x0101});  // MOVEM.W (A0)+,D0/A0
    Poke16(0x2000, 0x8001);
    Poke16(0x2002, 0x1234);
    Step();
    EXPECT_EQ(g_cpu.d[0], 0xFFFF8001u);
    EXPECT_EQ(g_cpu.a[0], 0x2004u);

    Load({0x4C90, 0x0002});  // MOVEM.W (A0),D1: sign-extended into a data register
    Poke16(0x2000, 0x8000);
    Step();
    EXPECT_EQ(g_cpu.d[1], 0xFFFF8000u);

    Load({0x4CD8, 0x0000}, 0x1F);  // MOVEM.L (A0)+ with no register: A0 and the flags stay
    Step();
    EXPECT_EQ(g_cpu.a[0], 0x2000u);
    EXPECT_EQ(Ccr(), 0x1Fu);
    Load({0x48E0, 0x0000});  // MOVEM.L -(A0) with no register
    Step();
    EXPECT_EQ(g_cpu.a[0], 0x2000u);

    // Nothing is read past the last register.
    Load({0x4C90, 0x0001});
    g_cpu.a[0] = kIoFirst;
    Step();
    EXPECT_EQ(g_recorder.log.size(), 1u);
}

TEST_F(Line4Data, LeaAndPeaUseA7BeforeTheChange) {
    Load({0x4FEF, 0x0004});  // LEA 4(A7),A7
    g_cpu.a[7] = 0x1000;
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x1004u);
    Load({0x486F, 0x0004});  // PEA 4(A7)
    g_cpu.a[7] = 0x1000;
    Step();
    EXPECT_EQ(Peek32(0x0FFC), 0x1004u);
    EXPECT_EQ(g_cpu.a[7], 0x0FFCu);
    Load({0x43FA, 0xFFFE});  // LEA -2(PC),A1: relative to the extension word
    Step();
    EXPECT_EQ(g_cpu.a[1], kCodeAt);
}

}  // namespace
