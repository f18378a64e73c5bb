// A host with no window system: the picture goes to a surface in memory,
// there is no sound device, time is a virtual millisecond clock that only
// sleeping moves, and the keyboard and the quit message follow a script of
// main-loop turns (one PumpMessages call per turn). Used by the tests and by
// the headless tool.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/scripted_input.h"

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(int width = 800, int height = 600);

    // From turn `turn` on (counting PumpMessages calls from 1), the key is
    // down or up. Events of one key apply in the order they were scripted.
    void ScriptKey(uint64_t turn, uint8_t key, bool down);
    // PumpMessages reports the quit message at this turn and every later one.
    void QuitAtTurn(uint64_t turn);

    uint64_t Turns() const { return turns_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint32_t>& Surface() const { return surface_; }
    int Presents() const { return presents_; }
    bool WindowCreated() const { return windowCreated_; }
    bool Fullscreen() const { return fullscreen_; }

    // The input devices; ScriptKey sets their keys as the turns come.
    ScriptedInput input;

    MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons buttons,
                              MessageIcon icon) override;
    bool CreateMainWindow(bool fullscreen) override;
    bool PumpMessages() override;
    bool InitDisplay() override;
    void ReleaseDisplay() override;
    uint8_t* LockSurface(int32_t* pitch) override;
    void UnlockSurface() override;
    void Present() override;
    InputBackend* Input() override;
    bool InitAudio() override;
    void ReleaseAudio() override;
    void Sleep(uint32_t milliseconds) override;
    uint32_t TimeMs() override;

private:
    struct KeyEvent {
        uint64_t turn;
        uint8_t key;
        bool down;
    };

    int width_;
    int height_;
    std::vector<uint32_t> surface_;
    bool displayReady_ = false;
    bool windowCreated_ = false;
    bool fullscreen_ = false;
    int presents_ = 0;
    uint64_t turns_ = 0;
    uint64_t quitTurn_ = UINT64_MAX;
    std::vector<KeyEvent> script_;
    uint64_t virtualMs_ = 0;
};
