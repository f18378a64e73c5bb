// The sound output against a consumer the test moves by hand: the count of
// samples played, the ring's wrap and split writes, the pacing sleeps, the
// full ring, the bounded wait, a lost device and the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "host/headless_host.h"
#include "sound/audio_out.h"

namespace {

// A device whose consumer moves only when told to, keeping what it played.
class HandDevice : public AudioDevice {
public:
    AudioRing* ring = nullptr;
    bool paused = true;
    bool lost = false;
    bool openFails = false;
    int opens = 0;
    int closes = 0;
    std::vector<uint8_t> played;

    bool Open(AudioRing* r) override {
        ++opens;
        if (openFails) return false;
        ring = r;
        lost = false;
        paused = true;
        return true;
    }
    void Close() override { ++closes; }
    void Pause(bool p) override { paused = p; }
    void Lock() override {}
    void Unlock() override {}
    bool Lost() override { return lost; }

    // The consumer takes `bytes` bytes, as the device's thread would.
    void Advance(uint32_t bytes) {
        if (paused || lost || ring == nullptr) return;
        std::vector<uint8_t> out(bytes);
        ring->Consume(out.data(), bytes);
        played.insert(played.end(), out.begin(), out.end());
    }
};

// A host whose sleeps move the consumer at 44100 samples a second, unless
// the test holds it still.
class PacedHost : public HeadlessHost {
public:
    HandDevice device;
    bool consumerRuns = true;
    std::vector<uint32_t> sleeps;

    AudioDevice* AudioOutput() override { return &device; }
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        HeadlessHost::Sleep(ms);
        if (!consumerRuns) return;
        sleptMs_ += ms;
        const uint64_t due = sleptMs_ * AudioSampleRate / 1000 * AudioBytesPerSample;
        device.Advance(static_cast<uint32_t>(due - advanced_));
        advanced_ = due;
    }

private:
    uint64_t sleptMs_ = 0;
    uint64_t advanced_ = 0;
};

// Samples whose bytes count up from `first`, so that any misplaced byte shows.
std::vector<int16_t> Frame(uint32_t bytes, uint8_t first) {
    std::vector<int16_t> samples(bytes / 2);
    auto* b = reinterpret_cast<uint8_t*>(samples.data());
    for (uint32_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(first + i * 7);
    return samples;
}

const uint8_t* Bytes(const std::vector<int16_t>& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class AudioOutTest : public ::testing::Test {
protected:
    PacedHost host;

    void SetUp() override {
        bSoundStickyFocus = 0;
        ASSERT_TRUE(AudioOut::Init(&host));
        ASSERT_EQ(g_audioReady, 1);
        AudioOut::Start();
    }
    void TearDown() override { AudioOut::Release(); }

    void Write(const std::vector<int16_t>& s, bool wait = true) {
        AudioOut::Write(s.data(), static_cast<int32_t>(s.size() * 2), wait);
    }
};

TEST_F(AudioOutTest, SamplesPlayedCountsWhatTheConsumerTook) {
    EXPECT_EQ(AudioOut::SamplesPlayed(), 0) << "the first call after a start";
    host.device.Advance(3528);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 882);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 0);
    // From play position 16000 round the ring's end to 400.
    host.device.Advance(16000 - 3528);
    AudioOut::SamplesPlayed();
    host.device.Advance(16384 - 16000 + 400);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 196);
    EXPECT_EQ(g_audioRing.consumed.load() % AudioRingBytes, 400u);
    // More than the ring since the last call still gives a count the mixer takes.
    host.device.Advance(3 * AudioRingBytes);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 4095);
    // A start rewinds: 0 again first.
    AudioOut::Start();
    host.device.Advance(400);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 0);
    // A lost device counts nothing and the next call starts afresh.
    host.device.Advance(400);
    host.device.lost = true;
    EXPECT_EQ(AudioOut::SamplesPlayed(), 0);
    host.device.lost = false;
    host.device.Advance(400);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 0);
    host.device.Advance(400);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 100);
}

TEST_F(AudioOutTest, WritesPlayInOrderAcrossTheRingsEnd) {
    // Three frames, then one that starts 4384 bytes before the end and wraps.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 4; ++i) {
        const auto f = Frame(i < 3 ? 4000 : 6000, static_cast<uint8_t>(i * 50));
        Write(f);
        expected.insert(expected.end(), Bytes(f), Bytes(f) + f.size() * 2);
        host.device.Advance(static_cast<uint32_t>(f.size() * 2));
    }
    EXPECT_TRUE(host.sleeps.empty()) << "room for every frame";
    ASSERT_EQ(host.device.played.size(), expected.size());
    EXPECT_TRUE(host.device.played == expected);
    EXPECT_EQ(g_audioWritten % AudioRingBytes, 18000u - AudioRingBytes);
    const auto last = Frame(6000, 150);
    EXPECT_EQ(std::memcmp(g_audioRing.bytes + 12000, Bytes(last), 4384), 0) << "the part before the end";
    EXPECT_EQ(std::memcmp(g_audioRing.bytes, Bytes(last) + 4384, 1616), 0) << "the part from the start";
}

