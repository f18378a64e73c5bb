// Host input: the keyboard, mouse and game controller polled once per frame
// and handed to the keyboard processor and its input ports.
#include "input/host_input.h"

#include <cstring>
#include <iterator>

#include "config/settings.h"
#include "host/host.h"
#include "input/keyboard_processor.h"
#include "machine/app.h"

InputBackend* g_inputBackend = nullptr;
uint8_t g_mouseDevice = 0;
uint8_t g_keyboardDevice = 0;
uint8_t g_joystickDevice = 0;
uint8_t g_joystickPresent = 0;
uint8_t g_inputAcquired = 0;
uint8_t g_keyState[256];
uint8_t g_prevKeyState[256];
uint32_t g_scanCodeTable[256];
MouseReport g_mouseReport;
MouseReading g_mouseState;
MouseReading g_prevMouseState;
uint8_t g_joystickBits = 0;
int32_t g_mouseCarryX = 0;
int32_t g_mouseCarryY = 0;

namespace {

struct ScanCodePair {
    uint8_t key;
    uint8_t scanCode;
};

// The keys whose ST scan code differs from their DirectInput code. Home,
// Delete, Page Down and End make the ST's cursor diamond (up, left, right,
// down), so that the cursor keys stay at hand while the arrows are the
// joystick; Page Up is the ST's Delete.
constexpr ScanCodePair MovedKeys[] = {
    {0xC7, 0x48}, {0xD3, 0x4B}, {0xD1, 0x4D}, {0xCF, 0x50}, {0xD2, 0x52}, {0xC9, 0x53}, {0x46, 0x61},
    {0xB7, 0x62}, {0xB5, 0x65}, {0x37, 0x66}, {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x4B, 0x6A},
    {0x4C, 0x6B}, {0x4D, 0x6C}, {0x4F, 0x6D}, {0x50, 0x6E}, {0x51, 0x6F}, {0x52, 0x70},
};

struct SetupError {
    InputSetupStep step;
    const char* text;
};

constexpr SetupError SetupErrors[] = {
    {InputSetupStep::CreateInput, "Could not create main DInput object"},
    {InputSetupStep::CreateMouse, "Could not create DirectX8 Mouse Device"},
    {InputSetupStep::MouseFormat, "Unable to set the DirectX8 Mouse data format."},
    {InputSetupStep::MouseCooperation, "Unable to set the DirectX8 Mouse cooperative level."},
    {InputSetupStep::CreateKeyboard, "Could not create DirectX8 Keyboard Device"},
    {InputSetupStep::KeyboardFormat, "Unable to set the DirectX8 Keyboard data format."},
    {InputSetupStep::KeyboardCooperation, "Unable to set the DirectX8 Keyboard cooperative level."},
};

void BuildScanCodeTable() {
    std::memset(g_scanCodeTable, 0, sizeof g_scanCodeTable);
    // The main keyboard from Esc to Right Shift, Left Alt, Space, Caps Lock,
    // F1-F10 and keypad minus and plus share their numbers with the ST.
    for (uint32_t k = 0x01; k <= 0x36; ++k) g_scanCodeTable[k] = k;
    for (uint32_t k = 0x38; k <= 0x44; ++k) g_scanCodeTable[k] = k;
    g_scanCodeTable[0x4A] = 0x4A;
    g_scanCodeTable[0x4E] = 0x4E;
    for (const ScanCodePair& p : MovedKeys) g_scanCodeTable[p.key] = p.scanCode;
    HostInput::MapArrowKeys();
}

// Shows the failed step's box and releases what the set-up made so far.
bool FailSetup(Host* window, InputSetupStep step) {
    const char* text = "";
    for (const SetupError& e : SetupErrors)
        if (e.step == step) text = e.text;
    if (window != nullptr) window->ShowMessage(text, "Input Error", MessageButtons::Ok, MessageIcon::None);
    if (step != InputSetupStep::CreateInput) g_inputBackend->Close();
    g_inputBackend = nullptr;
    g_mouseDevice = g_keyboardDevice = g_joystickDevice = 0;
    g_joystickPresent = 0;
    return false;
}

bool Down(uint8_t key) { return (g_keyState[key] & 0x80) != 0; }

int32_t Clamp(int64_t v, int32_t limit) { return static_cast<int32_t>(v > limit ? limit : v < -limit ? -limit : v); }

// This frame's share of the motion on one axis; the rest stays in carry.
int32_t MouseShare(int32_t motion, int32_t& carry) {
    const int64_t total = int64_t{carry} + motion;
    const int32_t share = Clamp(total, MouseStepsPerFrame);
    carry = Clamp(total - share, MouseCarryLimit);
    return share;
}

}  // namespace

