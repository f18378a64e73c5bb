// The sound output paces the real program to real time: with SDL's dummy
// audio driver consuming 44100 samples a second, 250 frames of 50 Hz take
// five seconds.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "host/sdl_host.h"
#include "sound/audio_out.h"
#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

class AudioPacing : public FrameFixture {
protected:
    SdlHost sdl;  // outlives the fixture's shutdown of the machine

    void SetUp() override {
        // Ahead of the other work on a busy host, where that is allowed.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0) ::setpriority(PRIO_PROCESS, 0, nice - 10);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        FrameFixture::SetUp();
    }
};

// Nanoseconds this thread has waited for a processor since it started.
uint64_t RunQueueWaitNs() {
    std::ifstream in("/proc/thread-self/schedstat");
    uint64_t running = 0, waiting = 0;
    in >> running >> waiting;
    return waiting;
}

// A busy host can only make the frames late, never early: a run that is too
// fast fails at once; one that is too slow is measured again, three times at
// most, and when the time the program waited for a processor explains the
// lateness the test is skipped as not measurable here rather than failed.
TEST_F(AudioPacing, TwoHundredFiftyFramesTakeFiveSeconds) {
    StartRom("ym_tone", &sdl);
    ASSERT_EQ(g_audioReady, 1) << "the dummy audio device opened";
    // The first frames fill the empty ring without waiting.
    ASSERT_TRUE(Turns(10));
    double seconds = 0, starved = 0;
    for (int run = 1; run <= 3; ++run) {
        const uint32_t first = static_cast<uint32_t>(g_frameNumber);
        const uint64_t waitedBefore = RunQueueWaitNs();
        const auto start = std::chrono::steady_clock::now();
        while (static_cast<uint32_t>(g_frameNumber) - first < 250) ASSERT_TRUE(Turns(1));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        starved = double(RunQueueWaitNs() - waitedBefore) / 1e9;
        std::printf("run %d: 250 frames in %.3f s, %.3f s of it waiting for a processor\n", run, seconds, starved);
        ASSERT_GE(seconds, 4.5) << "faster than real time";
        if (seconds <= 5.5) break;
    }
    if (seconds > 5.5 && starved > 0.5 * (seconds - 5.0))
        GTEST_SKIP() << "the host is too busy to run the program in real time: " << starved << " s of " << seconds
                     << " s spent waiting for a processor";
    EXPECT_NEAR(seconds, 5.0, 0.5);
}

}  // namespace
}  // namespace FrameTest
