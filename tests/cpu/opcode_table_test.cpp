// The packed opcode table: its runs cover the opcode space exactly and expand to
// the handlers the decoding rules give.
#include <algorithm>
#include <set>

#include "tests/cpu/cpu_fixture.h"
#include "cpu/line4_control.h"

namespace {

TEST(OpcodeTable, RunsCoverExactly65536Opcodes) {
    size_t total = 0;
    for (size_t i = 0; i < g_packedOpcodeTableSize; ++i) {
        ASSERT_LT(g_packedOpcodeTable[i] & 0xFFFFFF, g_opcodeHandlerListSize);
        total += (g_packedOpcodeTable[i] >> 24) + 1;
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

TEST(OpcodeTable, DistinctHandlersAreListedOnce) {
    std::set<OpcodeHandler> distinct(g_opcodeHandlerList, g_opcodeHandlerList + g_opcodeHandlerListSize);
    std::printf("packed runs %zu, handler list %zu, distinct handlers %zu\n", g_packedOpcodeTableSize,
                g_opcodeHandlerListSize, distinct.size());
    EXPECT_EQ(distinct.size(), g_opcodeHandlerListSize);
}

}  // namespace
