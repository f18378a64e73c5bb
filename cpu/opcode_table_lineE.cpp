// The packed opcode table's segment of opcode line E.
#include "cpu/lineE.h"
#include "cpu/opcode_segment.h"

const OpcodeTableSegment Cpu::g_opcodeSegmentLineE = Cpu::PackedLine<0xE, Cpu::DecodeLineE>::segment;
