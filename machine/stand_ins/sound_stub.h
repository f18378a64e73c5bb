// STAND-IN for the sound subsystem: the YM2149 register page and the DMA
// sound registers as image stores that log into their event lists, and the
// sound output, the mixer, the YM2149 generator objects and the DMA sound's
// frame run that the frame end, the start-up, the reset and the global objects
// use, all without any sound. Delete with sound_stub.cpp when the sound
// subsystem lands.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

class Host;

constexpr int MixCapacity = 4096;  // sample frames

extern int16_t g_mixOutput[MixCapacity * 2];  // interleaved stereo
extern int32_t g_mixSamples;
extern const void* g_driveNoiseChunk;  // null: silence
extern const void* g_driveNoiseStop;

namespace AudioOut {
bool Init(Host* window);
void Start();
void Stop();
int SamplesPlayed();
void Write(const int16_t* samples, int32_t bytes, bool wait);
void Release();
}  // namespace AudioOut

namespace AudioMixer {
void MixFrame(int32_t n);
void DrawScope(uint8_t* pixels, int32_t pitch, int32_t n);
// mono[i] = (left + right) >> 1 for n stereo pairs.
void DownmixToMono(const int16_t* stereo, int16_t* mono, int32_t n);
}  // namespace AudioMixer

class Ym2149 {
public:
    Ym2149(int32_t clockHz, int32_t divider, int32_t outputHz);
    void Reset();
    // Registers 0-13 as last written; no envelope restarts are seen.
    void CopyRegisters(uint8_t* dst, bool* restartOut);

    int32_t clockHz;
    int32_t divider;
    int32_t outputHz;
};

class DcFilter {
public:
    DcFilter();
    int32_t sum = 0;
};

namespace DmaSound {
void RunFrame();
}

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