namespace HostInput {

bool Init(Host* window) {
    InputBackend* input = window != nullptr ? window->Input() : nullptr;
    if (input == nullptr || !input->Setup(InputSetupStep::CreateInput))
        return FailSetup(window, InputSetupStep::CreateInput);
    g_inputBackend = input;

    for (InputSetupStep step :
         {InputSetupStep::CreateMouse, InputSetupStep::MouseFormat, InputSetupStep::MouseCooperation}) {
        if (!input->Setup(step)) return FailSetup(window, step);
        g_mouseDevice = 1;
    }
    for (InputSetupStep step :
         {InputSetupStep::CreateKeyboard, InputSetupStep::KeyboardFormat, InputSetupStep::KeyboardCooperation}) {
        if (!input->Setup(step)) return FailSetup(window, step);
        g_keyboardDevice = 1;
    }

    // A controller that cannot be used is left alone without a word.
    g_joystickPresent = 0;
    g_joystickDevice = input->OpenController() ? 1 : 0;
    if (g_joystickDevice && input->Acquire(InputDeviceKind::Controller)) g_joystickPresent = 1;

    BuildScanCodeTable();
    std::memset(g_keyState, 0, sizeof g_keyState);
    std::memset(g_prevKeyState, 0, sizeof g_prevKeyState);
    g_mouseState = g_prevMouseState = {};
    return true;
}

void Release() {
    if (g_inputBackend == nullptr) return;
    if (g_inputAcquired) {
        g_inputBackend->Unacquire(InputDeviceKind::Mouse);
        g_inputBackend->Unacquire(InputDeviceKind::Keyboard);
        g_inputAcquired = 0;
    }
    g_inputBackend->Close();
    g_inputBackend = nullptr;
    g_mouseDevice = g_keyboardDevice = g_joystickDevice = 0;
    g_joystickPresent = 0;
}

void Acquire() {
    if (!g_mouseDevice) return;
    g_inputBackend->Acquire(InputDeviceKind::Mouse);
    g_inputBackend->Acquire(InputDeviceKind::Keyboard);
    // Keys held while the emulation was stopped count as pressed only when
    // they are still held at the next poll.
    std::memset(g_keyState, 0, sizeof g_keyState);
    std::memset(g_prevKeyState, 0, sizeof g_prevKeyState);
    g_mouseCarryX = g_mouseCarryY = 0;
    // The left button reaches the ST only when the host's button changes.
    // What the ST holds now may not be what the host last read: a snapshot
    // loaded in the menu brings its own button state. Taking the ST's state
    // as the last reading makes the first poll send whatever differs.
    g_mouseState.left = (g_inputPorts.port0Fire & 1) ? 0x80 : 0;
    g_inputAcquired = 1;
}

void Unacquire() {
    if (!g_mouseDevice) return;
    // The machine stops seeing the keyboard now: whatever it saw pressed is
    // released, or a key let go in the menu would stay down in the ST.
    if (g_inputAcquired) {
        for (int k = 0; k < 255; ++k) {
            const uint32_t s = g_scanCodeTable[k];
            if (s != 0 && Down(static_cast<uint8_t>(k))) KeyboardProcessor::KeyEvent(static_cast<uint8_t>(s | 0x80));
        }
    }
    g_inputBackend->Unacquire(InputDeviceKind::Mouse);
    g_inputBackend->Unacquire(InputDeviceKind::Keyboard);
    g_inputAcquired = 0;
}

void PollKeyboard() {
    std::memcpy(g_prevKeyState, g_keyState, sizeof g_keyState);
    if (g_inputBackend == nullptr || !g_keyboardDevice) return;
    // A failed read leaves the state as it was, so that frame sends nothing.
    if (!g_inputBackend->PollKeyboard(g_keyState)) g_inputBackend->Acquire(InputDeviceKind::Keyboard);
}

int IsKeyDown(uint8_t key) { return Down(key) ? 1 : 0; }

void PollMouse(MouseReport& report) {
    report = {};
    g_prevMouseState = g_mouseState;
    if (g_inputBackend == nullptr || !g_mouseDevice) return;
    if (!g_inputBackend->PollMouse(g_mouseState)) {
        g_inputBackend->Acquire(InputDeviceKind::Mouse);
        return;
    }
    report.dx = g_mouseState.dx;
    report.dy = g_mouseState.dy;
    report.leftDown = (g_mouseState.left & 0x80) ? 1 : 0;
    report.rightDown = (g_mouseState.right & 0x80) ? 1 : 0;
    report.leftChanged = ((g_mouseState.left ^ g_prevMouseState.left) & 0x80) ? 1 : 0;
    report.rightChanged = ((g_mouseState.right ^ g_prevMouseState.right) & 0x80) ? 1 : 0;
}

void PollJoystick() {
    g_joystickBits = 0;
    if (!g_joystickDevice || !bUseJoystick) return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ControllerReading r{};
        if (!g_inputBackend->PollController(r)) {
            g_inputBackend->Acquire(InputDeviceKind::Controller);
            continue;
        }
        if (r.y > 500) g_joystickBits |= JoystickBit::Down;
        if (r.y < -500) g_joystickBits |= JoystickBit::Up;
        if (r.x < -500) g_joystickBits |= JoystickBit::Left;
        if (r.x > 500) g_joystickBits |= JoystickBit::Right;
        if (r.fire & 0x80) g_joystickBits |= JoystickBit::Fire;
        return;
    }
}

