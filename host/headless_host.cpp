// The headless host: scripted display, no sound device, virtual clock,
// scripted keys and quit.
#include "host/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>

// Replays scripts counted in turns, one PumpMessages call being one turn. ScriptKey, ScriptEvent
// and QuitAtTurn fill the scripts; PumpMessages then sets the due keys on the input device, passes
// that turn's events to the sink and reports quit last.
void HeadlessHost::ScriptKey(uint64_t turn, uint8_t key, bool down) {
    script_.push_back({turn, key, down});
    // PumpMessages consumes a prefix, so turns must ascend; stability keeps a same-turn press
    // before its release.
    std::stable_sort(script_.begin(), script_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.turn < b.turn; });
}

void HeadlessHost::QuitAtTurn(uint64_t turn) { quitTurn_ = turn; }

MessageAnswer HeadlessHost::ShowMessage(const char* text, const char* caption, MessageButtons buttons, MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

bool HeadlessHost::CreateMainWindow(bool fullscreen, const char*) {
    windowCreated_ = true;
    fullscreen_ = fullscreen;
    return true;
}

void HeadlessHost::ScriptEvent(uint64_t turn, const HostEvent& event) { events_.emplace_back(turn, event); }

bool HeadlessHost::PumpMessages(HostEventSink& sink) {
    ++turns_;
    // The keys scripted for this turn or before, in order, once each.
    size_t applied = 0;
    while (applied < script_.size() && script_[applied].turn <= turns_) {
        input.SetKey(script_[applied].key, script_[applied].down);
        ++applied;
    }
    script_.erase(script_.begin(), script_.begin() + static_cast<ptrdiff_t>(applied));
    // Unlike late keys, an event whose turn has passed is never delivered. The sink must not call
    // ScriptEvent here, since growing the vector invalidates this loop.
    for (const auto& [turn, event] : events_)
        if (turn == turns_) sink.OnHostEvent(event);
    return turns_ >= quitTurn_;
}

void HeadlessHost::ShowCursor(bool visible) { cursorVisible_ = visible; }

void HeadlessHost::PaintMenu() { ++menuPaints_; }

DisplayBackend* HeadlessHost::Display() { return windowCreated_ ? &display : nullptr; }

InputBackend* HeadlessHost::Input() { return &input; }

AudioDevice* HeadlessHost::AudioOutput() { return nullptr; }

void HeadlessHost::Sleep(uint32_t milliseconds) { virtualMs_ += milliseconds; }

// Keeps the low 32 bits: a count of 2^32 + 5 reads as 5.
uint32_t HeadlessHost::TimeMs() { return static_cast<uint32_t>(virtualMs_); }
