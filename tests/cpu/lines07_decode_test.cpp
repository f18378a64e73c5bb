// How opcode lines 0 to 7 map onto handlers: how many opcodes are
// instructions, how many distinct handlers serve them, and that the encodings
// named illegal take the illegal-instruction exception.
#include <set>

#include "tests/cpu/cpu_fixture.h"

namespace {

using CpuTest::CpuFixture;

// Checks the opcode table in two ways: it counts, over ranges of opcodes, the entries that differ
// from the illegal-instruction handler, and it looks up and then runs encodings that must be
// rejected. Legality is a comparison of one table entry with one handler pointer, so the counting
// test executes nothing. The run that follows the rejected list confirms the exception's target,
// stacked address and cost as well.
class Lines07Decode : public CpuFixture {
protected:
    static bool Illegal(uint32_t op) { return g_opcodeTable[op] == &Cpu::IllegalInstruction; }

    // Opcodes in [first, last] that pass `keep`: how many are instructions, and
    // how many distinct handlers serve those.
    template <typename Keep>
    static std::pair<size_t, size_t> Count(uint32_t first, uint32_t last, Keep keep) {
        size_t legal = 0;
        // The set holds a shared handler once, however many opcodes lead to it.
        std::set<OpcodeHandler> handlers;
        for (uint32_t op = first; op <= last; ++op) {
            if (!keep(op) || Illegal(op)) continue;
            ++legal;
            handlers.insert(g_opcodeTable[op]);
        }
        return {legal, handlers.size()};
    }
    static std::pair<size_t, size_t> Count(uint32_t first, uint32_t last) {
        return Count(first, last, [](uint32_t) { return true; });
    }
};

TEST_F(Lines07Decode, InstructionAndHandlerCounts) {
    using P = std::pair<size_t, size_t>;
    // The pairs factor by operand form. For MOVE.B, 61 sources times 50 destinations give 3050
    // opcodes, and 12 source modes times 50 destinations give 600 handlers, so the destination
    // register multiplies the handlers and the source register does not.
    EXPECT_EQ(Count(0x1000, 0x1FFF), P(3050, 600)) << "MOVE.B";
    // Registers 0-3 include the two absolute destinations: 7 modes times 4 registers plus 2 make
    // 30, against 28 for registers 4-7.
    EXPECT_EQ(Count(0x2000, 0x27FF), P(1830, 360)) << "MOVE.L to registers 0-3";
    EXPECT_EQ(Count(0x2800, 0x2FFF), P(1708, 336)) << "MOVE.L to registers 4-7";
    EXPECT_EQ(Count(0x3000, 0x3FFF), P(3538, 696)) << "MOVE.W";
    EXPECT_EQ(Count(0x6000, 0x6FFF), P(4096, 32)) << "branches";
    EXPECT_EQ(Count(0x7000, 0x7FFF), P(2048, 8)) << "MOVEQ";
    auto sccDbcc = [](uint32_t op) { return (op & 0xC0) == 0xC0; };
    EXPECT_EQ(Count(0x5000, 0x5FFF, sccDbcc).second, 144u) << "Scc, DBcc";
    EXPECT_EQ(Count(0x5000, 0x5FFF, [&](uint32_t op) { return !sccDbcc(op); }).second, 416u) << "ADDQ, SUBQ";
    // Mode 1 is left out because with bit 8 set it encodes MOVEP, counted next.
    auto dynamic = [](uint32_t op) { return (op & 0x100) && (op & 0x38) != 0x08; };
    auto movep = [](uint32_t op) { return (op & 0x138) == 0x108; };
    auto fixedBits = [](uint32_t op) { return (op & 0xFF00) == 0x0800; };
    auto immediates = [&](uint32_t op) { return !(op & 0x100) && !fixedBits(op); };
    EXPECT_EQ(Count(0x0000, 0x0FFF, dynamic).second, 280u) << "dynamic bit operations";
    EXPECT_EQ(Count(0x0000, 0x0FFF, movep).second, 32u) << "MOVEP";
    EXPECT_EQ(Count(0x0000, 0x0FFF, fixedBits).second, 35u) << "static bit operations";
    EXPECT_EQ(Count(0x0000, 0x0FFF, immediates).second, 150u) << "immediate forms";
}

TEST_F(Lines07Decode, NamedIllegalEncodings) {
    std::vector<uint32_t> illegal = {
        0x043C, 0x0C3A, 0x00BC, 0x00C0, 0x087C, 0x0848,                                  // line 0
        0x1040, 0x15C0, 0x103D, 0x25C0, 0x2FC0, 0x2FFC, 0x35C0, 0x303D,                  // moves
        0x41C0, 0x41C8, 0x41D8, 0x41E0, 0x41FC, 0x4188, 0x41BD, 0x4858,                  // LEA, CHK, PEA
        0x4898, 0x48BB, 0x4CA0, 0x4CBC,                                                  // MOVEM
        0x4008, 0x4208, 0x423A, 0x4A3B, 0x4A3C, 0x4AC8, 0x4AFA, 0x4808, 0x483C, 0x4848,  // one operand
    };
    for (uint32_t op = 0x0E00; op <= 0x0EFF; ++op) illegal.push_back(op);
    for (uint32_t d = 0; d < 8; ++d) {
        illegal.push_back(0x01FA + d * 0x200);  // BSET Dn,d16(PC)
        for (uint32_t b = 0; b < 0x100; ++b) illegal.push_back(0x7100 + d * 0x200 + b);
    }
    for (uint32_t c = 0; c < 16; ++c)
        for (uint32_t r = 0xFA; r <= 0xFF; ++r) illegal.push_back(0x5000 + c * 0x100 + r);
    for (uint32_t q = 0; q < 8; ++q)
        for (uint32_t o = 0; o < 2; ++o) {
            uint32_t base = 0x5000 + q * 0x200 + o * 0x100;
            for (uint32_t r = 0x08; r <= 0x0F; ++r) illegal.push_back(base + r);
            // Size value 3 is skipped because it belongs to Scc and DBcc, handled by the loop
            // above.
            for (uint32_t s = 0; s < 3; ++s)
                for (uint32_t r = 0x3A; r <= 0x3F; ++r) illegal.push_back(base + s * 0x40 + r);
        }
    for (uint32_t op : illegal) EXPECT_TRUE(Illegal(op)) << std::hex << op;

    // Every one of them, run, stacks its own address with vector 4.
    Vector(4, 0x5000);
    for (uint32_t op : illegal) {
        Code(0x1000, {static_cast<uint16_t>(op), 0x0000, 0x0000});
        Start(0x1000);
        g_cpu.odometer = 0;
        Step();
        ASSERT_EQ(g_cpu.pc, 0x5000u) << std::hex << op;
        // The stack starts at 0x8000 and the frame takes six bytes, which puts the address at
        // 0x7FFC.
        ASSERT_EQ(Peek32(0x7FFC), 0x1000u) << std::hex << op;
        ASSERT_EQ(g_cpu.odometer, 36) << std::hex << op;
    }
}

// These are table lookups only. An address register is accepted as a byte source, as in 0x1009,
// but stays illegal as a byte destination, as the last two show.
TEST_F(Lines07Decode, EncodingsTheChipRejectsButThisProcessorRuns) {
    EXPECT_FALSE(Illegal(0x083C)) << "BTST #n,#imm";
    EXPECT_FALSE(Illegal(0x013C)) << "BTST D0,#imm";
    EXPECT_FALSE(Illegal(0x1009)) << "MOVE.B A1,D0";
    EXPECT_FALSE(Illegal(0x1288)) << "MOVE.B A0,(A1)";
    EXPECT_TRUE(Illegal(0x5008)) << "ADDQ.B to An";
    EXPECT_TRUE(Illegal(0x1048)) << "MOVEA.B";
}

}  // namespace
