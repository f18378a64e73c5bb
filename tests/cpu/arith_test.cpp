// Results and condition codes of opcode lines 8 to D: the register forms of OR,
// AND, EOR, ADD, SUB, CMP, ADDX, SUBX, MULU, MULS, DIVU, DIVS, ABCD, SBCD and EXG
// at their boundaries, the addressing of the memory forms (steps through A7,
// write-back order when a register is both address and operand), and the
// encodings that are no instruction.
#include <vector>

#include "tests/cpu/instruction_test.h"

namespace {

using CpuTest::InstructionTest;

// One instruction between D1 (source) and D0 (destination) unless the opcode
// names others. CCR values are X N Z V C in bits 4-0.
struct RegisterCase {
    const char* name;
    uint16_t op;
    uint32_t d0, d1, ccrIn;
    uint32_t d0Out, d1Out, ccrOut;
    int32_t charged;
};

const RegisterCase kRegisterCases[] = {
    // Logic: N and Z from the result, V and C cleared, X kept; only the size changes.
    {"OR.B D0,D0", 0x8000, 0x12345680, 0, 0x1F, 0x12345680, 0, 0x18, 4},
    {"OR.W D1,D0 zero", 0x8041, 0xABCD0000, 0x12340000, 0x03, 0xABCD0000, 0x12340000, 0x04, 4},
    {"OR.L D1,D0", 0x8081, 0x80000000, 0x00000001, 0x00, 0x80000001, 0x00000001, 0x08, 8},
    {"AND.W D1,D0", 0xC041, 0x1234F0F0, 0x000000FF, 0x18, 0x123400F0, 0x000000FF, 0x10, 4},
    {"AND.B D1,D0", 0xC001, 0xFFFFFF80, 0xFFFFFF80, 0x07, 0xFFFFFF80, 0xFFFFFF80, 0x08, 4},
    {"EOR.W D1,D0", 0xB340, 0xFFFF1234, 0x00001234, 0x10, 0xFFFF0000, 0x00001234, 0x14, 4},
    {"EOR.L D0,D0", 0xB180, 0x12345678, 0, 0x0B, 0, 0, 0x04, 8},
    // ADD and SUB: X follows C.
    {"ADD.B 7F+1", 0xD001, 0x1234567F, 0x00000001, 0x15, 0x12345680, 1, 0x0A, 4},
    {"ADD.W D0,D0 8000", 0xD040, 0x00018000, 0, 0x00, 0x00010000, 0, 0x17, 4},
    {"ADD.L carry", 0xD081, 0xFFFFFFFF, 0x00000002, 0x00, 0x00000001, 2, 0x11, 8},
    {"SUB.B 00-01", 0x9001, 0xAAAAAA00, 0x00000001, 0x00, 0xAAAAAAFF, 1, 0x19, 4},
    {"SUB.W D0,D0", 0x9040, 0x12345678, 0, 0x1F, 0x12340000, 0, 0x04, 4},
    {"SUB.L min-1", 0x9081, 0x80000000, 0x00000001, 0x00, 0x7FFFFFFF, 1, 0x02, 8},
    // CMP: flags of the difference, X kept, nothing stored.
    {"CMP.B equal low bytes", 0xB001, 0x11111142, 0x22222242, 0x1B, 0x11111142, 0x22222242, 0x14, 4},
    {"CMP.W less", 0xB041, 0x00000001, 0x00000002, 0x00, 1, 2, 0x09, 4},
    {"CMP.L overflow", 0xB081, 0x80000000, 0x00000001, 0x10, 0x80000000, 1, 0x12, 8},
    // ADDX, SUBX: X in, Z only cleared.
    {"ADDX.B FF+0+X, Z set", 0xD101, 0x000000FF, 0, 0x14, 0, 0, 0x15, 4},
    {"ADDX.B FF+0+X, Z clear", 0xD101, 0x000000FF, 0, 0x10, 0, 0, 0x11, 4},
    {"ADDX.W 7FFF+0+X", 0xD141, 0x00007FFF, 0, 0x14, 0x00008000, 0, 0x0A, 4},
    {"ADDX.L no X", 0xD181, 0x00000001, 0x00000001, 0x04, 2, 1, 0x00, 8},
    {"SUBX.L equal, X set", 0x9181, 0x12345678, 0x12345678, 0x14, 0xFFFFFFFF, 0x12345678, 0x19, 8},
    {"SUBX.B equal, Z set", 0x9101, 0x00000042, 0x00000042, 0x04, 0, 0x42, 0x04, 4},
    {"SUBX.B equal, Z clear", 0x9101, 0x00000042, 0x00000042, 0x00, 0, 0x42, 0x00, 4},
    {"SUBX.W 8000-0-X", 0x9141, 0x00008000, 0, 0x10, 0x00007FFF, 0, 0x02, 4},
    // ABCD: decimal sum and carry; Z only cleared; V cleared.
    {"ABCD 45+38", 0xC101, 0xABCDEF45, 0x38, 0x06, 0xABCDEF83, 0x38, 0x08, 8},
    {"ABCD 99+01", 0xC101, 0x00000099, 0x01, 0x04, 0, 0x01, 0x15, 8},
    {"ABCD 99+01, Z clear", 0xC101, 0x00000099, 0x01, 0x00, 0, 0x01, 0x11, 8},
    {"ABCD 99+99+X", 0xC101, 0x00000099, 0x99, 0x10, 0x99, 0x99, 0x19, 8},
    {"ABCD 0A+00", 0xC101, 0x0000000A, 0x00, 0x00, 0x10, 0x00, 0x00, 8},
    {"ABCD FF+FF+X", 0xC101, 0x000000FF, 0xFF, 0x10, 0x65, 0xFF, 0x11, 8},
    {"ABCD 00+00", 0xC101, 0x12345600, 0x00, 0x04, 0x12345600, 0x00, 0x04, 8},
    {"ABCD 50+50", 0xC101, 0x00000050, 0x50, 0x00, 0x00, 0x50, 0x11, 8},
    // SBCD: decimal difference and borrow.
    {"SBCD 42-17", 0x8101, 0xFFFFFF42, 0x17, 0x00, 0xFFFFFF25, 0x17, 0x00, 8},
    {"SBCD 00-01", 0x8101, 0x00000000, 0x01, 0x04, 0x99, 0x01, 0x19, 8},
    {"SBCD 00-00-X", 0x8101, 0x00000000, 0x00, 0x10, 0x99, 0x00, 0x19, 8},
    {"SBCD 99-99", 0x8101, 0x00000099, 0x99, 0x04, 0x00, 0x99, 0x04, 8},
    {"SBCD 10-0F", 0x8101, 0x00000010, 0x0F, 0x00, 0xFB, 0x0F, 0x19, 8},
    {"SBCD 10-01", 0x8101, 0x12345610, 0x01, 0x00, 0x12345609, 0x01, 0x00, 8},
    // MULU, MULS: 32-bit products of the low words; the time follows the source.
    {"MULU FFFF*FFFF", 0xC0C1, 0x1234FFFF, 0x5678FFFF, 0x1F, 0xFFFE0001, 0x5678FFFF, 0x18, 72},
    {"MULU x*0", 0xC0C1, 0x12345678, 0xFFFF0000, 0x10, 0, 0xFFFF0000, 0x14, 40},
    {"MULU 8000*2", 0xC0C1, 0x00000002, 0x00008000, 0x00, 0x00010000, 0x8000, 0x00, 40},
    {"MULS 8000*8000", 0xC1C1, 0x00008000, 0x00008000, 0x00, 0x40000000, 0x8000, 0x00, 40},
    {"MULS 3*FFFF", 0xC1C1, 0x00000003, 0x0000FFFF, 0x00, 0xFFFFFFFD, 0xFFFF, 0x08, 40},
    {"MULS x*5555", 0xC1C1, 0x00000001, 0x00005555, 0x00, 0x00005555, 0x5555, 0x00, 72},
    {"MULS x*AAAA", 0xC1C1, 0x00000001, 0x0000AAAA, 0x00, 0xFFFFAAAA, 0xAAAA, 0x08, 68},
    {"MULS 7FFF*7FFF", 0xC1C1, 0xFFFF7FFF, 0x00007FFF, 0x00, 0x3FFF0001, 0x7FFF, 0x00, 44},
    // DIVU, DIVS: remainder high, quotient low; V alone on overflow, D0 kept.
    {"DIVU 7/3", 0x80C1, 0x00000007, 0x00000003, 0x0F, 0x00010002, 3, 0x00, 136},
    {"DIVU 10000/1", 0x80C1, 0x00010000, 0x00000001, 0x1D, 0x00010000, 1, 0x12, 136},
    {"DIVU FFFF/1 fits", 0x80C1, 0x0000FFFF, 0x00000001, 0x00, 0x0000FFFF, 1, 0x08, 136},
    {"DIVU FFFFFFFF/FFFF", 0x80C1, 0xFFFFFFFF, 0x0000FFFF, 0x00, 0xFFFFFFFF, 0xFFFF, 0x02, 136},
    {"DIVU FFFEFFFF/FFFF", 0x80C1, 0xFFFEFFFF, 0x0000FFFF, 0x00, 0xFFFEFFFF, 0xFFFF, 0x08, 136},
    {"DIVU 0/5", 0x80C1, 0x00000000, 0x00000005, 0x00, 0, 5, 0x04, 136},
    {"DIVS -7/2", 0x81C1, 0xFFFFFFF9, 0x00000002, 0x00, 0xFFFFFFFD, 2, 0x08, 152},
    {"DIVS 7/-2", 0x81C1, 0x00000007, 0x0000FFFE, 0x00, 0x0001FFFD, 0xFFFE, 0x08, 152},
    {"DIVS min/-1", 0x81C1, 0x80000000, 0x0000FFFF, 0x00, 0x80000000, 0xFFFF, 0x02, 152},
    {"DIVS -32768/-1", 0x81C1, 0xFFFF8000, 0x0000FFFF, 0x00, 0xFFFF8000, 0xFFFF, 0x02, 152},
    {"DIVS 32767/-1", 0x81C1, 0x00007FFF, 0x0000FFFF, 0x00, 0x00008001, 0xFFFF, 0x08, 152},
    {"DIVS -32768/1 fits", 0x81C1, 0xFFFF8000, 0x00000001, 0x00, 0x00008000, 1, 0x08, 152},
    {"DIVS 32768/1", 0x81C1, 0x00008000, 0x00000001, 0x00, 0x00008000, 1, 0x02, 152},
    {"DIVS -65537/2", 0x81C1, 0xFFFEFFFF, 0x00000002, 0x00, 0xFFFF8000, 2, 0x08, 152},
    // EXG: whole registers, no flag.
    {"EXG D0,D1", 0xC141, 0x11111111, 0x22222222, 0x1F, 0x22222222, 0x11111111, 0x1F, 8},
};

class LinesArith : public InstructionTest {};

TEST_F(LinesArith, RegisterForms) {
    for (const RegisterCase& c : kRegisterCases) {
        SetUp();
        g_cpu.d[0] = c.d0;
        g_cpu.d[1] = c.d1;
        SetCcr(c.ccrIn);
        EXPECT_EQ(Run({c.op}), c.charged) << c.name;
        EXPECT_EQ(g_cpu.d[0], c.d0Out) << c.name;
        EXPECT_EQ(g_cpu.d[1], c.d1Out) << c.name;
        EXPECT_EQ(Ccr(), c.ccrOut) << c.name;
        EXPECT_EQ(g_cpu.pc, kCode + 2) << c.name;
    }
}

TEST_F(LinesArith, AddressRegisterSourcesAndDestinations) {
    g_cpu.a[2] = 0x12348000;
    g_cpu.d[0] = 0x00010001;
    SetCcr(0x1F);
    Run({0xD08A});  // ADD.L A2,D0
    EXPECT_EQ(g_cpu.d[0], 0x12358001u);
    g_cpu.d[0] = 0x00010001;
    Run({0xD04A});  // ADD.W A2,D0: the low word of A2
    EXPECT_EQ(g_cpu.d[0], 0x00018001u);
    EXPECT_EQ(Ccr(), 0x08u);

    // ADDA, SUBA sign-extend a word and leave every flag.
    SetCcr(0x15);
    g_cpu.a[0] = 0x00010000;
    g_cpu.d[0] = 0xFFFF8000;
    Run({0xD0C0});  // ADDA.W D0,A0
    EXPECT_EQ(g_cpu.a[0], 0x00008000u);
    Run({0x90C0});  // SUBA.W D0,A0
    EXPECT_EQ(g_cpu.a[0], 0x00010000u);
    EXPECT_EQ(Ccr(), 0x15u);

    // CMPA.W compares all 32 bits with the sign-extended word.
    g_cpu.a[0] = 0xFFFFFFFF;
    g_cpu.d[0] = 0x0000FFFF;
    Run({0xB0C0});  // CMPA.W D0,A0
    EXPECT_EQ(Ccr() & 0x0F, 0x04u);
    g_cpu.a[0] = 0x00000001;
    g_cpu.d[0] = 0x00000002;
    Run({0xB1C0});            // CMPA.L D0,A0
    EXPECT_EQ(Ccr(), 0x19u);  // N and C, X kept

    // The immediate of the byte forms is the low byte of its word.
    g_cpu.d[0] = 0;
    Run({0x803C, 0x12F0});  // OR.B #$F0,D0
    EXPECT_EQ(g_cpu.d[0], 0xF0u);
    g_cpu.d[0] = 0xFFFFFFFF;
    Run({0xC03C, 0x7F0F});  // AND.B #$0F,D0
    EXPECT_EQ(g_cpu.d[0], 0xFFFFFF0Fu);

    // d16(PC) counts from the extension word.
    Poke16(kCode + 2 + 0x10, 0x00F0);
    g_cpu.d[0] = 0x0F00;
    Run({0x807A, 0x0010});  // OR.W d16(PC),D0
    EXPECT_EQ(g_cpu.d[0], 0x0FF0u);
}

// Source and destination through the same address register: the write-back
// of the source comes first.
TEST_F(LinesArith, WriteBackOrderWithOneRegister) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t a0, a0Out;
    };
    Poke32(0x2000, 0x00000010);
    const Case cases[] = {
        {"SUBA.L (A0)+,A0", {0x91D8}, 0x2000, 0x2004 - 0x10},
        {"SUBA.W -(A0),A0", {0x90E0}, 0x2002, 0x2000 - 0x0000},
        {"ADDA.W (A0)+,A0", {0xD0D8}, 0x2002, 0x2004 + 0x0010},
        {"ADDA.L (A0)+,A0", {0xD1D8}, 0x2000, 0x2004 + 0x0010},
    };
    for (const Case& c : cases) {
        g_cpu.a[0] = c.a0;
        Run(c.code);
        EXPECT_EQ(g_cpu.a[0], c.a0Out) << c.name;
    }

    // ADDA.L -(A7),A7 reads at A7 - 4 and adds to the lowered A7.
    Poke32(0x7FFC, 0x100);
    Run({0xDFE7});
    EXPECT_EQ(g_cpu.a[7], 0x7FFCu + 0x100);

    // CMPA.L (A0)+,A0 compares A0 + 4 with the long at the old A0.
    Poke32(0x2000, 0x2004);
    g_cpu.a[0] = 0x2000;
    Run({0xB1D8});
    EXPECT_EQ(g_cpu.a[0], 0x2004u);
    EXPECT_EQ(Ccr() & 0x0F, 0x04u);
}