// The first sleep of a wait: half the missing time from 10 ms on, else the
// shortest sleep; nothing when the frame fits.
TEST_F(AudioOutTest, PacingSleepsHalfTheMissingTime) {
    const struct {
        uint32_t freeSamples;
        uint32_t frameSamples;
        int firstSleep;  // -1: none
    } cases[] = {
        {4096 - 882, 882, -1},  // written 3528 bytes ahead of the play position
        {882, 882, -1},
        {100, 882, 8},              // 782 missing, 17 ms
        {4096 - 882 * 3, 882, -1},  // three frames ahead
        {441, 882, 5},              // 441 missing: exactly 10 ms
        {450, 882, 1},              // 432 missing, 9.8 ms: polled with the shortest sleep
        {0, 882, 10},               // 20 ms missing
        {0, 4096, 46},              // the whole ring, 92 ms
    };
    for (const auto& c : cases) {
        AudioOut::Start();
        host.sleeps.clear();
        host.consumerRuns = false;
        const uint32_t unplayed = (4096 - c.freeSamples) * AudioBytesPerSample;
        for (uint32_t left = unplayed; left > 0;) {
            const uint32_t n = left < 16384 ? left : 16384;
            Write(Frame(n, 1), false);
            left -= n;
        }
        ASSERT_EQ(g_audioWritten, unplayed);
        host.consumerRuns = true;
        const uint32_t before = host.TimeMs();
        Write(Frame(c.frameSamples * 4, 3));
        const char* what = "free samples, frame samples";
        if (c.firstSleep < 0) {
            EXPECT_TRUE(host.sleeps.empty()) << what << " " << c.freeSamples << ", " << c.frameSamples;
        } else {
            ASSERT_FALSE(host.sleeps.empty()) << c.freeSamples;
            EXPECT_EQ(static_cast<int>(host.sleeps[0]), c.firstSleep)
                << what << " " << c.freeSamples << ", " << c.frameSamples;
            for (uint32_t s : host.sleeps) EXPECT_GE(s, 1u) << "no spinning";
            // The whole wait is the missing time, give or take the last short sleep.
            const double missingMs = (c.frameSamples - c.freeSamples) * 1000.0 / AudioSampleRate;
            EXPECT_NEAR(host.TimeMs() - before, missingMs, 1.5) << c.freeSamples;
        }
        // The frame went in where the writer was, or at the play position
        // when the consumer ran past it during the last sleep.
        const uint64_t at = std::max<uint64_t>(unplayed, g_audioRing.consumed.load());
        EXPECT_EQ(g_audioWritten, at + c.frameSamples * 4) << c.freeSamples;
    }
}

