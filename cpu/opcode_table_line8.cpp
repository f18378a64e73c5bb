// The packed opcode table's segment of opcode line 8.
#include "cpu/line8.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine8 = Cpu::PackedLine<0x8, Cpu::DecodeLine8>::segment;
