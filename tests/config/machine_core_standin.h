// Test-side stand-in for the machine core pieces the ROM loader uses (see
// config/machine_core_link.h): a memory block with its three areas and region
// lists laid out as the core builds them at start-up.
#pragma once

#include <cstdint>

#include "config/machine_core_link.h"

namespace StandIn {

constexpr uint32_t BlockSize = 0x460000;

// Allocates (once) and clears the block and builds the region lists with the
// ROM at 0xFC0000-0xFEFFFF and 1 MB of RAM.
void BuildMachine();

extern FetchRegion fetchList[4];
extern MemoryRegion readByteList[5];
extern MemoryRegion supervisorReadWordList[5];
extern MemoryRegion userReadWordList[6];

// A 68000 word read through a list, as the processor's direct regions do:
// the first record holding the address; -1 when none does.
int32_t ReadWord(const MemoryRegion* list, uint32_t address);
int32_t FetchWord(const FetchRegion* list, uint32_t address);

}  // namespace StandIn
