// Opcode line 0: the immediate forms (also to CCR and SR), the bit operations
// and MOVEP.
#include "tests/cpu/opcodes.h"
#include "tests/cpu/timing_table.h"

namespace {

using namespace CpuTest;

// Checks the line-0 instructions for time, result and side effects. Rows of opcode words go to
// CheckTable for cycles and pairing credit, and to CheckResults for D0 and the condition codes.
// Cases that involve memory, stacks, SR or interrupts are written out: Load places the code and
// resets the registers, the test then changes what it needs, and one Step runs the instruction.
// Changes to registers must follow Load, which would overwrite them.
class Line0 : public TimingFixture {
protected:
    // The two SR halves are given apart, so a test can set flags or leave supervisor mode without
    // restating the rest. The standard registers include A0 = 0x2000, A1 = 0x2100 and A7 = 0x8000.
    void Load(std::initializer_list<uint16_t> code, uint16_t ccr = 0, uint16_t system = 0x2700) {
        Code(kCodeAt, code);
        Start(kCodeAt, static_cast<uint16_t>(system | ccr));
        StandardRegisters();
    }
    uint16_t Ccr() const { return g_cpu.sr & 0x1F; }
};

TEST_F(Line0, ImmediateTimes) {
    // The numbers are the cycles charged, the exact time, the credit afterwards and, where given,
    // the credit before. ANDI.L to D0 takes 14, is charged 16 and keeps a credit of 4, while ORI.L
    // takes a full 16 and clears it. ORI to SR is a case of its own: it keeps the credit although
    // 20 is a multiple of 4.
    CheckTable({
        {"ORI.B #1,D0 clears the credit", {0x0000, 0x0001}, 8, 8, 0, 4},
        {"ORI.L #1,D0", {0x0080, 0x0000, 0x0001}, 16, 16, 0, 4},
        {"ANDI.L #1,D0 keeps it", {0x0280, 0x0000, 0x0001}, 16, 14, 4, 4},
        {"CMPI.L #1,D0 keeps it", {0x0C80, 0x0000, 0x0001}, 16, 14, 4, 4},
        {"CMPI.W #1,D0", {0x0C40, 0x0001}, 8, 8, 0},
        {"ORI.B #1,(A0)+", {0x0018, 0x0001}, 16, 16, 0},
        {"ANDI.B #1,-(A0)", {0x0220, 0x0001}, 20, 18, 0},
        {"EORI.W #1,16(A0)", {0x0A68, 0x0001, 0x0010}, 20, 20, 0},
        {"SUBI.L #1,0(A0,D0.W)", {0x04B0, 0x0000, 0x0001, Brief(0, false, 0)}, 36, 34, 0},
        {"ADDI.L #1,abs.L", {0x06B9, 0x0000, 0x0001, 0x0000, 0x3000}, 36, 36, 0},
        {"CMPI.B #1,(A0)", {0x0C10, 0x0001}, 12, 12, 0},
        {"CMPI.L #1,-(A0)", {0x0CA0, 0x0000, 0x0001}, 24, 22, 0},
        {"ORI #$FF,CCR", {0x003C, 0x00FF}, 20, 20, 0, 4},
        {"ORI #0,SR keeps the credit", {0x007C, 0x0000}, 20, 20, 4, 4},
        {"EORI #0,SR", {0x0A7C, 0x0000}, 20, 20, 0},
    });
}

TEST_F(Line0, BitAndMovepTimes) {
    // BTST on a register is the shorter one: 6 exact, charged 8, with the credit kept. BCHG takes
    // the full 8 and clears it.
    CheckTable({
        {"BTST D1,D0 keeps the credit", {0x0300}, 8, 6, 4, 4},
        {"BCHG D1,D0", {0x0340}, 8, 8, 0, 4},
        {"BCLR D1,D2", {0x0382}, 8, 8, 0},
        {"BSET D1,(A0)", {0x03D0}, 12, 12, 0},
        {"BTST D1,-(A0)", {0x0320}, 12, 10, 0},
        {"BTST D1,d8(PC,D0.W)", {0x033B, Brief(0, false, 0)}, 16, 14, 0},
        {"BTST D1,#imm", {0x033C, 0x0001}, 8, 8, 0},
        {"BTST #1,D0", {0x0800, 0x0001}, 12, 10, 4, 4},
        {"BCLR #20,D2", {0x0882, 0x0014}, 12, 12, 0},
        {"BSET #1,abs.L", {0x08F9, 0x0001, 0x0000, 0x3000}, 24, 24, 0},
        {"BTST #3,#8", {0x083C, 0x0003, 0x0008}, 12, 12, 0},
        {"MOVEP.W 0(A0),D0", {0x0108, 0x0000}, 16, 16, 0, 4},
        {"MOVEP.L D0,0(A0)", {0x01C8, 0x0000}, 24, 24, 0},
    });
}

TEST_F(Line0, ImmediateResults) {
    // The columns are D0 and the flags before, then D0 and the flags after. Flags read X N Z V C
    // from bit 4 down, so 0 - 1 as a byte gives 0x19: X, N and C. The logic rows keep X and clear
    // V and C, and CMPI keeps X as well.
    CheckResults({
        {"SUBI.B #1 of 0", {0x0400, 0x0001}, 0x12345600, 0, 0x123456FF, 0x19},
        {"ADDI.W #1 of $7FFF", {0x0640, 0x0001}, 0x00007FFF, 0x11, 0x00008000, 0x0A},
        {"CMPI.B #1 with 0 keeps X and D0", {0x0C00, 0x0001}, 0, 0x10, 0, 0x19},
        {"CMPI.L #1 equal", {0x0C80, 0x0000, 0x0001}, 1, 0x0B, 1, 0x04},
        {"ORI.W keeps the upper word", {0x0040, 0x8001}, 0xFFFF0000, 0x13, 0xFFFF8001, 0x18},
        {"ANDI.B #0", {0x0200, 0x0000}, 0xFF, 0x0B, 0x00, 0x04},
        {"EORI.L", {0x0A80, 0xFFFF, 0xFFFF}, 0x0000FFFF, 0x10, 0xFFFF0000, 0x18},
        {"ADDI.L carry", {0x0680, 0x0000, 0x0001}, 0xFFFFFFFF, 0, 0, 0x15},
    });
}

TEST_F(Line0, ImmediateSteps) {
    // A byte operand moves A7 by 2 in both directions so that it stays even, while A0 below moves
    // by 1.
    Load({0x001F, 0x0001});  // ORI.B #1,(A7)+
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x8002u);
    Load({0x0227, 0x0001});  // ANDI.B #1,-(A7)
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x7FFEu);
    Load({0x0018, 0x0001});  // ORI.B #1,(A0)+
    Step();
    EXPECT_EQ(g_cpu.a[0], 0x2001u);
    EXPECT_EQ(Peek8(0x2000), 1u);
    Load({0x0C58, 0x0000});  // CMPI.W #0,(A0)+ steps after its read
    Step();
    EXPECT_EQ(g_cpu.a[0], 0x2002u);
}

