// The section profilers and the calibration on a fake counter and clock.
#include <gtest/gtest.h>

#include "ui/section_profiler.h"

namespace {

uint32_t g_fakeTicks = 0;
uint32_t g_fakeMs = 0;
uint32_t g_ticksPerMsRead = 0;  // the counter advances with every clock read

uint32_t FakeTicks() { return g_fakeTicks; }
uint32_t FakeMs() {
    g_fakeTicks += g_ticksPerMsRead;
    return g_fakeMs++;
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_profilerClock;
        savedRate_ = g_tscTicksPerMs;
        g_profilerClock = {FakeTicks, FakeMs};
        g_fakeTicks = 0;
        g_fakeMs = 0;
        g_ticksPerMsRead = 0;
    }
    void TearDown() override {
        g_profilerClock = saved_;
        g_tscTicksPerMs = savedRate_;
    }
    // One section of `ticks` counter ticks starting at `at`.
    static void Sample(SectionProfiler& p, uint32_t at, uint32_t ticks) {
        g_fakeTicks = at;
        p.Start();
        g_fakeTicks = at + ticks;
        p.Stop();
    }

    ProfilerClock saved_;
    uint32_t savedRate_;
};

TEST_F(ProfilerTest, CalibrationWaitsOneSecondOfTheClock) {
    g_ticksPerMsRead = 2400000;  // a 2.4 GHz counter
    CalibrateTscClock();
    EXPECT_GE(g_fakeMs, 1000u);
    EXPECT_NEAR(g_tscTicksPerMs, 2400000u, 2400000u / 500);

    // A clock that wraps during the second still waits all of it.
    g_fakeMs = 0xFFFFFF00u;
    g_ticksPerMsRead = 1000;
    CalibrateTscClock();
    EXPECT_GE(g_fakeMs, (0xFFFFFF00u + 1000u) & 0xFFFFFFFFu);
    EXPECT_LT(g_fakeMs, 0x1000u);
    EXPECT_NEAR(g_tscTicksPerMs, 1000u, 3u);
}

TEST_F(ProfilerTest, AverageOfEachGroupOf50Samples) {
    g_tscTicksPerMs = 2400000;
    SectionProfiler p;
    EXPECT_EQ(p.AverageMs(), 0.0);
    uint32_t t = 1000;
    for (int i = 0; i < 49; ++i, t += 10000000) Sample(p, t, 4800000);
    EXPECT_EQ(p.AverageMs(), 0.0) << "no average before the first group is complete";
    EXPECT_EQ(p.sampleCount, 49);
    Sample(p, t, 4800000);
    EXPECT_FLOAT_EQ(p.averageMs, 2.0f);
    EXPECT_EQ(p.sampleCount, 0);
    EXPECT_EQ(p.tickSum, 0.0f);
    EXPECT_EQ(p.lastPeriod, 10000000u);

    // The next group replaces the average only once it is complete.
    for (int i = 0; i < 49; ++i) Sample(p, t, 2400000);
    EXPECT_FLOAT_EQ(p.averageMs, 2.0f);
    Sample(p, t, 2400000);
    EXPECT_FLOAT_EQ(p.averageMs, 1.0f);
}

TEST_F(ProfilerTest, CounterWrapBetweenStartAndStop) {
    g_tscTicksPerMs = 1000;
    SectionProfiler p;
    for (int i = 0; i < ProfilerGroupSamples; ++i) Sample(p, 0xFFFFF000u, 0x2000);  // stops past 2^32
    EXPECT_FLOAT_EQ(p.averageMs, 8.192f);
}

}  // namespace
