// STE DMA sound and the Microwire volume (page 0xff8900). A frame of 8-bit
// signed samples between a start and an end address in RAM plays at one of
// four rates, mono or stereo, once or looping; each time playback reaches the
// end address the MFP's Timer A counts one event.
//
// The engine runs lazily: register writes are stored in the image and logged
// with their cycle in g_dmaSoundEvents, and the engine catches up only when
// the processor reads the page (so the frame counter is exact) and at the end
// of every frame. The frame's samples are collected at the rate's period and
// spread by the mixer over the frame's output samples.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "machine/timed_events.h"

class SnapshotStream;

// Offsets in g_dmaSoundRegs (machine/io_registers.h).
namespace DmaSoundReg {
constexpr int Control = 0x01;       // bit 0 play, bit 1 loop
constexpr int FrameStart = 0x03;    // +0x03/+0x05/+0x07: bits 21-16, 15-8, 7-0
constexpr int FrameCounter = 0x09;  // +0x09/+0x0b/+0x0d, read only
constexpr int FrameEnd = 0x0f;      // +0x0f/+0x11/+0x13
constexpr int Mode = 0x21;          // bits 0-1 rate, bit 7 mono
constexpr int MicrowireData = 0x22;
constexpr int MicrowireMask = 0x24;
}  // namespace DmaSoundReg

// Processor cycles per sample for the rate codes 0-3.
extern const int32_t g_dmaSamplePeriods[4];
// Microwire volume factors, 0-128 from a command (256 at start-up).
extern int32_t g_dmaVolumeLeft;
extern int32_t g_dmaVolumeRight;

// The most samples one frame holds: 160256 cycles at the 160-cycle period.
constexpr int DmaSamplesPerFrame = 1001;

// The engine applies register writes at their cycles; the image shows them
// at once. So the engine keeps its own applied control and mode bytes.
struct DmaSoundEngine {
    uint8_t control;  // bit 0 play, bit 1 loop
    uint8_t mode;     // bits 0-1 rate, bit 7 mono
    int32_t frameStart;
    int32_t frameEnd;
    int32_t currentAddress;
    int32_t samplePeriod;
    int32_t cyclesIntoSample;
    int32_t position;           // the frame cycle the engine has reached
    TimedEvent* currentRecord;  // the next record to apply; null before the first frame
    uint8_t frameStarted;
    int32_t sampleCount;                     // 0-1001
    int32_t samples[DmaSamplesPerFrame][2];  // {left, right}
};
extern DmaSoundEngine g_dmaSound;

// The "DAC!" snapshot body.
struct DmaSoundChunkBody {
    uint32_t version;
    uint8_t regs[256];
    int32_t frameStart, frameEnd, currentAddress;
    int32_t volumeLeft, volumeRight;
    int32_t position, cyclesIntoSample, samplePeriod;
};
static_assert(sizeof(DmaSoundChunkBody) == 292);
constexpr uint32_t DmaSoundChunkVersion = 1;

namespace DmaSound {
// Page handlers (region-handler form; frame cycle in time).
uint32_t ReadRegisterByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadRegisterWord(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadFrameCounter(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadMicrowireData(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteRegisterByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteRegisterWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// Stops playback, clears the addresses and the mode, sets the period to
// 160 cycles and restarts the event list. The volumes survive.
void Reset();
// Empties the frame's samples and restarts the list and the engine's time.
void StartFrame();
// Runs the engine to the frame's end (starting a frame first when none is).
void RunFrame();
void CatchUp(int32_t cycle);
void RunTo(int32_t target);
// Adds the frame's samples to n stereo frames, nearest preceding sample.
void MixInto(int32_t* stereo, int32_t n);
// A 22-bit even address from the three register bytes at offset, +2, +4.
int32_t FrameAddress(int offset);
void UpdateCounterRegisters();

bool LoadState(SnapshotStream& stream);
bool SaveState(SnapshotStream& stream);
}  // namespace DmaSound
