// The packed opcode table's segment of opcode line 7.
#include "cpu/line7.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine7 = Cpu::PackedLine<0x7, Cpu::DecodeLine7>::segment;
