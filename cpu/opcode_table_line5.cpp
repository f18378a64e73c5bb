// The packed opcode table's segment of opcode line 5.
#include "cpu/line5.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine5 = Cpu::PackedLine<0x5, Cpu::DecodeLine5>::segment;
