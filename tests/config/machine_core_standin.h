// Test-side stand-in for the machine core pieces the ROM loader uses (see
// config/machine_core_link.h): the memory block and region lists laid out as
// the core builds them at start-up, with the records' host addresses as
// pointers. Its record types are its own, so they never meet the core's.
#pragma once

#include <cstdint>

#include "config/machine_core_link.h"

namespace StandIn {

constexpr uint32_t BlockSize = 0x460000;

struct FetchRecord {
    uint32_t first, last;
    intptr_t hostOffset;  // host address of ST address a is a + hostOffset
};

struct DataRecord {
    uint32_t first, last;
    bool handler;       // served by a handler, not by host memory
    uint8_t* hostBase;  // host address of `first`
};

// Allocates (once) and clears the block and builds the lists with the ROM at
// 0xFC0000-0xFEFFFF and 1 MB of RAM.
void BuildMachine();
uint8_t* Ram();
uint8_t* Rom();
uint8_t* Cartridge();

extern FetchRecord fetchList[4];
extern DataRecord readByteList[5];
extern DataRecord supervisorReadWordList[5];
extern DataRecord userReadWordList[6];

// A 68000 word read through a list as the processor's direct regions serve it:
// the first record holding the address; -1 when none does or a handler would.
int32_t ReadWord(const DataRecord* list, uint32_t address);
int32_t FetchWord(const FetchRecord* list, uint32_t address);

}  // namespace StandIn
