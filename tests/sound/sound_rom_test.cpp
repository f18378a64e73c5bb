// Our test program plays a YM2149 tone and a DMA sound loop on an STE
// through the start-up and the main loop; the mixed frames hold both.
#include <vector>

#include "sound/audio_mixer.h"
#include "tests/machine/frame_fixture.h"
#include "tests/sound/sound_measure.h"

namespace {

class SoundRomTest : public FrameTest::FrameFixture {};

TEST_F(SoundRomTest, ToneAndSampleLoopReachTheMix) {
    SKIP_WITHOUT_INSTRUCTIONS("sound");
    ScratchDir::Write("run.ini",
                      "[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=1\nYMSound=1\nbDacSound=1\n"
                      "bLowPass=0\nbSoundStereo=1\nDiskSound=0\n[ROMS]\nCount=1\nROM0=" +
                          FrameTest::RomPath("sound") + "\nActive0=1\n");
    ASSERT_FALSE(Start("-autorun run.ini").has_value());
    ASSERT_EQ(g_runState, RunState::Running);
    ASSERT_TRUE(Turns(8));
    ASSERT_EQ(Long(Mailbox), 0x600Du);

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

}  // namespace