// The byte forms step A7 by 2 and every other address register by 1; the
// memory-to-memory forms step Ay before Ax is read.
TEST_F(LinesArith, PredecrementAndPostincrementSteps) {
    struct Case {
        const char* name;
        uint16_t op;
        unsigned reg;
        int32_t step;  // the change of that register
    };
    const Case cases[] = {
        {"OR.B (A7)+,D0", 0x801F, 7, 2},       {"OR.B (A0)+,D0", 0x8018, 0, 1},
        {"OR.B D0,-(A7)", 0x8127, 7, -2},      {"OR.B D0,-(A0)", 0x8120, 0, -1},
        {"AND.B (A7)+,D0", 0xC01F, 7, 2},      {"AND.B D0,-(A7)", 0xC127, 7, -2},
        {"SUB.B (A7)+,D0", 0x901F, 7, 2},      {"ADD.B -(A7),D0", 0xD027, 7, -2},
        {"ADD.B D0,(A7)+", 0xD11F, 7, 2},      {"ADD.B D0,(A1)+", 0xD119, 1, 1},
        {"CMP.B (A7)+,D0", 0xB01F, 7, 2},      {"EOR.B D0,(A7)+", 0xB11F, 7, 2},
        {"EOR.B D0,-(A7)", 0xB127, 7, -2},     {"SUB.L D0,(A0)+", 0x9198, 0, 4},
        {"CMPM.B (A7)+,(A7)+", 0xBF0F, 7, 4},  {"CMPM.B (A0)+,(A0)+", 0xB108, 0, 2},
        {"CMPM.L (A0)+,(A0)+", 0xB188, 0, 8},  {"SUBX.B -(A7),-(A7)", 0x9F0F, 7, -4},
        {"SUBX.B -(A0),-(A0)", 0x9108, 0, -2}, {"ADDX.L -(A0),-(A0)", 0xD188, 0, -8},
        {"ADDX.B -(A7),-(A7)", 0xDF0F, 7, -4}, {"ABCD -(A7),-(A7)", 0xCF0F, 7, -4},
        {"SBCD -(A0),-(A0)", 0x8108, 0, -2},   {"ABCD -(A0),-(A7)", 0xCF08, 7, -2},
    };
    for (const Case& c : cases) {
        SetUp();
        g_cpu.a[c.reg] = 0x4000;
        Run({c.op});
        EXPECT_EQ(g_cpu.a[c.reg], static_cast<uint32_t>(0x4000 + c.step)) << c.name;
    }
}

