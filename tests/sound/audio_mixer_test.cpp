// The per-frame mixer: its steps and switches, the low-pass history, the
// clip and the mono fold, the drive-noise chains and the oscilloscope.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "config/settings.h"
#include "sound/audio_mixer.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/ym2149.h"
#include "tests/sound/sound_measure.h"

namespace {

class MixerTest : public ::testing::Test {
protected:
    // Puts the shared settings and sound state at a known start: the sources off, stereo on, no
    // drive noise, no filter history, an empty closed YM list. A test then turns on just what it
    // needs.
    void SetUp() override {
        saved = {YMSound, DiskSound, FastDisk, bDacSound, bLowPass, bSoundStereo};
        YMSound = DiskSound = FastDisk = bDacSound = bLowPass = 0;
        bSoundStereo = 1;
        g_driveNoiseChunk = nullptr;
        AudioMixer::ResetLowPass();
        TimedEvents::RestartYmList();
        TimedEvents::EndYmList();
        g_dmaSound = {};
    }
    void TearDown() override {
        // Restores by position, so the order here must match the list in SetUp.
        YMSound = saved[0], DiskSound = saved[1], FastDisk = saved[2], bDacSound = saved[3], bLowPass = saved[4],
        bSoundStereo = saved[5];
        g_driveNoiseChunk = nullptr;
        AudioMixer::ResetLowPass();
        TimedEvents::RestartYmList();
    }
    std::vector<int32_t> saved;
};

TEST_F(MixerTest, EverythingOffGivesSilence) {
    std::fill(std::begin(g_mixOutput), std::end(g_mixOutput), int16_t{0x1234});
    AudioMixer::MixFrame(882);
    EXPECT_EQ(g_mixSamples, 882);
    EXPECT_TRUE(std::all_of(g_mixOutput, g_mixOutput + 2 * 882, [](int16_t v) { return v == 0; }));
    EXPECT_EQ(g_mixOutput[2 * 882], 0x1234);  // nothing beyond the frame
}

TEST_F(MixerTest, ClipAndMonoFold) {
    // Clipping comes first and each channel is clipped on its own. The fold then halves the sum
    // and rounds down: -3 and 0 give -2, not -1, and 32767 with -32768 gives -1, not 0.
    const struct {
        int32_t left, right;
        bool stereo;
        int16_t outLeft, outRight;
    } cases[] = {
        {40000, 40000, true, 32767, 32767},  {-40000, 12, true, -32768, 12}, {32767, -32768, false, -1, -1},
        {40000, 40000, false, 32767, 32767}, {100, 301, false, 200, 200},    {-3, 0, false, -2, -2},
    };
    for (const auto& c : cases) {
        int32_t in[2] = {c.left, c.right};
        int16_t out[2];
        AudioMixer::ClipToInt16(in, out, 1);
        if (!c.stereo) AudioMixer::DownmixInPlace(out, 1);
        EXPECT_EQ(out[0], c.outLeft) << c.left << "," << c.right;
        EXPECT_EQ(out[1], c.outRight) << c.left << "," << c.right;
    }
    const int16_t stereo[4] = {32767, -32768, 5, 8};
    int16_t mono[2];
    // Here the result is one sample per frame, where the in-place fold writes the mean to both
    // channels: 5 + 8 = 13 gives 6.
    AudioMixer::DownmixToMono(stereo, mono, 2);
    EXPECT_EQ(mono[0], -1);
    EXPECT_EQ(mono[1], 6);
}

// An impulse of 4 becomes 1, 2, 1, also across calls and one-frame calls.
TEST_F(MixerTest, LowPassKeepsItsHistoryAcrossCalls) {
    // The output at a frame draws on that frame and the two before it, so two frames must survive
    // between calls. With calls of 3 and 5 and the impulse at 2, the 1 comes from the first call
    // and the 2 and 1 from the second.
    const struct {
        std::vector<int> sizes;
        int impulseAt;
    } cases[] = {
        {{8}, 2},
        {{3, 5}, 2},
        {{1, 1, 1, 1}, 0},
        {{2, 1, 4}, 1},
    };
    for (const auto& c : cases) {
        AudioMixer::ResetLowPass();
        std::vector<int32_t> outLeft, outRight;
        int at = 0;
        for (int size : c.sizes) {
            std::vector<int32_t> frames(static_cast<size_t>(size) * 2, 0);
            // Opposite signs on the two channels show up a history shared between them. Index at +
            // i counts frames over all calls of the case.
            for (int i = 0; i < size; ++i)
                if (at + i == c.impulseAt) frames[2 * i] = 4, frames[2 * i + 1] = -4;
            AudioMixer::LowPass(frames.data(), size);
            for (int i = 0; i < size; ++i) outLeft.push_back(frames[2 * i]), outRight.push_back(frames[2 * i + 1]);
            at += size;
        }
        std::vector<int32_t> left(outLeft.size(), 0), right(outRight.size(), 0);
        for (int k = 0; k < 3; ++k)
            if (c.impulseAt + k < static_cast<int>(left.size()))
                left[c.impulseAt + k] = k == 1 ? 2 : 1, right[c.impulseAt + k] = k == 1 ? -2 : -1;
        EXPECT_EQ(outLeft, left) << "first call of " << c.sizes[0];
        EXPECT_EQ(outRight, right) << "first call of " << c.sizes[0];
    }
}

TEST_F(MixerTest, YmAndDmaSoundReachTheOutput) {
    YMSound = 1;
    bDacSound = 1;
    Ym2149& ym = g_ym;
    ym.Reset();
    // Registers 0 and 1 give channel A a period of 0x11C, or 284. In register 7 a clear bit turns
    // a source on, so 0x3E leaves only tone A, and register 8 sets its level to the top value 15.
    SoundTest::Prepare(ym, {{0, 0, 0x1C}, {0, 1, 0x01}, {0, 7, 0x3E}, {0, 8, 15}});
    // The DMA sound's frame: a constant 1000 on the left, -500 on the right.
    g_dmaSound.sampleCount = 10;
    for (auto& s : g_dmaSound.samples) s[0] = 1000, s[1] = -500;
    TimedEvents::RestartYmList();
    TimedEvents::EndYmList();
    AudioMixer::MixFrame(882);
    std::vector<int16_t> out(g_mixOutput, g_mixOutput + 2 * 882);
    // The YM tone is the same on both channels and cancels in the difference, leaving 1000 -
    // (-500) = 1500. A sample clipped on one channel would break this, so the check also shows
    // that the sum stays within 16 bits.
    for (int i = 0; i < 882; ++i) EXPECT_EQ(out[2 * i] - out[2 * i + 1], 1500) << i;
    EXPECT_NEAR(SoundTest::ZeroCrossingFrequency(out, 2, 0), 441.3, 15);

    // Folded to mono both channels carry the mean.
    bSoundStereo = 0;
    AudioMixer::MixFrame(882);
    EXPECT_EQ(g_mixOutput[0], g_mixOutput[1]);
}

// A frame whose count cannot be mixed hands its YM writes on all the same.
TEST_F(MixerTest, SkippedFrameAppliesTheYmWrites) {
    YMSound = 1;
    g_ym.Reset();
    SoundTest::Prepare(g_ym, {{0, 8, 15}});
    TimedEvents::RestartYmList();
    // Queued for the frame that is not mixed. If SkipFrame dropped it, register 8 would stay at 15
    // and later frames would play too loud.
    TimedEvents::AppendYm(100, 8, 3);
    TimedEvents::EndYmList();
    AudioMixer::SkipFrame();
    EXPECT_EQ(g_ym.regs[8], 3u);
}

TEST_F(MixerTest, DriveNoiseChunksAndLinks) {
    const struct {
        DriveNoiseChunk* chunk;
        int32_t count;
        DriveNoiseChunk* next;
    } chunks[] = {
        {&g_driveNoiseLoop, 43252, &g_driveNoiseLoop}, {&g_driveNoiseSpinUp, 17420, &g_driveNoiseLoop},
        {&g_driveNoiseStep, 2211, &g_driveNoiseLoop},  {&g_driveNoiseSeek, 13539, &g_driveNoiseLoop},
        {&g_driveNoiseStop, 13182, nullptr},
    };
    DriveNoise::Build();
    for (const auto& c : chunks) {
        EXPECT_EQ(c.chunk->count, c.count);
        EXPECT_EQ(c.chunk->next, c.next);
        EXPECT_EQ(c.chunk->reserved, 0);
        // Each is a sound: not silent, and within 16 bits with room.
        const auto [lo, hi] = std::minmax_element(c.chunk->samples, c.chunk->samples + c.count);
        EXPECT_LT(*lo, -500) << c.count;
        EXPECT_GT(*hi, 500) << c.count;
    }
    // The running loop repeats without a seam.
    const int16_t* loop = g_driveNoiseLoop.samples;
    // The loop links to itself, so sample 43251 is followed directly by sample 0.
    EXPECT_LT(std::abs(loop[0] - loop[43251]), 200);
}

TEST_F(MixerTest, DriveNoiseChainsPlayOnAndResume) {
    DiskSound = 1;
    std::vector<int32_t> mono(4096, 0);
    DriveNoise::Start(&g_driveNoiseLoop);
    DriveNoise::Mix(mono.data(), 1000);
    EXPECT_EQ(g_driveNoiseLoop.position, 1000);
    EXPECT_EQ(mono[999], g_driveNoiseLoop.samples[999]);

    // A step interrupts the loop; the loop then goes on where it was.
    DriveNoise::Start(&g_driveNoiseStep);
    std::fill(mono.begin(), mono.end(), 0);
    // The step uses up its 2211 samples and the last 10 come from the loop, samples 1000 to 1009,
    // which leaves it at 1010.
    DriveNoise::Mix(mono.data(), 2211 + 10);
    EXPECT_EQ(mono[2210], g_driveNoiseStep.samples[2210]);
    EXPECT_EQ(mono[2211], g_driveNoiseLoop.samples[1000]);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseLoop);
    EXPECT_EQ(g_driveNoiseLoop.position, 1010);

