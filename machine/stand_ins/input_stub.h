// STAND-IN for the host input of the keyboard subsystem: what the main loop
// and the start-up use of it. Delete with input_stub.cpp when host input lands.
#pragma once

#include <cstdint>

class Host;

// The host keyboard state of the last poll, bit 7 set while a key is down.
extern uint8_t g_keyState[256];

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
