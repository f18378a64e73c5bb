// The packed opcode table's segment of opcode line C.
#include "cpu/lineC.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLineC = Cpu::PackedLine<0xC, Cpu::DecodeLineC>::segment;
