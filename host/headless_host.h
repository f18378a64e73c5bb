// A host with no window system: the picture goes to a scripted graphics
// device (ScriptedDisplay), there is no sound device, time is a virtual millisecond clock that only
// sleeping moves, and the keyboard and the quit message follow a script of
// main-loop turns (one PumpMessages call per turn). Used by the tests and by
// the headless tool.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/scripted_display.h"
#include "host/scripted_input.h"

class HeadlessHost : public Host {
public:
    HeadlessHost() = default;

    // From turn `turn` on (counting PumpMessages calls from 1), the key is
    // down or up. Events of one key apply in the order they were scripted.
    void ScriptKey(uint64_t turn, uint8_t key, bool down);
    // PumpMessages reports the quit message at this turn and every later one.
    void QuitAtTurn(uint64_t turn);
    // PumpMessages of that turn hands the event to the window.
    void ScriptEvent(uint64_t turn, const HostEvent& event);

    uint64_t Turns() const { return turns_; }
    int Presents() const { return display.presents; }
    bool WindowCreated() const { return windowCreated_; }
    bool Fullscreen() const { return fullscreen_; }
    bool CursorVisible() const { return cursorVisible_; }
    int MenuPaints() const { return menuPaints_; }

    // The device behind the display; a test may change it before the set-up.
    ScriptedDisplay display;

    // The input devices; ScriptKey sets their keys as the turns come.
    ScriptedInput input;

    MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon) override;
    bool CreateMainWindow(bool fullscreen, const char* title) override;
    bool PumpMessages(HostEventSink& sink) override;
    void ShowCursor(bool visible) override;
    void PaintMenu() override;
    DisplayBackend* Display() override;
    InputBackend* Input() override;
    AudioDevice* AudioOutput() override;
    void Sleep(uint32_t milliseconds) override;
    uint32_t TimeMs() override;

private:
    struct KeyEvent {
        uint64_t turn;
        uint8_t key;
        bool down;
    };

    bool windowCreated_ = false;
    bool fullscreen_ = false;
    bool cursorVisible_ = true;
    int menuPaints_ = 0;
    uint64_t turns_ = 0;
    uint64_t quitTurn_ = UINT64_MAX;
    std::vector<KeyEvent> script_;
    std::vector<std::pair<uint64_t, HostEvent>> events_;
    uint64_t virtualMs_ = 0;
};
