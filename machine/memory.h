// The emulated memory block (RAM, TOS ROM, cartridge) and the processor's
// region lists that map ST addresses onto it. Every 16-bit word is stored
// with its bytes swapped: the ST byte at offset a of an area lives at host
// offset a ^ 1, and a 68000 word is a native little-endian host word.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

constexpr uint32_t EmulatedMemorySize = 0x460000;
constexpr uint32_t RamAreaOffset = 0x000000;
constexpr uint32_t RamAreaSize = 0x400000;  // room for 4 MB, at most 2 MB used
constexpr uint32_t RomAreaOffset = 0x400000;
constexpr uint32_t RomAreaSize = 0x40000;  // 256 KB
constexpr uint32_t CartridgeAreaOffset = 0x440000;
constexpr uint32_t CartridgeAreaSize = 0x20000;  // 128 KB
constexpr uint32_t DefaultRomAddress = 0xFC0000;
constexpr uint32_t CartridgeAddress = 0xFA0000;
constexpr uint32_t IoAreaAddress = 0xFF8000;
constexpr uint32_t ScreenWindowSize = 0x10000;

extern uint8_t* g_memoryBlock;  // EmulatedMemory, null until allocated
extern uint8_t* g_ramBase;
extern uint8_t* g_romBase;
extern uint8_t* g_cartridgeBase;

// RAMSize index (masked to 2 bits) to bytes; the 4 MB entry is never selected.
extern const int32_t g_ramSizeTable[4];
extern int32_t g_ramBytes;  // the RAM size in force

// The six lists. Supervisor and user mode share all but the read-word lists.
constexpr int FetchRegionCount = 4;
constexpr int ReadByteRegionCount = 5;
constexpr int SupervisorReadWordRegionCount = 5;
constexpr int UserReadWordRegionCount = 6;
constexpr int WriteRegionCount = 4;
extern FetchRegion g_fetchRegions[FetchRegionCount];
extern MemoryRegion g_readByteRegions[ReadByteRegionCount];
extern MemoryRegion g_supervisorReadWordRegions[SupervisorReadWordRegionCount];
extern MemoryRegion g_userReadWordRegions[UserReadWordRegionCount];
extern MemoryRegion g_writeByteRegions[WriteRegionCount];
extern MemoryRegion g_writeWordRegions[WriteRegionCount];

// Allocates the block, cleared, and sets the three area pointers. False when
// the host has no memory for it. A second call keeps the block it has.
// The processor sees the block once the region lists are built.
bool AllocateEmulatedMemory();
void FreeEmulatedMemory();

// Builds the six lists for the allocated block (RAM at 1 MB until SetRamSize,
// ROM at 0xFC0000, screen window at 0) and stores both sets in g_cpu.
void BuildRegionLists();

// Applies a RAMSize value: moves the last address of the RAM read and fetch
// records. The write lists, and memory, stay as they are.
void SetRamSize(int index);

// The first direct record of the list whose host base is `hostBase`, or null.
MemoryRegion* FindRegion(MemoryRegion* list, const uint8_t* hostBase);

// Maps the ROM area at ST addresses first..last: the ROM record of the fetch
// list (its second record) and the records of the read-byte and both
// read-word lists whose host base is the ROM area. Used by the TOS loader.
void MoveRomRecords(uint32_t first, uint32_t last);

// Whether a ROM of `size` bytes (1 to 256 KB) can be mapped at `base`: an even
// 24-bit address whose span ends below the I/O area. The ROM records come
// before the I/O record in the read lists, so a ROM reaching 0xFF8000 would
// hide the chips' registers; an odd base breaks the word-swapped mapping.
bool RomMappingFits(uint32_t base, uint32_t size);

// Loads a file word-swapped at a host position inside one area of the block,
// never past the end of that area (a longer file loads its first part).
// Returns the bytes loaded, or -1 for a path shorter than 2 characters, a file
// that does not open, or a destination outside the block.
int LoadImageSwapped(const char* path, uint8_t* destination);

// Moves the first record of both write lists (the 64 KB that the frame
// displays) to start at `start`.
void SetScreenWindow(uint32_t start);

// Reads and writes of the block in ST byte order, for code that bypasses the
// processor's bus routines.
inline uint8_t StByte(const uint8_t* area, uint32_t offset) { return area[offset ^ 1]; }
inline void SetStByte(uint8_t* area, uint32_t offset, uint8_t v) { area[offset ^ 1] = v; }

class SnapshotStream;
// The "RAM!" chunk: version 1, the RAMSize setting, one packed block of the
// g_ramBytes bytes of RAM as the block holds them. Loading takes any version,
// refuses a RAMSize above 3, applies it and unpacks the block with the new
// size as its capacity; RAM bytes 0-7 then take the TOS ROM's first 8 bytes.
constexpr uint32_t RamChunkVersion = 1;
bool SaveRamChunk(SnapshotStream& stream);
bool LoadRamChunk(SnapshotStream& stream);
