// The SDL host.
#include "host/sdl_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ui/views/menu_view.h"
#include "ui/main_window.h"

namespace {

// SDL scan codes and the DirectInput key codes they stand for.
constexpr std::pair<SDL_Scancode, uint8_t> KeyTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

struct KeyMap {
    uint8_t code[SDL_NUM_SCANCODES] = {};
    constexpr KeyMap() {
        for (const auto& [scancode, key] : KeyTable) code[scancode] = key;
    }
};
constexpr KeyMap Keys;

bool IsMenuOpen() { return g_currentPage != MenuClosed; }

}  // namespace

SdlHost::SdlHost() {
    // A window's close button and Alt+F4 under Windows: the program decides.
    SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
}

SdlHost::~SdlHost() {
    display_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

uint8_t SdlHost::KeyCode(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? Keys.code[scancode] : 0;
}

bool SdlHost::CanShowBoxes() const {
    const char* driver = videoStarted_ ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

MessageAnswer SdlHost::ShowMessage(const char* text, const char* caption, MessageButtons buttons,
                                   MessageIcon icon) {
    const MessageAnswer fallback = buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    if (CanShowBoxes()) {
        const SDL_MessageBoxButtonData ok[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
        const SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                  {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"}};
        const bool question = buttons == MessageButtons::YesNo;
        const SDL_MessageBoxData box = {
            static_cast<Uint32>(icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION),
            window_, caption, text, question ? 2 : 1, question ? yesNo : ok, nullptr};
        int pressed = -1;
        if (SDL_ShowMessageBox(&box, &pressed) == 0) {
            if (!question) return MessageAnswer::Ok;
            return pressed == 1 ? MessageAnswer::Yes : MessageAnswer::No;
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return fallback;
}

bool SdlHost::CreateMainWindow(bool fullscreen, const char* title) {
    if (!videoStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            return false;
        }
        videoStarted_ = true;
    }
    // Full screen starts as a borderless 1024 x 768 window; the display
    // switches it to the chosen mode.
    const Uint32 flags = SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_BORDERLESS : 0);
    window_ = SDL_CreateWindow(title, fullscreen ? 0 : SDL_WINDOWPOS_UNDEFINED, fullscreen ? 0 : SDL_WINDOWPOS_UNDEFINED,
                               fullscreen ? 1024 : 800, fullscreen ? 768 : 600, flags);
    if (window_ == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    display_ = std::make_unique<SdlDisplay>(window_);
    return true;
}

bool SdlHost::PumpMessages(HostEventSink& sink) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) return true;
        if (IsMenuOpen()) MenuView::OnSdlEvent(e);
        HostEvent h{};
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    h.type = HostEvent::Close;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    h.type = HostEvent::Activate;
                } else {
                    continue;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                h.key = KeyCode(e.key.keysym.scancode);
                if (e.type == SDL_KEYUP)
                    h.type = HostEvent::KeyUp;
                else if ((e.key.keysym.mod & KMOD_ALT) != 0 || e.key.keysym.scancode == SDL_SCANCODE_F10)
                    h.type = HostEvent::SystemKeyDown;
                else
                    h.type = HostEvent::KeyDown;
                break;
            case SDL_TEXTINPUT:
                h.type = HostEvent::Text;
                std::snprintf(h.text, sizeof h.text, "%s", e.text.text);
                break;
            case SDL_MOUSEMOTION:
                h.type = HostEvent::MouseMove;
                h.x = e.motion.x;
                h.y = e.motion.y;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                h.type = e.type == SDL_MOUSEBUTTONDOWN ? HostEvent::MouseDown : HostEvent::MouseUp;
                h.x = e.button.x;
                h.y = e.button.y;
                h.button = e.button.button;
                break;
            case SDL_MOUSEWHEEL: {
                h.type = HostEvent::MouseWheel;
                h.wheel = e.wheel.y;
                SDL_GetMouseState(&h.x, &h.y);
                break;
            }
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                if (display_) display_->OnRenderReset(e.type == SDL_RENDER_DEVICE_RESET);
                continue;
            default:
                continue;
        }
        sink.OnHostEvent(h);
    }
    return false;
}

void SdlHost::ShowCursor(bool visible) {
    if (videoStarted_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::PaintMenu() {
    SDL_Renderer* renderer = display_ ? display_->Renderer() : nullptr;
    if (renderer == nullptr || display_->TestCooperativeLevel() != DeviceState::Ok) return;
    int w = 800, h = 600;
    SDL_RenderGetLogicalSize(renderer, &w, &h);
    MenuView::Paint(renderer, w > 0 ? w : 800, h > 0 ? h : 600);
    SDL_RenderPresent(renderer);
}

DisplayBackend* SdlHost::Display() { return display_.get(); }

bool SdlHost::InitInput() { return window_ != nullptr; }

void SdlHost::ReleaseInput() {}

bool SdlHost::ReadKeyboard(uint8_t state[256]) {
    std::memset(state, 0, 256);
    if (!videoStarted_) return false;
    SDL_PumpEvents();
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (const auto& [scancode, key] : KeyTable)
        if (scancode < count && keys[scancode]) state[key] = 0x80;
    return true;
}

bool SdlHost::InitAudio() { return true; }

void SdlHost::ReleaseAudio() {}

void SdlHost::Sleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }

uint32_t SdlHost::TimeMs() { return SDL_GetTicks(); }
