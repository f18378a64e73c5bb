// Opcode line 4: the data and address instructions (NEGX CLR NEG NOT NBCD SWAP PEA EXT MOVEM TST TAS CHK LEA); the control part is cpu/line4_control.h.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line 4, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine4(uint16_t) { return nullptr; }

}  // namespace Cpu
