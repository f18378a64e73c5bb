// The sound output: plays each frame's mix through the host's sound device and,
// by waiting for room in the device's looping ring, paces the emulation to
// real time. Free room is the ring's size less the bytes written and not yet
// consumed, so a full ring is never mistaken for an empty one.
#pragma once

#include <cstdint>

#include "sound/audio_device.h"

class Host;

// Set by Init: the host has a sound device and it opened; every other
// operation does nothing while it is clear.
extern uint8_t g_audioReady;
// Started by Start and not stopped since: writes wait for room.
extern uint8_t g_audioPlaying;
// Bytes written since the last start; the write position is this count
// modulo the ring.
extern uint64_t g_audioWritten;
// The consumed count seen by the previous SamplesPlayed, and whether there
// was one since the last start.
extern uint64_t g_audioLastConsumed;
extern uint8_t g_audioPlayPositionValid;
extern AudioRing g_audioRing;

namespace AudioOut {

// How long a wait goes on while the consumer does not move at all.
constexpr uint32_t StallMs = 250;

// Opens the host's sound device and plays silence. A host without a device
// leaves the output silent and unpaced; a device that does not open is
// reported under "Audio Error" and the program runs on without sound.
// Always true.
bool Init(Host* window);
// Silence from the start of the ring, positions rewound, playing.
void Start();
void Stop();
// Stereo samples consumed since the previous call: 0 to 4095, 0 at the first
// call after a start, 882 when not ready.
int SamplesPlayed();
// Appends `bytes` bytes of 16-bit stereo samples at the write position;
// with `wait`, while playing, first sleeps until the ring has room for them.
void Write(const int16_t* samples, int32_t bytes, bool wait);
// The window's focus: without the sticky-focus setting, silence while the
// window has no focus.
void SetFocus(bool focused);
// Closes the device and finishes a running sound recording.
void Release();

}  // namespace AudioOut
