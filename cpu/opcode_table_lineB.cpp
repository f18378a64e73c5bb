// The packed opcode table's segment of opcode line B.
#include "cpu/lineB.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLineB = Cpu::PackedLine<0xB, Cpu::DecodeLineB>::segment;