// Which bytes the memory-to-memory forms combine when one register serves both.
TEST_F(LinesArith, MemoryFormsWithOneRegister) {
    Poke32(0x3FF8, 0x11111111);
    Poke32(0x3FFC, 0x22222222);
    g_cpu.a[0] = 0x4000;
    SetCcr(0x00);
    Run({0xD188});  // ADDX.L -(A0),-(A0): source at A0 - 4, destination at A0 - 8
    EXPECT_EQ(Peek32(0x3FF8), 0x33333333u);
    EXPECT_EQ(g_cpu.a[0], 0x3FF8u);

    Poke8(0x3FFE, 0x25);
    Poke8(0x3FFF, 0x12);
    g_cpu.a[0] = 0x4000;
    Run({0x8108});  // SBCD -(A0),-(A0): $25 - $12 written at A0 - 2
    EXPECT_EQ(Peek8(0x3FFE), 0x13u);
    EXPECT_EQ(Peek8(0x3FFF), 0x12u);

    Poke8(0x7FFC, 0x19);
    Poke8(0x7FFE, 0x23);
    Run({0xCF0F});  // ABCD -(A7),-(A7): $19 + $23 at A7 - 4 ($8000 - 4)
    EXPECT_EQ(Peek8(0x7FFC), 0x42u);
    EXPECT_EQ(g_cpu.a[7], 0x7FFCu);

    Poke8(0x7FFC, 0x05);
    Poke8(0x7FFE, 0x07);
    g_cpu.a[7] = 0x7FFC;
    Run({0xBF0F});  // CMPM.B (A7)+,(A7)+: $07 at old A7 + 2 minus $05 at old A7
    EXPECT_EQ(Ccr() & 0x0F, 0x00u);
    EXPECT_EQ(g_cpu.a[7], 0x8000u);
}

