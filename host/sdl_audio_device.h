// The sound device on SDL2: an audio device opened for 44100 Hz 16-bit
// stereo whose callback, on SDL's audio thread, plays the output's ring.
#pragma once

#include <SDL.h>

#include "sound/audio_device.h"

class SdlAudioDevice : public AudioDevice {
public:
    ~SdlAudioDevice() override;

    bool Open(AudioRing* ring) override;
    void Close() override;
    void Pause(bool paused) override;
    void Lock() override;
    void Unlock() override;
    bool Lost() override;

private:
    static void Callback(void* ring, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    bool subsystemStarted_ = false;
};
