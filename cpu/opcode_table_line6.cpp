// The packed opcode table's segment of opcode line 6.
#include "cpu/line6.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine6 = Cpu::PackedLine<0x6, Cpu::DecodeLine6>::segment;
