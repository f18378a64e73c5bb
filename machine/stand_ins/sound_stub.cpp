// STAND-IN sound output (see sound_stub.h): an output that plays nothing and
// never waits.
#include "machine/stand_ins/sound_stub.h"

#include "host/host.h"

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
