// The sound device under the output: a looping ring of 16-bit stereo samples
// at 44100 Hz and the consumer that plays it. On a real device the consumer
// is the device's own thread, the program's only second thread; it shares the
// ring and its count of consumed bytes and nothing else.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t AudioRingBytes = 16384;  // 4096 stereo samples, about 93 ms
constexpr uint32_t AudioSampleRate = 44100;
constexpr uint32_t AudioBytesPerSample = 4;  // one 16-bit stereo pair

struct AudioRing {
    uint8_t bytes[AudioRingBytes] = {};
    // Bytes taken by the consumer since the last start. The play position is
    // this count modulo the ring; only the consumer adds to it.
    std::atomic<uint64_t> consumed{0};
    // While set the consumer plays silence, its position advancing all the
    // same (the window lost the focus and the sound is not kept playing).
    std::atomic<bool> muted{false};

    // The consumer's side, under the device's lock: copies `length` bytes
    // from the play position and advances it, wrapping at the ring's end.
    // Whatever the ring holds is played, stale data included, as a looping
    // buffer does.
    void Consume(uint8_t* out, uint32_t length);
};
static_assert((AudioRingBytes & (AudioRingBytes - 1)) == 0, "the ring wraps by a mask");

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the device for 44100 Hz 16-bit stereo, paused, its consumer
    // reading `ring`; false when there is no device to play on.
    virtual bool Open(AudioRing* ring) = 0;
    virtual void Close() = 0;
    // Stops (true) or resumes (false) the consumer.
    virtual void Pause(bool paused) = 0;
    // Keeps the consumer out while the emulation changes the ring.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The opened device has gone away (unplugged, its server ended).
    virtual bool Lost() = 0;
};
