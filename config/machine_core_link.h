// What the ROM loader and the settings use of the machine core: the memory
// block with its ROM and cartridge areas and their loader, the move of the
// ROM's records in the processor's region lists, and the command line's
// autorun option.
//
// STAND-IN. The machine core is not in this tree yet, so this header declares
// the least of it, with the names the core uses; the definitions for the tests
// are in tests/config/machine_core_standin.cpp (never in ostra_core). When the
// core lands, replace the declarations below with its headers
// (machine/memory.h, and the one that defines g_autorun and g_autorunPath),
// give it MoveRomRecords as specified below if it has no such function, and
// delete the stand-in file.
#pragma once

#include <cstdint>

// ---- memory block (machine/memory.h) ----
constexpr uint32_t RamAreaOffset = 0x000000;
constexpr uint32_t RomAreaOffset = 0x400000;
constexpr uint32_t RomAreaSize = 0x40000;  // 256 KB
constexpr uint32_t CartridgeAreaOffset = 0x440000;
constexpr uint32_t CartridgeAreaSize = 0x20000;  // 128 KB
extern uint8_t* g_memoryBlock;  // EmulatedMemory, null until allocated

// Loads a file word-swapped into an area of the block, never past its end;
// the bytes loaded, or -1 when the file does not open.
int LoadImageSwapped(const char* path, uint8_t* destination);

// Maps the ROM area at ST addresses first..last: the ROM record of the fetch
// list (always its second record) gets {first, last} with the host offset that
// makes `first` the start of the ROM area, and the records of the read-byte
// list and of the supervisor's and the user's read-word lists whose host base
// is the ROM area (found with FindRegion) get the same first and last
// addresses. The fetch, read-byte and write lists are shared by both modes.
void MoveRomRecords(uint32_t first, uint32_t last);

// ---- command line (machine entry) ----
extern uint8_t g_autorun;        // 1 under "-autorun"
extern char g_autorunPath[260];  // the settings file named after it
