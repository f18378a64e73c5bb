// The YM2149's register page 0xff8800: a select register naming one of the
// chip's sixteen registers and a data register reading or writing it, the
// page repeating every 4 bytes. Data writes land in g_ymRegs at once and are
// logged with their cycle in g_ymEvents for the generator's replay at the
// frame's end; R14 (port A: drive and side select) goes to the floppy
// controller instead. The wait states of the chip's slow bus are charged by
// the I/O bus before these handlers run.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// ANDed with a register's content when the processor reads it.
extern const uint8_t g_ymReadMasks[16];

namespace YmRegisters {
// Region-handler form: address, value (the byte), region, frame cycle.
void Select(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteData(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t ReadSelectByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadSelectWord(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadDataByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadDataWord(uint32_t address, const MemoryRegion* region, int32_t time);
}  // namespace YmRegisters
