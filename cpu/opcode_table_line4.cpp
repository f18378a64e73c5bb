// The packed opcode table's segment of opcode line 4: the program-control
// decoder first, then the rest of the line.
#include "cpu/line4.h"
#include "cpu/line4_control.h"
#include "cpu/opcode_segment.h"

namespace {

constexpr OpcodeHandler DecodeWholeLine4(uint16_t op) {
    OpcodeHandler h = Cpu::DecodeLine4Control(op);
    return h ? h : Cpu::DecodeLine4(op);
}

}  // namespace

const OpcodeTableSegment Cpu::g_opcodeSegmentLine4 = Cpu::PackedLine<0x4, DecodeWholeLine4>::segment;
