// The packed opcode table: its runs cover the opcode space exactly and expand to
// the handlers the decoding rules give.
#include <algorithm>
#include <set>

#include "tests/cpu/cpu_fixture.h"
#include "cpu/line4_control.h"

namespace {

TEST(OpcodeTable, RunsCoverExactly65536Opcodes) {
    size_t total = 0;
    for (int line = 0; line < 16; ++line) {
        const OpcodeTableSegment* s = g_packedOpcodeTable[line];
        size_t inLine = 0;
        for (size_t i = 0; i < s->runCount; ++i) {
            ASSERT_LT(s->runs[i] & 0xFFFFFF, s->handlerCount);
            inLine += (s->runs[i] >> 24) + 1;
        }
        EXPECT_EQ(inLine, 4096u) << "line " << line;
        total += inLine;
    }
    EXPECT_EQ(total, 65536u);
}

TEST(OpcodeTable, ExpandsToTheDecodedHandlers) {
    Cpu::BuildOpcodeTable();
    EXPECT_EQ(g_opcodeTable[0x4E71], &Cpu::Nop);
    EXPECT_EQ(g_opcodeTable[0x4E75], &Cpu::Rts);
    for (uint32_t op = 0xA000; op <= 0xAFFF; ++op) ASSERT_EQ(g_opcodeTable[op], &Cpu::LineATrap) << op;
    for (uint32_t op = 0xF000; op <= 0xFFFF; ++op) ASSERT_EQ(g_opcodeTable[op], &Cpu::LineFTrap) << op;
    for (uint16_t op : {0x4AFB, 0x4AFC, 0x4E74, 0x4E7A, 0x42C0, 0x4100, 0x4E00, 0x4C00, 0x4ED0 - 0x10})
        EXPECT_EQ(g_opcodeTable[op], &Cpu::IllegalInstruction) << std::hex << op;
    EXPECT_EQ(g_opcodeTable[0x4EC0], &Cpu::IllegalInstruction);  // JMP Dn
    EXPECT_EQ(g_opcodeTable[0x4EFC], &Cpu::IllegalInstruction);  // JMP #imm
    EXPECT_NE(g_opcodeTable[0x4ED0], &Cpu::IllegalInstruction);  // JMP (A0)
    EXPECT_EQ(g_opcodeTable[0x4ED0], g_opcodeTable[0x4ED7]);     // register from bits 0-2
}

// Every opcode line is built: the placeholder for unbuilt handlers serves none.
TEST(OpcodeTable, NoOpcodeReachesThePlaceholder) {
    Cpu::BuildOpcodeTable();
    for (uint32_t op = 0; op <= 0xFFFF; ++op) ASSERT_NE(g_opcodeTable[op], &Cpu::UnbuiltInstruction) << std::hex << op;
}

// A handler met again far from its last use gets a second list entry (the
// packer only remembers recent ones): harmless, but the list should stay one
// entry per handler. If this fails, widen Packing::kRecentWindow.
TEST(OpcodeTable, DistinctHandlersAreListedOnce) {
    size_t runs = 0, listed = 0;
    std::set<OpcodeHandler> all;
    for (const OpcodeTableSegment* s : g_packedOpcodeTable) {
        std::set<OpcodeHandler> inLine(s->handlers, s->handlers + s->handlerCount);
        EXPECT_EQ(inLine.size(), s->handlerCount);
        all.insert(s->handlers, s->handlers + s->handlerCount);
        runs += s->runCount;
        listed += s->handlerCount;
    }
    std::printf("packed runs %zu, handler entries %zu, distinct handlers %zu\n", runs, listed, all.size());
}

}  // namespace
