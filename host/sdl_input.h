// The input devices on SDL2: the keyboard state SDL keeps after the event
// pump, mapped from SDL's scan codes to DirectInput key codes (both number
// physical key positions); the mouse in relative mode while it is acquired,
// so that the host pointer neither shows nor leaves the window and motion is
// not bounded by the screen; the first game controller SDL opens (or a plain
// joystick), its axes scaled to -1000..1000. Every press of a key or a
// mouse button is also noted as SDL queues its event, so that one released
// before the next read still counts as down for that read.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "input/input_backend.h"
#include "input/press_latch.h"

class SdlInput : public InputBackend {
public:
    explicit SdlInput(SDL_Window* window);
    ~SdlInput() override;

    // SDL's scan code as a DirectInput key code; 0 for keys without one.
    static uint8_t KeyCode(SDL_Scancode scancode);
    // A keyboard state as SDL gives it (count entries by scan code) in
    // DirectInput key codes, bit 7 set while down.
    static void TranslateKeys(const Uint8* keys, int count, uint8_t state[256]);
    // An SDL axis position (-32768..32767) on the -1000..1000 scale.
    static int32_t ScaleAxis(int value);

    bool Setup(InputSetupStep step) override;
    bool OpenController() override;
    void Close() override;
    bool Acquire(InputDeviceKind device) override;
    void Unacquire(InputDeviceKind device) override;
    bool PollKeyboard(uint8_t state[256]) override;
    bool PollMouse(MouseReading& reading) override;
    bool PollController(ControllerReading& reading) override;

private:
    // The keyboard and the mouse belong to the machine only while its window
    // has the focus; reads fail otherwise, as a lost device's do.
    bool HasFocus() const;
    // Called by SDL for every event it queues.
    static int SDLCALL WatchEvent(void* self, SDL_Event* event);

    SDL_Window* window_;
    bool eventsStarted_ = false;
    bool watching_ = false;
    PressLatch presses_;
    bool controllersStarted_ = false;
    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // the controller's, or a plain joystick
};