    // Fast disk: nothing mixed and the chain stands still.
    FastDisk = 1;
    AudioMixer::MixFrame(882);
    EXPECT_EQ(g_driveNoiseLoop.position, 1010);
    EXPECT_TRUE(std::all_of(g_mixOutput, g_mixOutput + 2 * 882, [](int16_t v) { return v == 0; }));
    FastDisk = 0;
    AudioMixer::MixFrame(882);
    EXPECT_EQ(g_driveNoiseLoop.position, 1010 + 882);
    EXPECT_EQ(g_mixOutput[0], g_driveNoiseLoop.samples[1010]);

    // The stop chunk ends the chain, from where it stood.
    g_driveNoiseChunk = &g_driveNoiseStop;
    g_driveNoiseStop.position = 13000;
    std::fill(mono.begin(), mono.end(), 0);
    DriveNoise::Mix(mono.data(), 300);
    EXPECT_EQ(g_driveNoiseChunk, nullptr);
    EXPECT_EQ(mono[181], g_driveNoiseStop.samples[13181]);
    EXPECT_EQ(mono[182], 0);
    DriveNoise::Start(&g_driveNoiseStop);
    DriveNoise::Mix(mono.data(), 4096);
    DriveNoise::Mix(mono.data(), 4096);
    DriveNoise::Mix(mono.data(), 4096);
    EXPECT_NE(g_driveNoiseChunk, nullptr);
    // Three calls took 12288 samples, so 894 remain. The chain has to end in the call that uses
    // the last one, not in the one after.
    DriveNoise::Mix(mono.data(), 13182 - 3 * 4096);
    EXPECT_EQ(g_driveNoiseChunk, nullptr);
}

