// The frame's sound: the YM2149's samples plus the drive noises as a mono
// sum, widened to stereo, the STE DMA sound added, optionally smoothed by a
// 1-2-1 low-pass, clipped to 16 bits and optionally folded to mono. Also the
// sound oscilloscope drawn into the emulated picture.
#pragma once

#include <cstdint>

constexpr int MixCapacity = 4096;  // sample frames

extern int32_t g_mixMono[MixCapacity];
extern int32_t g_mixStereo[MixCapacity * 2];  // {left, right}
extern int16_t g_mixOutput[MixCapacity * 2];  // {left, right}: the frame's result
extern int32_t g_mixSamples;                  // the sample count of the last mix

namespace AudioMixer {
// Mixes n samples, 1 <= n <= MixCapacity.
void MixFrame(int32_t n);
// A frame whose sample count is outside 1..MixCapacity: nothing is mixed,
// but the YM2149 still takes the frame's register writes.
void SkipFrame();

void MonoToStereo(const int32_t* mono, int32_t* stereo, int32_t n);
// In place over n stereo frames; the output lags the input by one sample.
void LowPass(int32_t* frames, int32_t n);
void ClipToInt16(const int32_t* stereo, int16_t* out, int32_t n);
void DownmixInPlace(int16_t* stereo, int32_t n);
// mono[i] = (left + right) >> 1 over n 16-bit stereo frames.
void DownmixToMono(const int16_t* stereo, int16_t* mono, int32_t n);
// Forgets the low-pass filter's history.
void ResetLowPass();

// The oscilloscope of the first count frames of g_mixOutput, into a 16-bit
// surface whose line r starts r x 2 x (pitch & ~1) bytes in.
void DrawScope(uint8_t* surface, int32_t pitch, int32_t count);
void DrawScopeTrace(int channel, int baseLine, int shift, uint8_t* surface, int32_t pitch, int32_t count);
}  // namespace AudioMixer
