// The headless host: memory surface, no sound device, virtual clock,
// scripted keys and quit.
#include "host/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>


HeadlessHost::HeadlessHost(int width, int height)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1) {}

void HeadlessHost::ScriptKey(uint64_t turn, uint8_t key, bool down) {
    script_.push_back({turn, key, down});
    std::stable_sort(script_.begin(), script_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.turn < b.turn; });
}

void HeadlessHost::QuitAtTurn(uint64_t turn) { quitTurn_ = turn; }

MessageAnswer HeadlessHost::ShowMessage(const char* text, const char* caption, MessageButtons buttons,
                                        MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

bool HeadlessHost::CreateMainWindow(bool fullscreen) {
    windowCreated_ = true;
    fullscreen_ = fullscreen;
    return true;
}

bool HeadlessHost::PumpMessages() {
    ++turns_;
    // The keys scripted for this turn or before, in order, once each.
    size_t applied = 0;
    while (applied < script_.size() && script_[applied].turn <= turns_) {
        input.SetKey(script_[applied].key, script_[applied].down);
        ++applied;
    }
    script_.erase(script_.begin(), script_.begin() + static_cast<ptrdiff_t>(applied));
    return turns_ >= quitTurn_;
}

bool HeadlessHost::InitDisplay() {
    surface_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    displayReady_ = true;
    return true;
}

void HeadlessHost::ReleaseDisplay() { displayReady_ = false; }

uint8_t* HeadlessHost::LockSurface(int32_t* pitch) {
    if (!displayReady_) return nullptr;
    *pitch = width_ * 4;
    return reinterpret_cast<uint8_t*>(surface_.data());
}

void HeadlessHost::UnlockSurface() {}

void HeadlessHost::Present() { ++presents_; }

InputBackend* HeadlessHost::Input() { return &input; }

bool HeadlessHost::InitAudio() { return true; }

void HeadlessHost::ReleaseAudio() {}

void HeadlessHost::Sleep(uint32_t milliseconds) { virtualMs_ += milliseconds; }

uint32_t HeadlessHost::TimeMs() { return static_cast<uint32_t>(virtualMs_); }
