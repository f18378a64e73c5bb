// The packed opcode table's segment of opcode line D.
#include "cpu/lineD.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLineD = Cpu::PackedLine<0xD, Cpu::DecodeLineD>::segment;
