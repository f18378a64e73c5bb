// The video shifter's register page, 0xff8200-0xff82ff: the register image,
// the video base and counter, and the video event list's vocabulary. Every
// write that changes the picture is appended, with its cycle, to the frame's
// video event list; writes of the sync mode and the resolution at the beam
// positions that ST programs use to open borders or cut lines become events
// of their own and change the per-line fetch windows of the video counter.
// Nothing is drawn here: the frame renderer replays the list at frame end.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// The kinds of the video event list (low 16 bits of a record's kind word).
// Kinds 0x00-0x1E are the sixteen palette registers (2 x register number).
enum class VideoEventType : int32_t {
    Palette = 0x00,
    PaletteLast = 0x1E,
    VideoCounterWrite = 0x20,
    ResolutionWrite = 0x22,
    RightBorderOpen = 0x24,
    LeftBorderOpen = 0x26,
    HiresLineCut = 0x28,
    SyncLineCut = 0x2A,
    LineOffsetWrite = 0x2C,  // the written byte in bits 16-23 of the kind word
    ScreenByteWrite = 0x2E,  // the byte in bits 16-23, the ST address in the value
    ScreenWordWrite = 0x30,  // the word in bits 16-31, the ST address in the value
    MediumResolutionMark = 0x32,
    LowResolutionShift = 0x34,
    BlankLine = 0x36,
};
constexpr int VideoEventKindCount = 28;

// Offsets in the register image.
namespace ShifterReg {
constexpr int BaseHigh = 0x01;
constexpr int BaseMid = 0x03;
constexpr int Sync = 0x0a;  // bit 1 set: 50 Hz
constexpr int BaseLow = 0x0d;
constexpr int LineOffset = 0x0f;
constexpr int Palette = 0x40;  // sixteen words to 0x5f
constexpr int Resolution = 0x60;
}  // namespace ShifterReg

// The base the next frame is displayed from, and the start address of the
// current frame's picture; 24-bit ST addresses (bits 24-31 stay 0).
extern int32_t g_videoBase;
extern int32_t g_videoCounter;

// Flags of the vertical display area; cleared at every frame end, kept
// during the frame by the scheduler's line event and the sync and resolution
// writes below.
extern int32_t g_displayEnabled;
extern int32_t g_topBorderOpen;
extern int32_t g_bottomBorderOpen;

// Bus handlers of page 0xff82, with the region-handler signature; the I/O
// bus's page tables reach them. None charges wait cycles or raises a bus
// error. Word handlers of one-byte registers get the register's byte.
namespace ShifterRegisters {
uint32_t ReadImageByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadImageWord(uint32_t address, const MemoryRegion* region, int32_t time);
// The image on an STE, all ones on an ST.
uint32_t ReadSteByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadSteWord(uint32_t address, const MemoryRegion* region, int32_t time);
// The video address counter at the access's cycle, 0xFF00 plus one byte
// (the I/O bus keeps the low byte for byte reads). The middle byte reads
// 10 bytes ahead of the counter.
uint32_t ReadCounterHigh(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadCounterMid(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadCounterLow(uint32_t address, const MemoryRegion* region, int32_t time);

void WriteBaseHigh(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteBaseMid(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteBaseLow(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);      // STE
void WriteCounterHigh(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);  // STE
void WriteCounterMid(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);   // STE
void WriteCounterLow(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);   // STE
void WriteSync(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteLineOffset(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
// A byte write sets the whole colour: the byte in both halves of the word.
void WritePaletteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WritePaletteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteResolution(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
}  // namespace ShifterRegisters

class SnapshotStream;
// The "SHFT" chunk: version 2, g_videoCounter, g_videoBase, the render
// palette (16 x u32), the register image, g_renderResolution. Any version is
// read; below 2 the resolution is not stored and keeps its value. Loading
// also fills the latched palette, and refuses addresses beyond 24 bits and a
// resolution above 3.
constexpr uint32_t ShifterChunkVersion = 2;
constexpr uint32_t ShifterChunkBytes = 4 + 4 + 4 + 64 + 256 + 4;
static_assert(ShifterChunkBytes == 336);
bool SaveShifterChunk(SnapshotStream& stream);
bool LoadShifterChunk(SnapshotStream& stream);
