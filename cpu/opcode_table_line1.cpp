// The packed opcode table's segment of opcode line 1.
#include "cpu/line1.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine1 = Cpu::PackedLine<0x1, Cpu::DecodeLine1>::segment;
