// Opcode line E: shifts and rotates.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line E, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLineE(uint16_t) { return nullptr; }

}  // namespace Cpu