TEST_F(Line0, StatusRegisterForms) {
    Load({0x003C, 0x00FF});  // ORI #$FF,CCR
    Step();
    // Of the 0xFF just the five flag bits reach SR, and the system byte keeps its 0x27.
    EXPECT_EQ(g_cpu.sr, 0x271Fu);
    Load({0x023C, 0x0012}, 0x1F);  // ANDI #$12,CCR
    Step();
    EXPECT_EQ(Ccr(), 0x12u);
    Load({0x0A3C, 0x0005}, 0x14);  // EORI #5,CCR
    Step();
    EXPECT_EQ(Ccr(), 0x11u);

    // ANDI #$DFFF,SR leaves supervisor mode: stacks and lists change over.
    Load({0x027C, 0xDFFF});
    Step();
    EXPECT_EQ(g_cpu.sr & 0x2000, 0u);
    // Clearing bit 13 swaps the stack pointers, so the supervisor's 0x8000 moves to
    // otherStackPointer. The region lists must follow, or user code would go on accessing memory
    // through the supervisor's lists.
    EXPECT_EQ(g_cpu.a[7], 0x7000u);
    EXPECT_EQ(g_cpu.otherStackPointer, 0x8000u);
    EXPECT_EQ(g_cpu.currentRegions.readWord, g_cpu.userRegions.readWord);

    // In user mode the SR forms are privilege violations at the opcode.
    Vector(8, 0x5000);
    for (uint16_t op : {0x007C, 0x027C, 0x0A7C}) {
        Load({op, 0xFFFF}, 0, 0x0000);
        g_cpuPairingCredit = 4;
        Step();
        EXPECT_EQ(g_cpu.pc, 0x5000u) << std::hex << op;
        // The stacked PC is the address of the opcode itself, not of the word after it, so a
        // handler can see which instruction was refused. The credit of 4 is left alone because the
        // instruction did not run.
        EXPECT_EQ(Peek32(0x8000 - 4), kCodeAt) << std::hex << op;
        EXPECT_EQ(g_cpuPairingCredit, 4) << std::hex << op;
    }

    // Lowering the mask takes a waiting interrupt before the next instruction.
    Vector(29, 0x6000);
    // 0x2700 AND 0xF4FF gives 0x2400. Level 5 was held back by mask 7 and is due under mask 4, so
    // the same Step runs the ANDI and enters the handler, with the NOP as the return address.
    Load({0x027C, 0xF4FF, 0x4E71});  // ANDI #$F4FF,SR: mask 7 -> 4
    Cpu::RequestInterrupt(5, -1);
    Step();
    EXPECT_EQ(g_cpu.pc, 0x6000u);
    EXPECT_EQ(Peek32(0x8000 - 4), kCodeAt + 4);
}

