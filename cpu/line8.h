// Opcode line 8: OR, DIVU, DIVS, SBCD.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line 8, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine8(uint16_t) { return nullptr; }

}  // namespace Cpu
