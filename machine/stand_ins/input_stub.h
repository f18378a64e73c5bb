// STAND-IN for the keyboard processor and the host input of the keyboard
// subsystem: what the scheduler, the main loop and the start-up use of them.
// Delete with input_stub.cpp when the keyboard subsystem lands.
#pragma once

#include <cstdint>

class Host;

// The keyboard processor's time in 1/32 of its cycles, frame-relative.
extern int32_t g_keyboardTime;
// The host keyboard state of the last poll, bit 7 set while a key is down.
extern uint8_t g_keyState[256];

namespace KeyboardProcessor {
int Init();  // nonzero on success
void Reset();
// Runs up to the processor's time; 1 + its cycles to its next serial event.
int RunUntil();
}  // namespace KeyboardProcessor

namespace HostInput {
bool Init(Host* window);
int IsKeyDown(uint8_t key);
void PollKeyboard();
void PollJoystick();
void UpdateFrame();
void Acquire();
void Unacquire();
void Release();
}  // namespace HostInput
