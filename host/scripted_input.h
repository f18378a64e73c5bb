// Input devices with no window system behind them, for the headless host and
// the input tests: the keyboard, mouse and controller states are data that a
// test sets between frames, any set-up step and any read can be made to
// fail, the controller can be unplugged, and every acquire and release is
// kept. Presses made through SetKey and SetButton are latched as the window
// system's events are: one let go again before the next read still reads
// as down once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/input_backend.h"
#include "input/press_latch.h"

class ScriptedInput : public InputBackend {
public:
    // What the devices read now. Mouse motion adds up until the next read.
    uint8_t keys[256] = {};
    int32_t pendingDx = 0, pendingDy = 0;
    bool leftButton = false, rightButton = false;
    bool controllerAttached = false;
    ControllerReading controller = {};

    // The set-up step that fails; none when 0.
    InputSetupStep failStep = static_cast<InputSetupStep>(0);
    // The next so many reads of each device fail.
    int failKeyboardReads = 0, failMouseReads = 0, failControllerReads = 0;

    // What was asked of the devices: "acquire mouse", "unacquire keyboard",
    // "open controller", "close".
    std::vector<std::string> calls;
    // Called with "release input" when the input system is closed.
    std::function<void(const std::string&)> log;

    void SetKey(uint8_t key, bool down) {
        keys[key] = down ? 0x80 : 0;
        if (down) presses_.KeyDown(key);
    }
    void SetButton(bool left, bool down) {
        (left ? leftButton : rightButton) = down;
        if (down) presses_.ButtonDown(left);
    }
    void Move(int32_t dx, int32_t dy) {
        pendingDx += dx;
        pendingDy += dy;
    }

    bool Setup(InputSetupStep step) override;
    bool OpenController() override;
    void Close() override;
    bool Acquire(InputDeviceKind device) override;
    void Unacquire(InputDeviceKind device) override;
    bool PollKeyboard(uint8_t state[256]) override;
    bool PollMouse(MouseReading& reading) override;
    bool PollController(ControllerReading& reading) override;

private:
    PressLatch presses_;
};
