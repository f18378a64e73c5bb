// The floppy drive's noises: chains of 44100 Hz mono chunks (motor starting,
// running, a head step, a seek, the motor stopping) that the mixer adds to
// the YM2149's samples. The floppy controller starts a chain; a chunk that
// ends goes on with its next one. The sounds are synthesised here, once, from
// a small model of the drive: a motor hum turning at 300 rpm, a click per
// head step, a burst of clicks for a seek.
#pragma once

#include <cstdint>

struct DriveNoiseChunk {
    const int16_t* samples;
    int32_t count;
    int32_t position;
    int32_t reserved;       // 0
    DriveNoiseChunk* next;  // null ends the chain
};

extern DriveNoiseChunk g_driveNoiseLoop;    // motor running: repeats until replaced
extern DriveNoiseChunk g_driveNoiseSpinUp;  // motor starting, then the loop
extern DriveNoiseChunk g_driveNoiseStep;    // one head step, then the loop
extern DriveNoiseChunk g_driveNoiseSeek;    // a seek over more than 5 tracks, then the loop
extern DriveNoiseChunk g_driveNoiseStop;    // motor stopping, then silence
// The chunk playing now; null for silence. The frame loop may set it to
// &g_driveNoiseStop directly (without rewinding it) when the motor turns off.
extern DriveNoiseChunk* g_driveNoiseChunk;

namespace DriveNoise {
// Makes chunk current from its start.
void Start(DriveNoiseChunk* chunk);
// Adds the chain's next n samples to mono.
void Mix(int32_t* mono, int32_t n);
// Synthesises the samples; Start and Mix call it, later calls do nothing.
void Build();
}  // namespace DriveNoise
