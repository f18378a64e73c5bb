// The host's input devices as host input reads them: a keyboard state of 256
// bytes indexed by DirectInput-style key codes (both number physical key
// positions), a mouse that reports relative motion and two buttons, and one
// game controller with two axes in -1000..1000 and a fire button. Each device
// is read once per frame, and a key or button pressed since the previous read
// reads as down even when it was let go again (see PressLatch); a read can
// fail (the device was lost to another window), and the caller then acquires
// the device again. The window-system
// implementation lives in host/ (on SDL); tests use ScriptedInput.
#pragma once

#include <cstdint>

// The set-up steps of the keyboard and the mouse, numbered by the codes an
// "Input Error" box reports when a step fails.
enum class InputSetupStep : int32_t {
    CreateInput = 100,
    CreateMouse = 101,
    MouseFormat = 102,
    MouseCooperation = 103,
    CreateKeyboard = 201,
    KeyboardFormat = 202,
    KeyboardCooperation = 203,
};

enum class InputDeviceKind : int32_t { Keyboard, Mouse, Controller };

// What one mouse read returns: motion since the previous read, and the two
// buttons with bit 7 set while held.
struct MouseReading {
    int32_t dx;
    int32_t dy;
    uint8_t left;
    uint8_t right;
};

// One controller read: the axes scaled to -1000..1000 (y grows downwards),
// fire with bit 7 set while held.
struct ControllerReading {
    int32_t x;
    int32_t y;
    uint8_t fire;
};

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // One step of setting up the mouse and the keyboard; false when it fails.
    virtual bool Setup(InputSetupStep step) = 0;
    // Opens the first attached game controller; false when there is none or
    // it cannot be used.
    virtual bool OpenController() = 0;
    // Closes every device that was set up and the input system itself.
    virtual void Close() = 0;

    virtual bool Acquire(InputDeviceKind device) = 0;
    virtual void Unacquire(InputDeviceKind device) = 0;

    // Each read fills its argument only when it returns true.
    virtual bool PollKeyboard(uint8_t state[256]) = 0;
    virtual bool PollMouse(MouseReading& reading) = 0;
    virtual bool PollController(ControllerReading& reading) = 0;
};
