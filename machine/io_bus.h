// The I/O bus: carries every processor access to 0xff8000-0xffffff through a
// 128-entry page table to the register handlers of the chip behind the page,
// charging the page's wait cycles and refusing the STE-only pages on an ST.
// Also the memory configuration register, the user-mode guard of the vectors,
// the screen-write handlers of the displayed 64 KB, and the reset of the I/O
// register images.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/cpu.h"

// Every entry of every table is a bus handler with the region-handler
// signature: the 24-bit address, the value for writes, the region record (not
// used here) and the cycle time of the access.
using IoPageTable = std::array<RegionReadHandler, 128>;
using IoWritePageTable = std::array<RegionWriteHandler, 128>;
using IoByteReadTable = std::array<RegionReadHandler, 256>;
using IoByteWriteTable = std::array<RegionWriteHandler, 256>;
using IoWordReadTable = std::array<RegionReadHandler, 128>;
using IoWordWriteTable = std::array<RegionWriteHandler, 128>;

// Indexed by (address >> 8) & 0x7f: entry 0 is page 0xff80, entry 127 0xffff.
extern const IoPageTable g_ioReadByteTable;
extern const IoWritePageTable g_ioWriteByteTable;
extern const IoPageTable g_ioReadWordTable;
extern const IoWritePageTable g_ioWriteWordTable;

// The pages' own tables: byte tables by the address's low byte, word tables
// by half of it.
extern const IoByteReadTable g_ioFF80ReadByteTable;
extern const IoByteWriteTable g_ioFF80WriteByteTable;
extern const IoWordReadTable g_ioFF80ReadWordTable;
extern const IoWordWriteTable g_ioFF80WriteWordTable;
extern const IoByteReadTable g_ioFF82ReadByteTable;
extern const IoByteWriteTable g_ioFF82WriteByteTable;
extern const IoWordReadTable g_ioFF82ReadWordTable;
extern const IoWordWriteTable g_ioFF82WriteWordTable;
extern const IoByteReadTable g_ioFF88ReadByteTable;
extern const IoByteWriteTable g_ioFF88WriteByteTable;
extern const IoWordReadTable g_ioFF88ReadWordTable;
extern const IoWordWriteTable g_ioFF88WriteWordTable;
extern const IoByteReadTable g_ioFF89ReadByteTable;
extern const IoByteWriteTable g_ioFF89WriteByteTable;
extern const IoWordReadTable g_ioFF89ReadWordTable;
extern const IoWordWriteTable g_ioFF89WriteWordTable;
extern const IoWordReadTable g_ioFFFCReadWordTable;
extern const IoWordWriteTable g_ioFFFCWriteWordTable;

namespace IoBus {

// Entry handlers that the region lists install for the whole I/O area.
uint32_t ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// User-mode word reads of 0-15 raise a bus error.
uint32_t UserBusError(uint32_t address, const MemoryRegion* region, int32_t time);
// No register: reads all ones (0xFF for a byte); writes to an unmapped page
// raise a bus error, writes to a free offset of a mapped page do nothing.
uint32_t ReadUnmapped(uint32_t address, const MemoryRegion* region, int32_t time);
// A page that no chip decodes: reads fault too (and give all ones), as on the
// real bus. Operating systems probe optional chips this way under a bus-error
// handler, so a read that never faults makes them see hardware that is not there.
uint32_t ReadNoChip(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteUnmapped(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteIgnored(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// Memory configuration, 0xff8001: reads 0xFF00 plus the byte.
uint32_t ReadMemoryConfig(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteMemoryConfig(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// Page entries.
uint32_t PageFF80ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF80WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF80ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF80WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF82ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF82WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF82ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF82WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF88ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF88WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF88ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF88WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF89ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF89WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF89ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF89WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF8AReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF8AWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFF8AReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFF8AWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFFFAReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFFFAWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFFFAReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFFFAWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFFFCReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFFFCWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t PageFFFCReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void PageFFFCWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// Screen-write monitoring of the displayed 64 KB (first record of both
// write lists): store into RAM and log the write in the video event list.
void ScreenWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void ScreenWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// Reset of the I/O register images, by the machine reset and by the 68000's
// RESET instruction. The MFP timers' own state is left alone.
void Reset();

}  // namespace IoBus
