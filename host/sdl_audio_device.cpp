// The SDL sound device.
#include "host/sdl_audio_device.h"

#include <cstdio>

namespace {
// 1024 samples (23.2 ms) a callback, a quarter of the ring. SDL keeps device
// buffers at powers of two, and drivers that pace themselves by sleeping a
// buffer's length in whole milliseconds (dummy, disk) sleep 23 ms for it:
// within 0.3% of real time, where 512 samples (11 ms for 11.6) run 5% fast.
constexpr Uint16 CallbackSamples = 1024;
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
