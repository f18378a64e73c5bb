// STAND-IN for the sound output, the mixer, the YM2149 generator objects and
// the DMA sound's frame run of the sound subsystem: what the scheduler's frame
// end, the start-up, the reset and the global objects use of them. Delete with
// sound_stub.cpp when the sound subsystem lands.
#pragma once

#include <cstdint>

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
}  // namespace AudioMixer

class Ym2149 {
public:
    Ym2149(int32_t clockHz, int32_t divider, int32_t outputHz);
    void Reset();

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
