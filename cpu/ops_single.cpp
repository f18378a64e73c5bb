// The sign extensions and SWAP, one handler each: the register comes from the
// opcode.
#include "cpu/ops_single.h"

namespace Cpu {

void ExtWord(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t& d = DataReg(OpcodeLowReg());
    uint32_t word = SignExtend<1>(d) & 0xFFFF;
    d = MergeLow<2>(d, word);
    SetLogicFlags<2>(word);
    FinishRounded(4);
    EndInstruction(handlerChain);
}

void ExtLong(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t& d = DataReg(OpcodeLowReg());
    d = SignExtend<2>(d);
    SetLogicFlags<4>(d);
    FinishRounded(4);
    EndInstruction(handlerChain);
}

void Swap(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t& d = DataReg(OpcodeLowReg());
    d = (d << 16) | (d >> 16);
    SetLogicFlags<4>(d);
    FinishRounded(4);
    EndInstruction(handlerChain);
}

}  // namespace Cpu
