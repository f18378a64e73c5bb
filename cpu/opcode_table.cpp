// The packed opcode table: the sixteen per-line segments in opcode order (lines
// A and F are the engine's traps), expanded by Cpu::BuildOpcodeTable.
#include "cpu/opcode_segment.h"

namespace {

constexpr OpcodeHandler DecodeLineA(uint16_t) { return &Cpu::LineATrap; }
constexpr OpcodeHandler DecodeLineF(uint16_t) { return &Cpu::LineFTrap; }

}  // namespace

const OpcodeTableSegment Cpu::g_opcodeSegmentLineA = Cpu::PackedLine<0xA, DecodeLineA>::segment;
const OpcodeTableSegment Cpu::g_opcodeSegmentLineF = Cpu::PackedLine<0xF, DecodeLineF>::segment;

const OpcodeTableSegment* const g_packedOpcodeTable[16] = {
    &Cpu::g_opcodeSegmentLine0, &Cpu::g_opcodeSegmentLine1, &Cpu::g_opcodeSegmentLine2, &Cpu::g_opcodeSegmentLine3,
    &Cpu::g_opcodeSegmentLine4, &Cpu::g_opcodeSegmentLine5, &Cpu::g_opcodeSegmentLine6, &Cpu::g_opcodeSegmentLine7,
    &Cpu::g_opcodeSegmentLine8, &Cpu::g_opcodeSegmentLine9, &Cpu::g_opcodeSegmentLineA, &Cpu::g_opcodeSegmentLineB,
    &Cpu::g_opcodeSegmentLineC, &Cpu::g_opcodeSegmentLineD, &Cpu::g_opcodeSegmentLineE, &Cpu::g_opcodeSegmentLineF,
};
