// Opcode line 5: ADDQ, SUBQ, Scc, DBcc.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_branch.h"
#include "cpu/ops_quick.h"

namespace Cpu {

// The handler of an opcode of line 5, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine5(uint16_t op) {
    return (op & 0xC0) == 0xC0 ? DecodeSccDbcc(op) : DecodeAddSubQuick(op);
}

}  // namespace Cpu
