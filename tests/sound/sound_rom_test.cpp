// Our test program plays a YM2149 tone and a DMA sound loop on an STE
// through the start-up and the main loop; the mixed frames hold both.
#include <algorithm>
#include <vector>

#include "machine/machine_reset.h"
#include "machine/timed_events.h"

#include "sound/audio_mixer.h"
#include "sound/ym2149.h"
#include "video/display.h"
#include "tests/machine/frame_fixture.h"
#include "tests/sound/sound_measure.h"

namespace {

class SoundRomTest : public FrameTest::FrameFixture {
protected:
    void StartSoundRom(const std::string& extra = "") {
        ScratchDir::Write("run.ini",
                          "[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=1\nYMSound=1\nbDacSound=1\n"
                          "bLowPass=0\nbSoundStereo=1\nDiskSound=0\n" +
                              extra + "[ROMS]\nCount=1\nROM0=" + FrameTest::RomPath("sound") + "\nActive0=1\n");
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_EQ(g_runState, RunState::Running);
        ASSERT_TRUE(Turns(8));
        ASSERT_EQ(Long(Mailbox), 0x600Du);
    }
};

TEST_F(SoundRomTest, ToneAndSampleLoopReachTheMix) {
    SKIP_WITHOUT_INSTRUCTIONS("sound");
    StartSoundRom();

    std::vector<int32_t> ym, dma;
    const int frames = 60;
    for (int f = 0; f < frames; ++f) {
        ASSERT_TRUE(Turns(1));
        for (int i = 0; i < g_mixSamples; ++i) {
            ym.push_back(g_mixOutput[2 * i]);
            dma.push_back(g_mixOutput[2 * i + 1] - g_mixOutput[2 * i]);
        }
    }
    const int n = g_mixSamples;
    ASSERT_TRUE(n == 882 || n == 735) << n;
    EXPECT_NEAR(SoundTest::ZeroCrossingFrequency(ym), 441.27, 1.0);
    // 1001 DMA samples a frame, 100 of them a period.
    EXPECT_NEAR(SoundTest::ZeroCrossingFrequency(dma), 1001 * (44100.0 / n) / 100, 1.0);
    EXPECT_EQ(*std::max_element(dma.begin(), dma.end()), 100 * 256);
    // Timer A counts the loop's ends, 10 a frame: it has come down from 200.
    EXPECT_EQ(g_mfpTimers[0].control, 8);
    EXPECT_NE(g_mfpTimers[0].counter, 200);
}

// Run at full speed on a device that plays nothing, every frame's sample
// count is 0 and nothing is mixed; the YM2149 still takes the program's
// writes, so the note is there (and can be switched off) once frames mix.
TEST_F(SoundRomTest, UnmixedFramesStillReachTheGenerator) {
    SKIP_WITHOUT_INSTRUCTIONS("sound");
    g_mixSamples = 0;
    StartSoundRom("FullSpeed=1\n");
    EXPECT_EQ(g_mixSamples, 0);
    EXPECT_EQ(g_ym.regs[0], 0x1Cu);
    EXPECT_EQ(g_ym.regs[1], 0x01u);
    EXPECT_EQ(g_ym.regs[7], 0x3Eu);
    EXPECT_EQ(g_ym.regs[8], 15u);
    EXPECT_NE(g_ym.toneStep[0], 0u);
}

// With the sound debug setting the frame shows the two channels' traces:
// the left (the tone) around line 75, the right (tone and loop) around 225.
TEST_F(SoundRomTest, OscilloscopeDrawsBothChannels) {
    SKIP_WITHOUT_INSTRUCTIONS("sound");
    StartSoundRom("bSoundDebug=1\n");
    ASSERT_TRUE(Turns(2));
    int32_t pitch = 0;
    const uint8_t* surface = Display3D::LockForReading(&pitch);
    ASSERT_NE(surface, nullptr);
    auto pixel = [&](int line, int x) {
        return *reinterpret_cast<const uint16_t*>(surface + static_cast<size_t>(line) * 2 * pitch + 2 * x);
    };
    auto count = [&](int first, int last, uint16_t colour) {
        int n = 0;
        for (int line = first; line <= last; ++line)
            for (int x = 0; x < 800; ++x) n += pixel(line, x) == colour;
        return n;
    };
    const int leftBase = count(75, 75, 0xFF00), rightBase = count(225, 225, 0xFF00);
    // The tone swings 10 lines each way, tone and loop about 60.
    const int leftTrace = count(60, 90, 0xFFFF), rightTrace = count(150, 299, 0xFFFF);
    const int rightFar = count(160, 170, 0xFFFF) + count(280, 290, 0xFFFF);
    Display3D::Unlock();
    EXPECT_GT(leftBase, 400);
    EXPECT_GT(rightBase, 200);
    EXPECT_GT(leftTrace, 800);
    EXPECT_GT(rightTrace, 800);
    EXPECT_GT(rightFar, 0);
    EXPECT_EQ(count(20, 40, 0xFFFF), 0);
}

// A program that sets its tone in its first instructions after the reset and
// never again: the reset's frame mixes silence, and the tone sounds from the
// next frame on. After a warm reset the same; a sound-chip write logged in
// the frame before the reset came is gone with the reset.
TEST_F(SoundRomTest, AToneSetOnlyAtTheResetSoundsFromTheNextFrame) {
    SKIP_WITHOUT_INSTRUCTIONS("ym_tone_once");
    ScratchDir::Write("run.ini",
                      "[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=0\nYMSound=1\nbDacSound=1\n"
                      "bLowPass=0\nbSoundStereo=1\nDiskSound=0\n[ROMS]\nCount=1\nROM0=" +
                          FrameTest::RomPath("ym_tone_once") + "\nActive0=1\n");
    ASSERT_FALSE(Start("-autorun run.ini").has_value());
    ASSERT_EQ(g_runState, RunState::Running);
    const double toneHz = 8021248.0 / 4 / (16 * 228);
    auto silentFrame = [] {
        return std::all_of(g_mixOutput, g_mixOutput + 2 * g_mixSamples, [](int16_t v) { return v == 0; });
    };
    auto tone = [&](int frames) {
        std::vector<int32_t> left;
        for (int f = 0; f < frames; ++f) {
            EXPECT_TRUE(Turns(1));
            for (int i = 0; i < g_mixSamples; ++i) left.push_back(g_mixOutput[2 * i]);
        }
        return SoundTest::ZeroCrossingFrequency(left);
    };
    for (const char* when : {"after the start", "after a warm reset"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(Turns(1));
        ASSERT_GT(g_mixSamples, 0);
        EXPECT_TRUE(silentFrame()) << "the reset's frame";
        EXPECT_EQ(g_ym.regs[0], 228u);
        EXPECT_EQ(g_ym.regs[8], 15u);
        EXPECT_NEAR(tone(25), toneHz, toneHz * 0.01);
        // Written in this frame by the program running before the reset.
        TimedEvents::AppendYm(1000, 13, 0x0A);
        ResetMachine(false);
        ASSERT_EQ(g_ym.envelopeShape, 0u);
    }
    ASSERT_TRUE(Turns(1));
    EXPECT_EQ(g_ym.envelopeShape, 0u) << "the write from before the reset";
}

}  // namespace
