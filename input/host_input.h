// Host input: the host's keyboard, mouse and game controller, read once per
// emulated frame through an InputBackend, reach the machine only here. Key
// changes become ST scan-code presses and releases in the keyboard
// processor's key matrix; the mouse drives emulated port 0, and port 1 is a
// joystick made of the arrow keys with Left Ctrl as fire (bArrowForJoystick)
// OR-ed with the game controller (bUseJoystick), the right mouse button also
// firing it. The main loop and the menus read the keyboard state of the last
// poll for the emulator's own keys.
#pragma once

#include <cstdint>

#include "input/input_backend.h"

class Host;

// The input system of the main window (null before Init or after a failed
// one) and which of its devices were set up.
extern InputBackend* g_inputBackend;
extern uint8_t g_mouseDevice;
extern uint8_t g_keyboardDevice;
extern uint8_t g_joystickDevice;

// 1 when the game controller was set up and acquired (the options page shows it).
extern uint8_t g_joystickPresent;
// Mouse and keyboard are acquired: the machine receives them.
extern uint8_t g_inputAcquired;

// Keyboard states of the last and the previous poll, indexed by DirectInput
// key code, bit 7 set while the key is down.
extern uint8_t g_keyState[256];
extern uint8_t g_prevKeyState[256];

// The ST scan code sent for each DirectInput key code, 0 for none.
extern uint32_t g_scanCodeTable[256];

struct MouseReport {
    int32_t dx;
    int32_t dy;
    uint8_t leftDown;
    uint8_t rightDown;
    uint8_t leftChanged;
    uint8_t rightChanged;
};

extern MouseReport g_mouseReport;
// The last and the previous mouse reading, for the button changes.
extern MouseReading g_mouseState;
extern MouseReading g_prevMouseState;

// Mouse motion read from the host but not yet handed to the keyboard
// processor (see MouseStepsPerFrame).
extern int32_t g_mouseCarryX;
extern int32_t g_mouseCarryY;

// The keyboard processor follows the mouse's quadrature signals by sampling
// them, and loses steps (even turns their direction) beyond about 90 steps
// on an axis in one frame; an ST mouse gives at most about 2000 steps a
// second (40 a frame). A host mouse can move much faster, so each axis hands
// over at most this many steps a frame and carries the rest to the next
// frames, up to MouseCarryLimit; motion beyond that is dropped.
constexpr int32_t MouseStepsPerFrame = 64;
constexpr int32_t MouseCarryLimit = 1024;

// The last game-controller reading: up 1, down 2, left 4, right 8, fire 0x80.
extern uint8_t g_joystickBits;

namespace JoystickBit {
constexpr uint8_t Up = 0x01, Down = 0x02, Left = 0x04, Right = 0x08, Fire = 0x80;
}

// DirectInput key codes that host input itself looks at.
namespace DiKey {
constexpr uint8_t LeftControl = 0x1D;
constexpr uint8_t Up = 0xC8, Left = 0xCB, Right = 0xCD, Down = 0xD0;
}  // namespace DiKey

namespace HostInput {

// Sets up the keyboard, the mouse and the first game controller of the
// window's input system. On failure it has shown its "Input Error" box and
// released what it set up.
bool Init(Host* window);
void Release();
void Acquire();
void Unacquire();

void PollKeyboard();
int IsKeyDown(uint8_t key);
void PollMouse(MouseReport& report);
void PollJoystick();
uint8_t JoystickBits();

// The per-frame transfer into the keyboard processor and the input ports.
void UpdateFrame();

// The arrow keys send ST cursor codes, or nothing while they are the joystick.
void MapArrowKeys();

}  // namespace HostInput
