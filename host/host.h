// The edge between the emulated machine and the computer it runs on: message
// boxes, the main window and its message pump, the picture surface, the
// keyboard state, the sound device, sleeping and the millisecond clock. The
// machine reaches the host only through this interface (g_host), so the same
// machine runs under a window system or headless in tests and tools.
#pragma once

#include <cstdint>

class AudioDevice;
class DisplayBackend;
class InputBackend;

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };
enum class MessageAnswer { Ok, Yes, No };

// A window event in the host's own terms.
struct HostEvent {
    enum Type {
        Close,     // the window's close button
        Activate,  // the window got the focus
        KeyDown,   // key: a DirectInput-style key code
        KeyUp,
        SystemKeyDown,  // a key pressed with Alt, or F10
        MouseMove,      // x, y: client coordinates
        MouseDown,      // button: 1 left, 2 middle, 3 right
        MouseUp,
        MouseWheel,  // wheel: steps, away from the user positive
        Text,        // text: UTF-8 typed text
    };
    Type type;
    int key = 0;
    int x = 0, y = 0;
    int button = 0;
    int wheel = 0;
    char text[32] = {};
};

// Where the pump delivers the events: the main window's procedure.
class HostEventSink {
public:
    virtual ~HostEventSink() = default;
    virtual void OnHostEvent(const HostEvent& event) = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // A modal message box with no owner window. A host that cannot show one
    // prints "caption: text" to standard error and answers Ok, or No to a
    // Yes/No question.
    virtual MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons buttons,
                                      MessageIcon icon) = 0;

    // The main window, titled `title`: full screen, or a window with an 800 x
    // 600 client area; false when it cannot be created.
    virtual bool CreateMainWindow(bool fullscreen, const char* title) = 0;
    // Takes every pending window event off the queue and hands it to `sink`
    // in order; returns true at once when the quit message comes (what is
    // still queued stays for later), else false.
    virtual bool PumpMessages(HostEventSink& sink) = 0;
    // Shows or hides the mouse pointer over the main window.
    virtual void ShowCursor(bool visible) = 0;
    // Draws the open menu (tab bar and page) into the main window and shows it.
    virtual void PaintMenu() = 0;

    // The graphics device of the main window; null when there is none.
    virtual DisplayBackend* Display() = 0;

    // The keyboard, mouse and game controller of the main window; null when
    // there are none.
    virtual InputBackend* Input() = 0;

    // The host's sound device, not yet opened; null for a host that plays no
    // sound (the output then stays silent and does not pace the emulation).
    virtual AudioDevice* AudioOutput() = 0;

    virtual void Sleep(uint32_t milliseconds) = 0;
    // Milliseconds since some fixed moment, wrapping at 2^32.
    virtual uint32_t TimeMs() = 0;
};

// The host the running machine talks to; set by the program's entry before
// start-up and left alone until the exit.
extern Host* g_host;

// Key codes the machine core reads (DirectInput numbering).
namespace HostKey {
constexpr uint8_t LeftShift = 0x2A;
constexpr uint8_t RightShift = 0x36;
constexpr uint8_t F11 = 0x57;
constexpr uint8_t F12 = 0x58;
constexpr uint8_t RightControl = 0x9D;
constexpr uint8_t Pause = 0xC5;
}  // namespace HostKey