TEST_F(Line0, BitOperations) {
    struct Case {
        const char* what;
        std::vector<uint16_t> code;
        uint32_t d0, d2;
        uint16_t ccrBefore;
        uint32_t d0After, d2After;
        uint16_t ccrAfter;
    };
    // Z reports the bit as it was before the change, and the other flags keep their values. Bit
    // number 33 on a register means bit 1, so D2 = 2 clears Z and D2 = 1 sets it. In the BCHG
    // D0,D0 row the number 0 is read before D0 itself changes to 1.
    const std::vector<Case> table = {
        {"BTST D0,D2 takes the bit number modulo 32", {0x0102}, 33, 2, 0, 33, 2, 0},
        {"BTST D0,D2 of a clear bit", {0x0102}, 33, 1, 0x1B, 33, 1, 0x1F},
        {"BSET #31,D2 leaves N alone", {0x08C2, 0x001F}, 0, 0, 0, 0, 0x80000000, 0x04},
        {"BCHG D0,D0 takes the number first", {0x0140}, 0, 0, 0, 1, 0, 0x04},
        {"BCLR #20,D2", {0x0882, 0x0014}, 0, 0x00100001, 0, 0, 0x00000001, 0},
        {"BCHG #16,D2 of a clear bit", {0x0842, 0x0010}, 0, 0, 0x11, 0, 0x00010000, 0x15},
        {"BTST #3,#8", {0x083C, 0x0003, 0x0008}, 0, 0, 0x04, 0, 0, 0},
    };
    for (const Case& c : table) {
        uint32_t a = kCodeAt;
        for (uint16_t w : c.code) {
            Poke16(a, w);
            a += 2;
        }
        Start(kCodeAt, static_cast<uint16_t>(0x2700 | c.ccrBefore));
        g_cpu.d[0] = c.d0;
        g_cpu.d[2] = c.d2;
        Step();
        EXPECT_EQ(g_cpu.d[0], c.d0After) << c.what;
        EXPECT_EQ(g_cpu.d[2], c.d2After) << c.what;
        EXPECT_EQ(Ccr(), c.ccrAfter) << c.what;
    }

    Load({0x0110});  // BTST D0,(A0): the number modulo 8
    // In memory the operand is a byte, so 9 means bit 1, which is set in 0x02.
    g_cpu.d[0] = 9;
    Poke8(0x2000, 0x02);
    Step();
    EXPECT_EQ(Ccr() & 0x04, 0u);
    Load({0x01D8});  // BSET D0,(A0)+
    g_cpu.d[0] = 7;
    Poke8(0x2000, 0x01);
    Step();
    EXPECT_EQ(Peek8(0x2000), 0x81u);
    EXPECT_EQ(g_cpu.a[0], 0x2001u);
    Load({0x011F});  // BTST D0,(A7)+ steps by 2
    Step();
    EXPECT_EQ(g_cpu.a[7], 0x8002u);
    Load({0x011E});  // BTST D0,(A6)+ by 1
    Step();
    EXPECT_EQ(g_cpu.a[6], 0x2601u);
}

TEST_F(Line0, Movep) {
    Load({0x01C8, 0x0000}, 0x1F);  // MOVEP.L D0,0(A0)
    g_cpu.d[0] = 0x11223344;
    // Fills the gaps with a pattern, since MOVEP must write every second byte and leave those
    // between them alone.
    for (uint32_t i = 0; i < 8; ++i) Poke8(0x2000 + i, 0xEE);
    Step();
    const uint32_t expect[8] = {0x11, 0xEE, 0x22, 0xEE, 0x33, 0xEE, 0x44, 0xEE};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Peek8(0x2000 + i), expect[i]) << i;
    EXPECT_EQ(Ccr(), 0x1Fu);

    Load({0x0709, 0x0001});  // MOVEP.W 1(A1),D3: odd address, no address error
    g_cpu.d[3] = 0xABCD0000;
    // The word comes from 0x2101 and 0x2103, high byte first. Byte accesses have no alignment
    // rule, and the upper half of D3 stays.
    Poke8(0x2101, 0x12);
    Poke8(0x2103, 0x34);
    Step();
    EXPECT_EQ(g_cpu.d[3], 0xABCD1234u);
    EXPECT_EQ(g_cpu.pc, kCodeAt + 4);

    Load({0x0148, 0xFFFE});  // MOVEP.L -2(A0),D0
    Poke8(0x1FFE, 0xA1);
    Poke8(0x2000, 0xB2);
    Poke8(0x2002, 0xC3);
    Poke8(0x2004, 0xD4);
    Step();
    EXPECT_EQ(g_cpu.d[0], 0xA1B2C3D4u);

    Load({0x0188, 0x0000});  // MOVEP.W D0,0(A0) to a register page: two byte writes
    g_cpu.a[0] = kIoFirst;
    g_cpu.d[0] = 0xBEEF;
    Step();
    // Stops here on a wrong count, because the checks below index the log.
    ASSERT_EQ(g_recorder.log.size(), 2u);
    EXPECT_EQ(g_recorder.log[0].kind, 'B');
    EXPECT_EQ(g_recorder.log[0].value, 0xBEu);
    EXPECT_EQ(g_recorder.log[1].address, kIoFirst + 2);
    EXPECT_EQ(g_recorder.log[1].value, 0xEFu);
    // Both byte writes carry the same time: the handler charges nothing between them.
    EXPECT_EQ(g_recorder.log[1].time, g_recorder.log[0].time);
}

}  // namespace
