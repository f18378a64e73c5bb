// Stand-in for the floppy subsystem: the DMA address bytes of page 0xff86 and
// nothing of the controller. Remove when the real controller and DMA land.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

extern int32_t g_fdcDmaAddress;

namespace Fdc {
uint32_t ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
// Writes to YM register 14 (drive and side select lines).
void OnPortAWrite(uint32_t value);
void Reset();
}  // namespace Fdc
