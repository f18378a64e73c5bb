// STAND-IN host input (see input_stub.h): the host keyboard state is polled
// for the machine's own keys; nothing reaches the keyboard processor.
#include "machine/stand_ins/input_stub.h"

#include <cstring>

#include "host/host.h"

uint8_t g_keyState[256];

namespace {
Host* g_input = nullptr;
bool g_acquired = false;

}  // namespace

namespace HostInput {

bool Init(Host* window) {
    if (window == nullptr || !window->InitInput()) {
        if (g_host) g_host->ShowMessage("Unable to set up the input devices", "Input Error", MessageButtons::Ok,
                                        MessageIcon::Warning);
        return false;
    }
    g_input = window;
    return true;
}

int IsKeyDown(uint8_t key) { return (g_keyState[key] & 0x80) ? 1 : 0; }

void PollKeyboard() {
    if (g_input && !g_input->ReadKeyboard(g_keyState)) Acquire();
}

void PollJoystick() {}

void UpdateFrame() { PollKeyboard(); }

void Acquire() {
    if (g_input == nullptr) return;
    g_acquired = true;
    std::memset(g_keyState, 0, sizeof g_keyState);
}

void Unacquire() {
    if (g_input) g_acquired = false;
}

void Release() {
    if (g_input) g_input->ReleaseInput();
    g_input = nullptr;
    g_acquired = false;
}

}  // namespace HostInput
