// The packed opcode table's segment of opcode line 0.
#include "cpu/line0.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine0 = Cpu::PackedLine<0x0, Cpu::DecodeLine0>::segment;
