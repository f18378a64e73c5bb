// The edge between the emulated machine and the computer it runs on: message
// boxes, the main window and its message pump, the picture surface, the
// keyboard state, the sound device, sleeping and the millisecond clock. The
// machine reaches the host only through this interface (g_host), so the same
// machine runs under a window system or headless in tests and tools.
#pragma once

#include <cstdint>

class InputBackend;

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };
enum class MessageAnswer { Ok, Yes, No };

class Host {
public:
    virtual ~Host() = default;

    // A modal message box with no owner window. A host that cannot show one
    // prints "caption: text" to standard error and answers Ok, or No to a
    // Yes/No question.
    virtual MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons buttons,
                                      MessageIcon icon) = 0;

    // The main window, full screen or not; false when it cannot be created.
    virtual bool CreateMainWindow(bool fullscreen) = 0;
    // Runs every pending window message; true when the quit message was among them.
    virtual bool PumpMessages() = 0;

    // The picture: 32-bit pixels, rows `pitch` bytes apart.
    virtual bool InitDisplay() = 0;
    virtual void ReleaseDisplay() = 0;
    // Null when there is no surface; otherwise pitch receives the row pitch.
    virtual uint8_t* LockSurface(int32_t* pitch) = 0;
    virtual void UnlockSurface() = 0;
    virtual void Present() = 0;

    // The keyboard, mouse and game controller of the main window; null when
    // there are none.
    virtual InputBackend* Input() = 0;

    virtual bool InitAudio() = 0;
    virtual void ReleaseAudio() = 0;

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
