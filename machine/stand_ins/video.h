// Stand-in for the video subsystem: the shifter's register handlers as plain
// image stores, a video address counter that does not run with the beam, and
// a blitter that finishes at once. Remove when the real shifter, counter and
// blitter land.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// The two screen-write kinds of the video event list.
enum class VideoEventType : int32_t {
  ScreenByteWrite = 0x2E,
  ScreenWordWrite = 0x30,
};

extern int32_t g_videoBase;     // video base address, 24 bits
extern int32_t g_videoCounter;  // this frame's video address counter base
extern int32_t g_renderResolution;

namespace ShifterRegisters {
uint32_t ReadImageByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadImageWord(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadSteByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadSteWord(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteBaseHigh(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteBaseMid(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteBaseLow(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteCounterHigh(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteCounterMid(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteCounterLow(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteSync(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteLineOffset(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WritePaletteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WritePaletteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteResolution(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
}  // namespace ShifterRegisters

namespace VideoCounter {
// The 24-bit video address counter at a frame cycle.
int32_t Read(int32_t time);
}

namespace Blitter {
void Run();
}
