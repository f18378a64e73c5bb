// The SDL sound device.
#include "host/sdl_audio_device.h"

#include <cstdio>

namespace {
// 441 samples is 10 ms a callback: close to the granularity a looping
// buffer's play position moves in, and a whole number of milliseconds for
// drivers that pace themselves by sleeping a callback's length.
constexpr Uint16 CallbackSamples = 441;
}  // namespace

SdlAudioDevice::~SdlAudioDevice() { Close(); }

void SdlAudioDevice::Callback(void* ring, Uint8* stream, int length) {
    if (length > 0) static_cast<AudioRing*>(ring)->Consume(stream, static_cast<uint32_t>(length));
}

bool SdlAudioDevice::Open(AudioRing* ring) {
    Close();
    if (!subsystemStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
            return false;
        }
        subsystemStarted_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(AudioSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = CallbackSamples;
    want.callback = Callback;
    want.userdata = ring;
    // No changes allowed: SDL converts to whatever the device plays.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void SdlAudioDevice::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
}

void SdlAudioDevice::Pause(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioDevice::Lock() {
    if (device_ != 0) SDL_LockAudioDevice(device_);
}

void SdlAudioDevice::Unlock() {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

bool SdlAudioDevice::Lost() { return device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
