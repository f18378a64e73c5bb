// The sound output over the host's sound device: the looping ring, its two
// counts (written here, consumed by the device), the pacing wait and the
// count of samples played for the modes that run without waiting.
#include "sound/audio_out.h"

#include <algorithm>
#include <cstring>

#include "config/settings.h"
#include "host/host.h"
#include "recorders/sound_recorder.h"

uint8_t g_audioReady = 0;
uint8_t g_audioPlaying = 0;
uint64_t g_audioWritten = 0;
uint64_t g_audioLastConsumed = 0;
uint8_t g_audioPlayPositionValid = 0;
AudioRing g_audioRing;

namespace {

constexpr uint32_t RingMask = AudioRingBytes - 1;
constexpr int MaxSamplesPlayed = static_cast<int>(AudioRingBytes / AudioBytesPerSample) - 1;
constexpr int NotReadySamples = 882;
// Below this much missing time the wait polls with the shortest sleep.
constexpr int32_t HalfSleepFromMs = 10;
constexpr uint32_t ShortSleepMs = 1;

Host* g_audioHost = nullptr;
AudioDevice* g_audioDevice = nullptr;
bool g_stickyFocus = false;
// A wait gave up on a consumer that did not move; later waits do not wait
// again until the consumed count moves past this.
bool g_stalled = false;
uint64_t g_stalledAt = 0;

class DeviceLock {
public:
    DeviceLock() { g_audioDevice->Lock(); }
    ~DeviceLock() { g_audioDevice->Unlock(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

uint64_t Consumed() { return g_audioRing.consumed.load(std::memory_order_acquire); }

// Bytes written and not yet played; the consumer may have run past the
// writer (it plays stale data then), which leaves nothing unplayed.
uint64_t Unplayed(uint64_t consumed) { return g_audioWritten > consumed ? g_audioWritten - consumed : 0; }

uint32_t FreeBytes(uint64_t consumed) {
    const uint64_t unplayed = std::min<uint64_t>(Unplayed(consumed), AudioRingBytes);
    return AudioRingBytes - static_cast<uint32_t>(unplayed);
}

// A device that went away is opened again, once per call (once a frame);
// true when the device is there to play.
bool DeviceThere() {
    if (!g_audioDevice->Lost()) return true;
    g_audioDevice->Close();
    if (!g_audioDevice->Open(&g_audioRing)) return false;
    g_audioDevice->Pause(false);
    return !g_audioDevice->Lost();
}

// Sleeps until the ring has room for `bytes`: half the missing time while
// 10 ms or more are missing, else the shortest sleep. A consumer that has not
// moved for StallMs ends the wait, and no later wait starts until it moves.
void WaitForRoom(uint32_t bytes) {
    uint64_t seen = Consumed();
    if (g_stalled) {
        if (seen == g_stalledAt) return;
        g_stalled = false;
    }
    uint32_t movedAt = g_audioHost->TimeMs();
    for (;;) {
        const uint64_t consumed = Consumed();
        const int32_t missing = static_cast<int32_t>(bytes / AudioBytesPerSample) -
                                static_cast<int32_t>(FreeBytes(consumed) / AudioBytesPerSample);
        if (missing <= 0) return;
        const uint32_t now = g_audioHost->TimeMs();
        if (consumed != seen) {
            seen = consumed;
            movedAt = now;
        } else if (now - movedAt >= AudioOut::StallMs) {
            g_stalled = true;
            g_stalledAt = consumed;
            return;
        }
        const int32_t ms = static_cast<int32_t>(int64_t{missing} * 1000 / AudioSampleRate);
        g_audioHost->Sleep(ms >= HalfSleepFromMs ? static_cast<uint32_t>(ms / 2) : ShortSleepMs);
    }
}

void RestartRing() {
    DeviceLock lock;
    std::memset(g_audioRing.bytes, 0, sizeof g_audioRing.bytes);
    g_audioRing.consumed.store(0, std::memory_order_release);
    g_audioWritten = 0;
    g_audioLastConsumed = 0;
    g_audioPlayPositionValid = 0;
    g_stalled = false;
}

}  // namespace

void AudioRing::Consume(uint8_t* out, uint32_t length) {
    uint64_t position = consumed.load(std::memory_order_relaxed);
    const bool silent = muted.load(std::memory_order_relaxed);
    for (uint32_t done = 0; done < length;) {
        const uint32_t at = static_cast<uint32_t>(position & RingMask);
        const uint32_t n = std::min(length - done, AudioRingBytes - at);
        if (silent)
            std::memset(out + done, 0, n);
        else
            std::memcpy(out + done, bytes + at, n);
        done += n;
        position += n;
    }
    consumed.store(position, std::memory_order_release);
}

namespace AudioOut {

bool Init(Host* window) {
    g_audioReady = 0;
    g_audioHost = window;
    g_audioDevice = window != nullptr ? window->AudioOutput() : nullptr;
    if (g_audioDevice == nullptr) return true;
    g_stickyFocus = bSoundStickyFocus != 0;
    g_audioRing.muted.store(false);
    if (!g_audioDevice->Open(&g_audioRing)) {
        g_audioDevice = nullptr;
        window->ShowMessage("Unable to create Direct Sound device.", "Audio Error", MessageButtons::Ok,
                            MessageIcon::None);
        return true;
    }
    RestartRing();
    g_audioDevice->Pause(false);
    g_audioReady = 1;
    return true;
}

void Start() {
    if (!g_audioReady) return;
    RestartRing();
    g_audioDevice->Pause(false);
    g_audioPlaying = 1;
}

void Stop() {
    if (!g_audioReady) return;
    g_audioDevice->Pause(true);
    g_audioPlaying = 0;
}

int SamplesPlayed() {
    if (!g_audioReady) return NotReadySamples;
    if (g_audioDevice->Lost()) {
        g_audioPlayPositionValid = 0;
        return 0;
    }
    const uint64_t consumed = Consumed();
    const uint64_t samples = (consumed - g_audioLastConsumed) / AudioBytesPerSample;
    const int result = g_audioPlayPositionValid ? static_cast<int>(std::min<uint64_t>(samples, MaxSamplesPlayed)) : 0;
    g_audioLastConsumed = consumed;
    g_audioPlayPositionValid = 1;
    return result;
}

void Write(const int16_t* samples, int32_t bytes, bool wait) {
    if (!g_audioReady || samples == nullptr || bytes <= 0) return;
    const uint32_t length = std::min(static_cast<uint32_t>(bytes), AudioRingBytes);
    if (!DeviceThere()) return;  // no device to play on: the frame's samples are dropped
    if (wait && g_audioPlaying) WaitForRoom(length);
    DeviceLock lock;
    const uint64_t consumed = Consumed();
    // Played past the writer: go on from the play position.
    if (g_audioWritten < consumed) g_audioWritten = consumed;
    // Never over sound not yet played (a wait that gave up on a stalled device).
    if (FreeBytes(consumed) < length) return;
    const auto* from = reinterpret_cast<const uint8_t*>(samples);
    const uint32_t at = static_cast<uint32_t>(g_audioWritten & RingMask);
    const uint32_t first = std::min(length, AudioRingBytes - at);
    std::memcpy(g_audioRing.bytes + at, from, first);
    std::memcpy(g_audioRing.bytes, from + first, length - first);
    g_audioWritten += length;
}

void SetFocus(bool focused) { g_audioRing.muted.store(!focused && !g_stickyFocus, std::memory_order_relaxed); }

void Release() {
    if (g_audioDevice != nullptr) g_audioDevice->Close();
    g_audioDevice = nullptr;
    g_audioReady = 0;
    g_audioPlaying = 0;
    // A recording still running at exit is finished: its file is written.
    if (g_soundRecorder != nullptr) {
        g_soundRecorder->Finish();
        delete g_soundRecorder;
        g_soundRecorder = nullptr;
    }
}

}  // namespace AudioOut