// The scope on a 16-bit surface of 800 x 600 pixels, pitch 1600 bytes
// (every second row is a line).
TEST_F(MixerTest, OscilloscopeTraces) {
    constexpr int32_t Pitch = 1600;
    std::vector<uint8_t> surface(static_cast<size_t>(Pitch) * 600, 0);
    auto pixel = [&](int line, int x) {
        return *reinterpret_cast<const uint16_t*>(&surface[static_cast<size_t>(line) * 2 * Pitch + 2 * x]);
    };
    for (int i = 0; i < 882; ++i) g_mixOutput[2 * i] = 32767, g_mixOutput[2 * i + 1] = -32768;

    // Seven frames are too few for a trace, so nothing at all is drawn, not even the axis.
    AudioMixer::DrawScope(surface.data(), Pitch, 7);
    EXPECT_TRUE(std::all_of(surface.begin(), surface.end(), [](uint8_t b) { return b == 0; }));

    const struct {
        int stereo;
        int line;
        uint16_t colour;
    } cases[] = {
        {1, 75, 0xFF00},  {1, 75 - 63, 0xFFFF}, {1, 225, 0xFF00},       {1, 225 + 64, 0xFFFF},
        {1, 225 + 65, 0}, {0, 150, 0xFF00},     {0, 150 - 127, 0xFFFF}, {0, 150 - 128, 0},
    };
    for (const auto& c : cases) {
        std::fill(surface.begin(), surface.end(), 0);
        bSoundStereo = c.stereo;
        AudioMixer::DrawScope(surface.data(), Pitch, 882);
        for (int x : {0, 1, 400, 799}) EXPECT_EQ(pixel(c.line, x), c.colour) << "line " << c.line << " x " << x;
    }
}

}  // namespace
