// Test-side helpers for the ROM loader tests over the machine core's real
// memory block and region lists.
#pragma once

#include <cstdint>

#include "config/machine_core_link.h"
#include "machine/memory.h"

namespace StandIn {

// Allocates (once) and clears the block and builds the lists with the ROM at
// 0xFC0000-0xFEFFFF and 1 MB of RAM.
void BuildMachine();
inline uint8_t* Ram() { return g_ramBase; }
inline uint8_t* Rom() { return g_romBase; }
inline uint8_t* Cartridge() { return g_cartridgeBase; }

inline FetchRegion* const fetchList = g_fetchRegions;
inline MemoryRegion* const readByteList = g_readByteRegions;
inline MemoryRegion* const supervisorReadWordList = g_supervisorReadWordRegions;
inline MemoryRegion* const userReadWordList = g_userReadWordRegions;

// A 68000 word read through a list as the processor's direct regions serve it:
// the first record holding the address; -1 when none does or a handler would.
int32_t ReadWord(const MemoryRegion* list, uint32_t address);
int32_t FetchWord(const FetchRegion* list, uint32_t address);

}  // namespace StandIn