TEST_F(LinesArith, EncodingsThatAreNoInstruction) {
    const uint16_t illegal[] = {
        0x8048,  // OR.W A0,D0
        0x8141,  // OR.W with opmode 101 and a data register
        0x8181,  // OR.L with opmode 110 and a data register
        0x8149,  // OR.W with opmode 101 and an address register
        0x817A,  // OR.W D0,d16(PC)
        0x813C,  // OR.B D0,#imm
        0x803D,  // mode 7, register 5
        0x80C8,  // DIVU A0,D0
        0x81FD,  // DIVS with mode 7, register 5
        0x9009,  // SUB.B A1,D0
        0x917B,  // SUB.W D0,d8(PC,Xn)
        0x90FE,  // SUBA.W with mode 7, register 6
        0xB008,  // CMP.B A0,D0
        0xB0FF,  // CMPA.W with mode 7, register 7
        0xB17C,  // EOR.W D0,#imm
        0xB17A,  // EOR.W D0,d16(PC)
        0xC088,  // AND.L A0,D0
        0xC380,  // opmode 110 with a data register (no AND.L Dn,Dn, no EXG form)
        0xC0C8,  // MULU A0,D0
        0xC1FE,  // MULS with mode 7, register 6
        0xD00A,  // ADD.B A2,D0
        0xD17A,  // ADD.W D0,d16(PC)
        0xD1BC,  // ADD.L D0,#imm
        0xE8D0,  // bits 7-6 = 11 with bit 11 set
        0xE3C0,  // LSL in the memory form on D0
        0xE3C8,  // LSL in the memory form on A0
        0xE6FA,  // ROR d16(PC)
        0xE7FC,  // ROL #imm
    };
    for (uint16_t op : illegal) EXPECT_EQ(g_opcodeTable[op], &Cpu::IllegalInstruction) << std::hex << op;

    // Each raises the illegal-instruction exception with its own address stacked.
    Run({0x9009});
    EXPECT_EQ(g_cpu.pc, kHandler);
    EXPECT_EQ(Peek32(0x8000 - 4), kCode);
    EXPECT_EQ(g_cpuLastInstructionCycles, 34);
}

TEST_F(LinesArith, EveryOpcodeOfLines8ToFHasAHandler) {
    for (uint32_t op = 0x8000; op <= 0xFFFF; ++op)
        ASSERT_NE(g_opcodeTable[op], &Cpu::UnbuiltInstruction) << std::hex << op;
    // A sample of valid forms is not taken for illegal.
    for (uint16_t op : {0x8100, 0x8108, 0xC140, 0xC148, 0xC188, 0xB108, 0xD100, 0x9108, 0xE0D0, 0xE7F9, 0xD1FC, 0x81FC,
                        0xC1FB, 0xB0BC})
        EXPECT_NE(g_opcodeTable[op], &Cpu::IllegalInstruction) << std::hex << op;
}

}  // namespace
