// The SDL input devices.
#include "host/sdl_input.h"

#include <cstring>
#include <utility>

namespace {

// SDL scan codes and the DirectInput key codes they stand for.
constexpr std::pair<SDL_Scancode, uint8_t> KeyTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},           {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},           {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},           {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},      {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},           {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},           {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},           {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},           {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},           {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},           {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},           {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},  {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},           {SDL_SCANCODE_V, 0x2F},           {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},      {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},        {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},    {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},          {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},          {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},        {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},        {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},         {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},       {SDL_SCANCODE_KP_DIVIDE, 0xB5},   {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},        {SDL_SCANCODE_PAUSE, 0xC5},       {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_PAGEUP, 0xC9},      {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},       {SDL_SCANCODE_END, 0xCF},         {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},    {SDL_SCANCODE_INSERT, 0xD2},      {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},        {SDL_SCANCODE_RGUI, 0xDC},        {SDL_SCANCODE_APPLICATION, 0xDD},
};

// KeyTable turned round at compile time, so that looking up a scan code costs one array index
// instead of a search. A scan code that KeyTable does not list keeps the initial 0, which is why 0
// can stand for "no key code".
struct KeyMap {
    uint8_t code[SDL_NUM_SCANCODES] = {};
    constexpr KeyMap() {
        for (const auto& [scancode, key] : KeyTable) code[scancode] = key;
    }
};
constexpr KeyMap Keys;

}  // namespace

SdlInput::SdlInput(SDL_Window* window) : window_(window) {}

SdlInput::~SdlInput() { Close(); }

// The range test comes first because a scan code outside the array would index past its end; such
// a code gets 0, like an unlisted one. Example: SDL_SCANCODE_A gives 0x1E.
uint8_t SdlInput::KeyCode(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? Keys.code[scancode] : 0;
}

// Clears and rewrites the whole 256-byte state, so nothing of an earlier read remains and anything
// merged into it has to be added afterwards.
void SdlInput::TranslateKeys(const Uint8* keys, int count, uint8_t state[256]) {
    std::memset(state, 0, 256);
    for (const auto& [scancode, key] : KeyTable)
        if (scancode < count && keys[scancode]) state[key] = 0x80;
}

int32_t SdlInput::ScaleAxis(int value) {
    // The product stays far inside 32 bits for an axis value, and the division drops the fraction
    // towards zero: 16384 gives 500, 32767 gives 1000 and -32768 gives -1000. The clamp below only
    // acts on values outside the axis range.
    const int32_t scaled = value * 1000 / 32767;
    return scaled < -1000 ? -1000 : scaled > 1000 ? 1000 : scaled;
}

// CreateInput may be repeated: the two flags keep a second call from starting the events subsystem
// or adding the watch again. The cooperation steps only need a window, and other steps have
// nothing to do here and succeed.
bool SdlInput::Setup(InputSetupStep step) {
    switch (step) {
        case InputSetupStep::CreateInput:
            // SDL counts the starts of a subsystem, so the flag records the one start that Close
            // has to match with one quit.
            if (!eventsStarted_) eventsStarted_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
            if (eventsStarted_ && !watching_) {
                // SDL keeps this pointer until the watch is deleted, so the object must not go
                // away or move while watching_ is true; Close, which the destructor calls, deletes
                // the watch.
                SDL_AddEventWatch(WatchEvent, this);
                watching_ = true;
            }
            return eventsStarted_;
        // Both devices work on the main window's events.
        case InputSetupStep::MouseCooperation:
        case InputSetupStep::KeyboardCooperation: return window_ != nullptr;
        default: return true;
    }
}

// Can be called again: with a joystick already open the loop does not run and the answer is true.
// After a failed search the subsystem stays started, so a later call only looks through the
// devices again.
bool SdlInput::OpenController() {
    if (!controllersStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
        controllersStarted_ = true;
    }
    // The first one that opens; the next is asked when one fails.
    for (int i = 0; i < SDL_NumJoysticks() && joystick_ == nullptr; ++i) {
        if (SDL_IsGameController(i)) {
            // A joystick reached through a controller belongs to that controller and is not opened
            // separately, which decides how Close releases it.
            controller_ = SDL_GameControllerOpen(i);
            if (controller_ != nullptr) joystick_ = SDL_GameControllerGetJoystick(controller_);
        } else {
            joystick_ = SDL_JoystickOpen(i);
        }
    }
    return joystick_ != nullptr;
}

// Runs inside SDL's event queueing, before the main loop takes the event, so it only notes the
// press in presses_ for the next poll. SDL ignores the value an event watch returns.
int SDLCALL SdlInput::WatchEvent(void* self, SDL_Event* event) {
    PressLatch& presses = static_cast<SdlInput*>(self)->presses_;
    if (event->type == SDL_KEYDOWN) {
        // A key without a DirectInput code gives 0 and is not noted, as there is no entry in the
        // state for it.
        if (const uint8_t key = KeyCode(event->key.keysym.scancode)) presses.KeyDown(key);
    } else if (event->type == SDL_MOUSEBUTTONDOWN) {
        // A mouse reading carries just the left and right buttons, so presses of others are left
        // out.
        if (event->button.button == SDL_BUTTON_LEFT || event->button.button == SDL_BUTTON_RIGHT)
            presses.ButtonDown(event->button.button == SDL_BUTTON_LEFT);
    }
    return 1;
}

