// The packed opcode table's segment of opcode line 9.
#include "cpu/line9.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLine9 = Cpu::PackedLine<0x9, Cpu::DecodeLine9>::segment;
