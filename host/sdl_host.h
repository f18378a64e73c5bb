// The host on SDL2: the main window, its event pump, message boxes, the
// graphics device (SdlDisplay), the input devices (SdlInput), the sound
// device (SdlAudioDevice), sleeping and the clock.
// Message boxes need a display that can show them: under SDL's dummy or
// offscreen video driver, or with no X or Wayland display at all, they are
// printed to standard error and answered as the headless host answers.
// SIGTERM, SIGINT or SIGHUP while a box shows takes the box away: it returns
// unanswered, and the signal then ends the program as it would without the
// box; a box asked for after that is not shown.
#pragma once

#include <SDL.h>

#include <memory>

#include "host/host.h"
#include "host/sdl_audio_device.h"
#include "host/sdl_display.h"
#include "host/sdl_input.h"

class SdlHost : public Host {
public:
    SdlHost();
    ~SdlHost() override;

    SDL_Window* Window() const { return window_; }
    SdlDisplay* Device() const { return display_.get(); }

    MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon) override;
    bool CreateMainWindow(bool fullscreen, const char* title) override;
    bool PumpMessages(HostEventSink& sink) override;
    void ShowCursor(bool visible) override;
    void PaintMenu() override;
    DisplayBackend* Display() override;
    InputBackend* Input() override;
    AudioDevice* AudioOutput() override;
    void Sleep(uint32_t milliseconds) override;
    uint32_t TimeMs() override;

    // SDL's scan code as a DirectInput-style key code; 0 for keys without one.
    static uint8_t KeyCode(SDL_Scancode scancode);

private:
    bool CanShowBoxes() const;

    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlDisplay> display_;
    std::unique_ptr<SdlInput> input_;
    SdlAudioDevice audio_;
};
