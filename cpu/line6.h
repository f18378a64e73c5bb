// Opcode line 6: BRA, BSR, Bcc.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_branch.h"

namespace Cpu {

// The handler of an opcode of line 6, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine6(uint16_t op) { return DecodeBranch(op); }

}  // namespace Cpu
