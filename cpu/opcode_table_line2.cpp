// The packed opcode table's segment of opcode line 2.
#include "cpu/line2.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine2 = Cpu::PackedLine<0x2, Cpu::DecodeLine2>::segment;
