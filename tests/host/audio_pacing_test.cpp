// The sound output paces the real program to real time: with SDL's dummy
// audio driver consuming 44100 samples a second, 250 frames of 50 Hz take
// five seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "host/sdl_host.h"
#include "sound/audio_out.h"
#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

class AudioPacing : public FrameFixture {
protected:
    SdlHost sdl;  // outlives the fixture's shutdown of the machine

    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        FrameFixture::SetUp();
    }
};

TEST_F(AudioPacing, TwoHundredFiftyFramesTakeFiveSeconds) {
    StartRom("ym_tone", &sdl);
    ASSERT_EQ(g_audioReady, 1) << "the dummy audio device opened";
    // The first frames fill the empty ring without waiting.
    ASSERT_TRUE(Turns(10));
    const uint32_t first = static_cast<uint32_t>(g_frameNumber);
    const auto start = std::chrono::steady_clock::now();
    while (static_cast<uint32_t>(g_frameNumber) - first < 250) ASSERT_TRUE(Turns(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(seconds, 5.0, 0.5);
    std::printf("250 frames in %.3f s\n", seconds);
}

}  // namespace
}  // namespace FrameTest
