// Scripted input devices: states set by the test, failures on request.
#include "host/scripted_input.h"

#include <cstring>

namespace {

// Plays the part of the input devices from fields a test sets, writing acquires, releases,
// controller opens and closes to a call list. Keyboard and mouse reads combine the current state
// with the press latch, which is emptied when its device is acquired or a read of it fails.
const char* Name(InputDeviceKind device) {
    switch (device) {
        case InputDeviceKind::Keyboard: return "keyboard";
        case InputDeviceKind::Mouse: return "mouse";
        case InputDeviceKind::Controller: return "controller";
    }
    return "?";
}

// A read that fails while its counter is above 0 counts it down.
bool Fails(int& counter) {
    // A counter of 2 fails two reads and lets the third through.
    if (counter <= 0) return false;
    --counter;
    return true;
}

}  // namespace

bool ScriptedInput::Setup(InputSetupStep step) { return step != failStep; }

bool ScriptedInput::OpenController() {
    calls.push_back("open controller");
    return controllerAttached;
}

void ScriptedInput::Close() {
    calls.push_back("close");
    if (log) log("release input");
}

bool ScriptedInput::Acquire(InputDeviceKind device) {
    calls.push_back(std::string("acquire ") + Name(device));
    // Presses latched before the acquire must not show up in the first read after it.
    if (device == InputDeviceKind::Keyboard) presses_.ForgetKeys();
    if (device == InputDeviceKind::Mouse) presses_.ForgetButtons();
    return device != InputDeviceKind::Controller || controllerAttached;
}

void ScriptedInput::Unacquire(InputDeviceKind device) { calls.push_back(std::string("unacquire ") + Name(device)); }

bool ScriptedInput::PollKeyboard(uint8_t state[256]) {
    if (Fails(failKeyboardReads)) {
        presses_.ForgetKeys();
        return false;
    }
    std::memcpy(state, keys, sizeof keys);
    // The latch works on the caller's copy, so the copy has to be made first.
    presses_.TakeKeys(state);
    return true;
}

bool ScriptedInput::PollMouse(MouseReading& reading) {
    if (Fails(failMouseReads)) {
        presses_.ForgetButtons();
        return false;
    }
    reading = {pendingDx, pendingDy, static_cast<uint8_t>(leftButton ? 0x80 : 0),
               static_cast<uint8_t>(rightButton ? 0x80 : 0)};
    presses_.TakeButtons(reading);
    // Motion is cleared only by a successful read: moves of 3 and 2 around a failed read arrive
    // together as 5.
    pendingDx = pendingDy = 0;
    return true;
}

bool ScriptedInput::PollController(ControllerReading& reading) {
    // An unplugged controller fails before the counter is looked at, so it uses up none of the
    // requested failures.
    if (!controllerAttached || Fails(failControllerReads)) return false;
    reading = controller;
    return true;
}