// May be called repeatedly, and the destructor calls it once more: the flags and pointers are
// reset, so a second call releases nothing twice, and Setup and OpenController can start afresh.
// The watch goes first, so that no event reaches presses_ during the rest.
void SdlInput::Close() {
    if (watching_) SDL_DelEventWatch(WatchEvent, this);
    watching_ = false;
    if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
    // Closing the controller also releases the joystick taken from it; closing joystick_ as well
    // would release it twice. Only a plain joystick is closed by itself.
    if (controller_ != nullptr)
        SDL_GameControllerClose(controller_);
    else if (joystick_ != nullptr)
        SDL_JoystickClose(joystick_);
    controller_ = nullptr;
    joystick_ = nullptr;
    // The devices are closed before their subsystem is quit, and only subsystems this object
    // started are given back.
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (eventsStarted_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    controllersStarted_ = eventsStarted_ = false;
}

// Starts a device with a clean slate: presses noted while it was not acquired are dropped, or the
// first poll would report them to the machine. The controller has no noted presses, so there it
// only has to be open and still plugged in.
bool SdlInput::Acquire(InputDeviceKind device) {
    switch (device) {
        case InputDeviceKind::Mouse: {
            // The result is kept until the old motion and presses are dropped, so that happens
            // even when relative mode is refused.
            const bool relative = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
            // Motion from before (the pointer in the menu) is not the machine's.
            SDL_GetRelativeMouseState(nullptr, nullptr);
            presses_.ForgetButtons();
            return relative;
        }
        case InputDeviceKind::Keyboard: presses_.ForgetKeys(); return true;
        case InputDeviceKind::Controller: return joystick_ != nullptr && SDL_JoystickGetAttached(joystick_);
    }
    return false;
}

void SdlInput::Unacquire(InputDeviceKind device) {
    // The menu gets the pointer back.
    if (device == InputDeviceKind::Mouse) SDL_SetRelativeMouseMode(SDL_FALSE);
}

bool SdlInput::HasFocus() const {
    // Asks SDL for the window's current flags on each call, so no focus state has to be kept in
    // step with the events.
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// On false the caller's state array is left as it was; only a true return fills it.
bool SdlInput::PollKeyboard(uint8_t state[256]) {
    // Keys typed into another window are not the machine's.
    if (!eventsStarted_ || !HasFocus()) {
        presses_.ForgetKeys();
        return false;
    }
    int count = 0;
    // The array belongs to SDL and changes as events are pumped; it is neither freed nor kept
    // here.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    TranslateKeys(keys, count, state);
    // Has to follow TranslateKeys, which clears the array: a key pressed and released between two
    // polls is up in SDL's state and shows only through the noted press.
    presses_.TakeKeys(state);
    return true;
}

bool SdlInput::PollMouse(MouseReading& reading) {
    if (!eventsStarted_) return false;
    if (!HasFocus()) {
        // Nor is the motion made while another window has the focus.
        SDL_GetRelativeMouseState(nullptr, nullptr);
        presses_.ForgetButtons();
        return false;
    }
    int dx = 0, dy = 0;
    // SDL returns the motion since the previous call and starts again from zero, so each movement
    // is reported once. An additional call elsewhere would take motion away from the machine.
    const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    reading.dx = dx;
    reading.dy = dy;
    reading.left = (buttons & SDL_BUTTON_LMASK) ? 0x80 : 0;
    reading.right = (buttons & SDL_BUTTON_RMASK) ? 0x80 : 0;
    // Merged last, because the two lines above overwrite both buttons with their present position.
    presses_.TakeButtons(reading);
    return true;
}

bool SdlInput::PollController(ControllerReading& reading) {
    // An unplugged controller fails every read.
    if (joystick_ == nullptr || !SDL_JoystickGetAttached(joystick_)) return false;
    // Brings the axes and buttons up to date for this read, without relying on the event pump
    // having run just before.
    SDL_JoystickUpdate();
    if (controller_ != nullptr) {
        reading.x = ScaleAxis(SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX));
        reading.y = ScaleAxis(SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY));
        reading.fire = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_A) ? 0x80 : 0;
    } else {
        // A plain joystick may have fewer than two axes or no button: a missing axis reads as
        // centred and a missing button as released.
        reading.x = SDL_JoystickNumAxes(joystick_) > 0 ? ScaleAxis(SDL_JoystickGetAxis(joystick_, 0)) : 0;
        reading.y = SDL_JoystickNumAxes(joystick_) > 1 ? ScaleAxis(SDL_JoystickGetAxis(joystick_, 1)) : 0;
        reading.fire = SDL_JoystickNumButtons(joystick_) > 0 && SDL_JoystickGetButton(joystick_, 0) ? 0x80 : 0;
    }
    return true;
}
