// Stand-in processor debug read: no memory is mapped yet, so every word reads
// as all ones, as unmapped memory does on the real bus.
#include "debugger/cpu_stand_in.h"

namespace Cpu {
uint32_t DebugReadWord(uint32_t) { return 0xffffffffu; }
}  // namespace Cpu
