// Stand-in for the sound subsystem: the YM2149 register page and the DMA
// sound registers as image stores that log into their event lists, without
// any sound. Remove when the real YM2149 and DMA sound land.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

namespace YmRegisters {
void Select(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteData(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
uint32_t ReadSelectByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadSelectWord(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadDataByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadDataWord(uint32_t address, const MemoryRegion* region, int32_t time);
}  // namespace YmRegisters

namespace DmaSound {
uint32_t ReadRegisterByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadRegisterWord(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadFrameCounter(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadMicrowireData(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteRegisterByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteRegisterWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void Reset();
void StartFrame();
}  // namespace DmaSound
