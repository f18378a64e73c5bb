// The packed opcode table's segment of opcode line 3.
#include "cpu/line3.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine3 = Cpu::PackedLine<0x3, Cpu::DecodeLine3>::segment;
