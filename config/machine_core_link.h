// What the ROM loader and the settings use of the machine core: the memory
// block's areas and their loader, the processor's region lists whose ROM
// records a TOS image moves, and the command line's autorun option.
//
// STAND-IN. The machine core is not in this tree yet, so this header declares
// the least of it, with the names and record layouts the core uses; the
// definitions for the tests are in tests/config/machine_core_standin.cpp (never
// in ostra_core). When the core lands, replace everything below with
//   #include "machine/memory.h"   (areas, LoadImageSwapped, FindRegion, cpu/cpu.h)
// plus the header that defines g_autorun and g_autorunPath, and delete the
// stand-in file.
#pragma once

#include <cstdint>

// ---- processor region lists (cpu/cpu.h) ----
struct FetchRegion {
    uint32_t first;
    uint32_t last;
    intptr_t hostOffset;  // host address of ST address a is a + hostOffset
};

struct MemoryRegion {
    uint32_t first;
    uint32_t last;
    void* read;   // handler, or null for plain host memory
    void* write;
    uint8_t* hostBase;
};

struct RegionListSet {
    FetchRegion* fetch;
    MemoryRegion* readByte;
    MemoryRegion* readWord;
    MemoryRegion* writeByte;
    MemoryRegion* writeWord;
};

struct CpuContext {
    RegionListSet currentRegions;
    RegionListSet supervisorRegions;
    RegionListSet userRegions;
};
extern CpuContext g_cpu;

// ---- memory block (machine/memory.h) ----
constexpr uint32_t RomAreaSize = 0x40000;        // 256 KB
constexpr uint32_t CartridgeAreaSize = 0x20000;  // 128 KB
extern uint8_t* g_ramBase;
extern uint8_t* g_romBase;
extern uint8_t* g_cartridgeBase;

// Loads a file word-swapped into an area of the block, never past its end;
// the bytes loaded, or -1 when the file does not open.
int LoadImageSwapped(const char* path, uint8_t* destination);
// The first record of a list whose host base is hostBase, or null.
MemoryRegion* FindRegion(MemoryRegion* list, const uint8_t* hostBase);

// ---- command line (machine entry) ----
extern uint8_t g_autorun;         // 1 under "-autorun"
extern char g_autorunPath[260];   // the settings file named after it
