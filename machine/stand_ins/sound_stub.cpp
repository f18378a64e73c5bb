// STAND-IN sound output, mixer, YM2149 objects and DMA sound frame (see
// sound_stub.h): silence, and an output that never waits.
#include "machine/stand_ins/sound_stub.h"

#include <cstring>

#include "host/host.h"

int16_t g_mixOutput[MixCapacity * 2];
int32_t g_mixSamples = 0;
const void* g_driveNoiseChunk = nullptr;
const void* g_driveNoiseStop = nullptr;

namespace {
Host* g_audio = nullptr;
bool g_playing = false;
}  // namespace

namespace AudioOut {

bool Init(Host* window) {
    if (window == nullptr || !window->InitAudio()) {
        if (g_host) g_host->ShowMessage("Unable to set up the sound output", "Audio Error", MessageButtons::Ok,
                                        MessageIcon::Warning);
        return false;
    }
    g_audio = window;
    return true;
}

void Start() {
    if (g_audio) g_playing = true;
}

void Stop() {
    if (g_audio) g_playing = false;
}

int SamplesPlayed() { return 882; }

void Write(const int16_t*, int32_t, bool) {}

void Release() {
    if (g_audio) g_audio->ReleaseAudio();
    g_audio = nullptr;
    g_playing = false;
}

}  // namespace AudioOut

namespace AudioMixer {

void MixFrame(int32_t n) {
    if (n < 0) n = 0;
    if (n > MixCapacity) n = MixCapacity;
    std::memset(g_mixOutput, 0, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    g_mixSamples = n;
}

void DrawScope(uint8_t*, int32_t, int32_t) {}

}  // namespace AudioMixer

Ym2149::Ym2149(int32_t clock, int32_t div, int32_t rate) : clockHz(clock), divider(div), outputHz(rate) { Reset(); }

void Ym2149::Reset() {}

DcFilter::DcFilter() = default;

namespace DmaSound {
void RunFrame() {}
}  // namespace DmaSound
