// STAND-IN for the sound output: the output device that the start-up, the
// run states and the frame end use, without any sound and without pacing.
// Delete with sound_stub.cpp when the sound output lands.
#pragma once

#include <cstdint>

class Host;

namespace AudioOut {
bool Init(Host* window);
void Start();
void Stop();
int SamplesPlayed();
void Write(const int16_t* samples, int32_t bytes, bool wait);
void Release();
}  // namespace AudioOut