uint8_t JoystickBits() { return (g_joystickPresent && bUseJoystick) ? g_joystickBits : 0; }

void UpdateFrame() {
    if (g_runState != RunState::Running && g_runState != RunState::DebugRunning) return;
    PollKeyboard();
    // Key 0xFF is never looked at.
    for (int k = 0; k < 255; ++k) {
        const uint32_t s = g_scanCodeTable[k];
        if (s == 0) continue;
        const bool now = (g_keyState[k] & 0x80) != 0, before = (g_prevKeyState[k] & 0x80) != 0;
        if (now && !before) KeyboardProcessor::KeyEvent(static_cast<uint8_t>(s));
        if (!now && before) KeyboardProcessor::KeyEvent(static_cast<uint8_t>(s | 0x80));
    }

    uint8_t j = 0;
    if (bArrowForJoystick) {
        if (Down(DiKey::Up)) j |= JoystickBit::Up;
        if (Down(DiKey::Down)) j |= JoystickBit::Down;
        if (Down(DiKey::Left)) j |= JoystickBit::Left;
        if (Down(DiKey::Right)) j |= JoystickBit::Right;
        if (Down(DiKey::LeftControl)) j |= JoystickBit::Fire;
    }
    j |= JoystickBits();
    g_inputPorts.port1Device = InputDevice::Joystick;
    g_inputPorts.port1Directions = j & 0x0F;
    g_inputPorts.port1Fire = (j & JoystickBit::Fire) ? 1 : 0;

    g_inputPorts.port0Device = InputDevice::Mouse;
    PollMouse(g_mouseReport);
    if (g_mouseReport.leftChanged) g_inputPorts.port0Fire = g_mouseReport.leftDown;
    if (g_mouseReport.rightDown) g_inputPorts.port1Fire |= 1;
    g_inputPorts.port0MouseDx = MouseShare(g_mouseReport.dx, g_mouseCarryX);
    g_inputPorts.port0MouseDy = MouseShare(g_mouseReport.dy, g_mouseCarryY);
    // Every frame, also without motion: the keyboard processor spreads each
    // update's steps over the time since the previous one.
    g_inputPorts.port0NewMotion = 1;
}

void MapArrowKeys() {
    const bool joystick = bArrowForJoystick != 0;
    g_scanCodeTable[DiKey::Up] = joystick ? 0 : 0x48;
    g_scanCodeTable[DiKey::Down] = joystick ? 0 : 0x50;
    g_scanCodeTable[DiKey::Left] = joystick ? 0 : 0x4B;
    g_scanCodeTable[DiKey::Right] = joystick ? 0 : 0x4D;
}

}  // namespace HostInput
