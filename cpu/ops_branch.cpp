// The unconditional branches and the subroutine branches.
#include "cpu/ops_branch.h"

namespace Cpu {

void BraShort(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    JumpThenEnd(
        CurrentPc() + ShortDisplacement(), handlerChain, []() __attribute__((always_inline)) { FinishRounded(10); });
}

void BraWord(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    TakeWordBranch(handlerChain);
}

namespace {

// The push of BSR: the PC is already the target, so a faulting push stacks it.
CPU_HOT void CallTo(uint32_t target, uint32_t returnAddress, int32_t chain) {
    JumpThenEnd(
        target, chain, [returnAddress]() __attribute__((always_inline)) {
            uint32_t sp = g_cpu.a[7] - 4;
            WriteLong(sp, returnAddress);
            g_cpu.a[7] = sp;
            FinishRounded(18);
        });
}

}  // namespace

void BsrShort(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t base = CurrentPc();
    CallTo(base + ShortDisplacement(), base, handlerChain);
}

// BSR.W reads its displacement straight from memory, past the prefetch.
void BsrWord(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t base = CurrentPc();
    uint32_t displacement = ReadDirectExtensionWord();
    CallTo(base + displacement, base + 2, handlerChain);
}

}  // namespace Cpu
