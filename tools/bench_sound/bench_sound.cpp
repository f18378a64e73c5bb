// bench-sound: the cost of one frame's sound (not a test). Each frame logs a
// music driver's worth of YM2149 writes (every register of the three voices,
// as a player does once a frame, plus a volume sweep), then runs the DMA
// sound's stereo loop at the fastest rate, and mixes 882 samples with the
// drive noise, the low-pass and the stereo output on: the heaviest frame the
// mixer makes. Prints the time per frame in microseconds and as a share of
// the 20 ms the frame stands for.
//
//   bench-sound [--frames N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "machine/global_objects.h"
#include "machine/io_bus.h"
#include "machine/memory.h"
#include "machine/scheduler.h"
#include "machine/timed_events.h"
#include "sound/audio_mixer.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/ym2149.h"

namespace {

constexpr uint32_t DmaPage = 0xff8900;
constexpr uint32_t YmPage = 0xff8800;

void YmWrite(int reg, int value, int32_t cycle) {
    IoBus::WriteByte(YmPage, static_cast<uint32_t>(reg), nullptr, cycle);
    IoBus::WriteByte(YmPage + 2, static_cast<uint32_t>(value), nullptr, cycle + 4);
}

// One frame of a player: the 14 registers at the top of the frame, then a
// few volume changes spread over it.
void LogFrame(int frame) {
    const int notes[3] = {284 + frame % 7, 213 + frame % 5, 142 + frame % 3};
    int32_t cycle = 1000;
    for (int v = 0; v < 3; ++v) {
        YmWrite(2 * v, notes[v] & 0xFF, cycle += 40);
        YmWrite(2 * v + 1, notes[v] >> 8, cycle += 40);
    }
    YmWrite(6, 7, cycle += 40);
    YmWrite(7, 0x30, cycle += 40);  // three tones, noise on A and B
    YmWrite(8, 15, cycle += 40);
    YmWrite(9, 12, cycle += 40);
    YmWrite(10, 0x10, cycle += 40);  // C follows the envelope
    YmWrite(11, 0x40, cycle += 40);
    YmWrite(12, 0x00, cycle += 40);
    if (frame % 4 == 0) YmWrite(13, 0x0E, cycle += 40);
    for (int k = 1; k < 20; ++k) YmWrite(8, 15 - k % 8, k * 8000);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));

    GlobalObjects::Construct();
    if (!AllocateEmulatedMemory()) return 1;
    Machine = 1;
    YMSound = DiskSound = bDacSound = bLowPass = bSoundStereo = 1;
    FastDisk = 0;
    for (uint32_t i = 0; i < 0x10000; ++i) g_ramBase[(0x010000 + i) ^ 1] = static_cast<uint8_t>(i * 37);

    // The DMA loop: 64 KB of stereo at the 160-cycle period.
    DmaSound::Reset();
    DmaSound::StartFrame();
    const uint8_t setup[][2] = {{0x03, 0x01}, {0x05, 0x00}, {0x07, 0x00}, {0x0f, 0x02},
                                {0x11, 0x00}, {0x13, 0x00}, {0x21, 0x03}, {0x01, 0x03}};
    for (const auto& w : setup) IoBus::WriteByte(DmaPage + w[0], w[1], nullptr, 0);
    DriveNoise::Start(&g_driveNoiseSpinUp);

    auto frame = [](int f) {
        LogFrame(f);
        TimedEvents::EndYmList();
        DmaSound::RunFrame();
        AudioMixer::MixFrame(882);
        TimedEvents::RestartYmList();
        DmaSound::StartFrame();
    };
    for (int f = 0; f < 50; ++f) frame(f);  // warm up

    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) frame(f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double us = seconds * 1e6 / frames;
    std::printf("sound per frame (YM + DMA + mixer, 882 samples): %.1f us, %.2f%% of a 20 ms frame (%d frames)\n", us,
                us / 200.0, frames);
    FreeEmulatedMemory();
    GlobalObjects::Destroy();
    return 0;
}