// Write position on the play position with the ring full: no room at all, so
// a waiting write waits and the unplayed sound stays whole; an empty ring is
// the same positions with nothing unplayed.
TEST_F(AudioOutTest, AFullRingIsNotAnEmptyOne) {
    std::vector<uint8_t> expected;
    for (int i = 0; i < 4; ++i) {
        const auto f = Frame(4096, static_cast<uint8_t>(i * 30));
        Write(f);
        expected.insert(expected.end(), Bytes(f), Bytes(f) + 4096);
    }
    EXPECT_TRUE(host.sleeps.empty());
    EXPECT_EQ(g_audioWritten % AudioRingBytes, g_audioRing.consumed.load() % AudioRingBytes);
    // A write without waiting has nowhere to go and leaves the ring alone.
    Write(Frame(3528, 200), false);
    EXPECT_EQ(g_audioWritten, 16384u);
    // A waiting one waits until the consumer made room, and what it played is
    // the four frames as written.
    const auto fifth = Frame(3528, 90);
    Write(fifth);
    EXPECT_FALSE(host.sleeps.empty());
    EXPECT_GE(host.device.played.size(), 3528u);
    EXPECT_TRUE(std::equal(host.device.played.begin(), host.device.played.end(), expected.begin()));
    host.device.Advance(static_cast<uint32_t>(16384 + 3528 - host.device.played.size()));
    expected.insert(expected.end(), Bytes(fifth), Bytes(fifth) + 3528);
    EXPECT_TRUE(host.device.played == expected);
    // Everything played: the same positions, and now a frame goes in at once.
    host.sleeps.clear();
    Write(Frame(3528, 7));
    EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(AudioOutTest, AWaitEndsWhenTheConsumerStalls) {
    for (int i = 0; i < 4; ++i) Write(Frame(4096, 1));
    host.consumerRuns = false;
    const uint32_t before = host.TimeMs();
    Write(Frame(3528, 2));
    const uint32_t waited = host.TimeMs() - before;
    EXPECT_GE(waited, AudioOut::StallMs);
    EXPECT_LT(waited, AudioOut::StallMs + 20);
    EXPECT_EQ(g_audioWritten, 16384u) << "dropped rather than written over unplayed sound";
    // While it stays stalled, frames no longer wait.
    host.sleeps.clear();
    Write(Frame(3528, 3));
    EXPECT_TRUE(host.sleeps.empty());
    // Once it moves, writes wait for room again.
    host.consumerRuns = true;
    host.device.Advance(4);
    Write(Frame(3528, 4));
    EXPECT_FALSE(host.sleeps.empty());
    EXPECT_EQ(g_audioWritten, 16384u + 3528);
}

TEST_F(AudioOutTest, ALostDeviceIsOpenedAgainOnceAFrame) {
    Write(Frame(3528, 1));
    EXPECT_EQ(host.device.opens, 1);
    host.device.lost = true;
    host.device.openFails = true;
    host.sleeps.clear();
    for (int frame = 0; frame < 3; ++frame) Write(Frame(3528, 2));
    EXPECT_EQ(host.device.opens, 4) << "one try per frame";
    EXPECT_TRUE(host.sleeps.empty()) << "no waiting on a device that is not there";
    EXPECT_EQ(g_audioWritten, 3528u) << "the frames are dropped";
    host.device.openFails = false;
    Write(Frame(3528, 3));
    EXPECT_EQ(host.device.opens, 5);
    EXPECT_FALSE(host.device.paused) << "playing again";
    EXPECT_EQ(g_audioWritten, 2u * 3528);
}

TEST_F(AudioOutTest, StartAndStopPauseTheDevice) {
    EXPECT_FALSE(host.device.paused);
    EXPECT_EQ(g_audioPlaying, 1);
    AudioOut::Stop();
    EXPECT_TRUE(host.device.paused);
    EXPECT_EQ(g_audioPlaying, 0);
    // Stopped, a write does not wait even on a full ring.
    for (int i = 0; i < 5; ++i) Write(Frame(4096, 1));
    EXPECT_TRUE(host.sleeps.empty());
    AudioOut::Start();
    EXPECT_FALSE(host.device.paused);
    EXPECT_EQ(g_audioWritten, 0u);
    EXPECT_EQ(g_audioRing.consumed.load(), 0u);
    // The ring starts silent.
    host.device.Advance(AudioRingBytes);
    EXPECT_EQ(std::count(host.device.played.begin(), host.device.played.end(), 0), 16384);
}

TEST_F(AudioOutTest, AConsumerPastTheWriterPlaysTheNextFrameNext) {
    Write(Frame(3528, 1));
    host.device.Advance(8000);  // 4472 bytes of stale ring played
    const auto next = Frame(3528, 9);
    Write(next);
    host.device.played.clear();
    host.device.Advance(3528);
    EXPECT_TRUE(std::equal(host.device.played.begin(), host.device.played.end(), Bytes(next)));
}

TEST_F(AudioOutTest, SilenceWithoutFocusUnlessTheSoundIsKept) {
    for (int sticky = 0; sticky < 2; ++sticky) {
        AudioOut::Release();
        bSoundStickyFocus = sticky;
        ASSERT_TRUE(AudioOut::Init(&host));
        AudioOut::Start();
        host.device.played.clear();
        Write(Frame(3528, 5));
        AudioOut::SetFocus(false);
        host.device.Advance(3528);
        const auto n = std::count(host.device.played.begin(), host.device.played.end(), 0);
        if (sticky)
            EXPECT_TRUE(std::equal(host.device.played.begin(), host.device.played.end(), Bytes(Frame(3528, 5))));
        else
            EXPECT_EQ(n, 3528) << "silence";
        EXPECT_EQ(g_audioRing.consumed.load(), 3528u) << "the position advances all the same";
        AudioOut::SetFocus(true);
        Write(Frame(3528, 6));
        host.device.played.clear();
        host.device.Advance(3528);
        EXPECT_TRUE(std::equal(host.device.played.begin(), host.device.played.end(), Bytes(Frame(3528, 6))));
    }
}

TEST(AudioOutWithoutDevice, SilentAndUnpaced) {
    // A host with no sound device: nothing to report, no pacing.
    HeadlessHost host;
    ASSERT_TRUE(AudioOut::Init(&host));
    EXPECT_EQ(g_audioReady, 0);
    AudioOut::Start();
    EXPECT_EQ(AudioOut::SamplesPlayed(), 882);
    const auto f = Frame(3528, 1);
    for (int i = 0; i < 10; ++i) AudioOut::Write(f.data(), 3528, true);
    EXPECT_EQ(host.TimeMs(), 0u);
    AudioOut::Release();
    // A device that does not open: reported, and the same from then on.
    PacedHost failing;
    failing.device.openFails = true;
    ASSERT_TRUE(AudioOut::Init(&failing));
    EXPECT_EQ(g_audioReady, 0);
    AudioOut::Start();
    AudioOut::Write(f.data(), 3528, true);
    EXPECT_TRUE(failing.sleeps.empty());
    AudioOut::Release();
    EXPECT_EQ(failing.device.closes, 0);
}

}  // namespace
