// Helpers over the machine core's memory for the ROM loader tests.
#include "tests/config/machine_core_standin.h"

#include <cstring>

namespace StandIn {

namespace {
// Copying through memcpy allows any offset without an aligned pointer. The unsigned word widens to
// 0 to 0xFFFF, so memory holding 0xFFFF gives 65535 and stays distinct from the -1 of the callers.
int32_t WordAt(uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, g_memoryBlock + offset, 2);
    return w;
}
}  // namespace

void BuildMachine() {
    AllocateEmulatedMemory();
    std::memset(g_memoryBlock, 0, EmulatedMemorySize);
    BuildRegionLists();
}

int32_t ReadWord(const MemoryRegion* list, uint32_t address) {
    for (const MemoryRegion* r = list; r->first != RegionListEnd; ++r) {
        if (address < r->first || address > r->last) continue;
        if (r->handler.read) return -1;
        return WordAt(r->hostBase + (address - r->first));
    }
    return -1;
}

int32_t FetchWord(const FetchRegion* list, uint32_t address) {
    // Unlike hostBase in ReadWord, hostOffset already has the region's start taken off, so the
    // whole address is added.
    for (const FetchRegion* r = list; r->first != RegionListEnd; ++r)
        if (address >= r->first && address <= r->last) return WordAt(r->hostOffset + address);
    return -1;
}

}  // namespace StandIn
