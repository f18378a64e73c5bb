// Presses that happened between two reads of a device that is read as a
// state. The keyboard and the mouse buttons are read once a frame; a key
// tapped or a button clicked in less than that time is up again at the next
// read, and the machine would never see it. The back end notes every press
// as its event arrives; the next read counts the key or button as down
// whatever its state is by then, so the release follows at the read after.
// Several taps of one key between two reads make one.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/input_backend.h"

class PressLatch {
public:
    void KeyDown(uint8_t key) { keys_[key] = 0x80; }
    void ButtonDown(bool left) { (left ? left_ : right_) = 0x80; }

    // A keyboard state with the presses since the last read added; they are
    // then forgotten.
    void TakeKeys(uint8_t state[256]) {
        for (int k = 0; k < 256; ++k) state[k] |= keys_[k];
        ForgetKeys();
    }
    void TakeButtons(MouseReading& reading) {
        reading.left |= left_;
        reading.right |= right_;
        ForgetButtons();
    }

    // Presses made where the machine does not see the devices (the menu,
    // another window) are not its.
    void ForgetKeys() { std::memset(keys_, 0, sizeof keys_); }
    void ForgetButtons() { left_ = right_ = 0; }

private:
    uint8_t keys_[256] = {};
    uint8_t left_ = 0, right_ = 0;
};
