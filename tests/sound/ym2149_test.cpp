// The YM2149 generator measured from its rendered samples: tone frequency,
// envelope shapes against a model of the chip's shape bits, noise, the held
// volume writes, where records land, the DC filter and the frame edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "machine/scheduler.h"
#include "snapshot/snapshot_stream.h"
#include "sound/ym2149.h"
#include "tests/snapshot/scratch_file.h"
#include "tests/sound/sound_measure.h"

namespace {

using namespace SoundTest;

constexpr int32_t Clock = 8021248;

class YmGenerator : public ::testing::Test {
protected:
    Ym2149 ym{Clock, 4, 44100};
    void TearDown() override { TimedEvents::RestartYmList(); }
};

std::vector<int32_t> Concat(Ym2149& ym, int frames, int32_t n = 882) {
    std::vector<int32_t> all;
    for (int f = 0; f < frames; ++f) {
        const auto s = RenderFrame(ym, {}, n);
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

TEST_F(YmGenerator, ToneAOfPeriod284Is441Hz) {
    Prepare(ym, {{0, 0, 0x1C}, {0, 1, 0x01}, {0, 7, 0x3E}, {0, 8, 15}});
    const auto s = Concat(ym, 50);  // one second
    EXPECT_NEAR(ZeroCrossingFrequency(s), 441.27, 1.0);
}

// The first render after construction or a reset writes nothing, feeds the
// DC filter nothing, and takes its records all the same: a tone set in that
// frame and never again sounds from the next frame on, and an envelope
// restarted there is reported.
TEST_F(YmGenerator, FirstRenderAfterResetIsSilentButTakesItsRecords) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "after a reset" : "after construction");
        uint8_t regs[14], restarted = 0;
        ym.CopyRegisters(regs, &restarted);
        const auto first =
            RenderFrame(ym, {{100, 0, 0x1C}, {104, 1, 0x01}, {200, 7, 0x3E}, {300, 8, 15}, {9000, 13, 0x0A}});
        EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int32_t v) { return v == 0x5A5A5A5A; }));
        EXPECT_EQ(g_ymDcFilter.index, 0);
        EXPECT_EQ(g_ymDcFilter.sum, 0);
        EXPECT_EQ(ym.regs[0], 0x1Cu);
        EXPECT_EQ(ym.regs[7], 0x3Eu);
        EXPECT_EQ(ym.regs[8], 15u);
        EXPECT_EQ(ym.envelopeShape, 10u);
        ym.CopyRegisters(regs, &restarted);
        EXPECT_EQ(restarted, 1);
        const auto tone = Concat(ym, 50);
        EXPECT_NEAR(ZeroCrossingFrequency(tone), 441.27, 441.27 * 0.01);
        ym.Reset();
    }
}

// A volume write still held when the reset came is older than the writes of
// the reset's frame and gives way to them.
TEST_F(YmGenerator, AVolumeHeldOverAResetGivesWayToTheNextFramesWrite) {
    Prepare(ym, {});
    RenderFrame(ym, {{160220, 8, 15}}, 881);  // under 40 cycles before the last sample ends
    ASSERT_TRUE(ym.holdActive);
    ym.Reset();
    RenderFrame(ym, {{500, 8, 3}});
    RenderFrame(ym, {});
    EXPECT_EQ(ym.regs[8], 3u);
    EXPECT_FALSE(ym.holdActive);
}

TEST_F(YmGenerator, StepsFromPeriodsAndSampleCounts) {
    Prepare(ym, {{0, 6, 3}, {0, 11, 1}, {0, 12, 0}});
    EXPECT_EQ(ym.noiseStep, 62084u);
    EXPECT_EQ(ym.envelopeStep, 381446174u);
    RenderFrame(ym, {{0, 11, 0}});
    EXPECT_EQ(ym.envelopeStep, 0u);
    const struct {
        int32_t n;
        uint32_t step;
    } counts[] = {{882, 744167}, {735, 893000}, {881, 745012}};
    for (const auto& c : counts) {
        RenderFrame(ym, {}, c.n);
        EXPECT_EQ(ym.step, c.step) << c.n;
    }
}

// Periods 1-5 are too fast to hear and hold the channel high; a period never
// written leaves it low.
TEST_F(YmGenerator, ShortTonePeriodsHoldTheChannelHigh) {
    auto run = [](std::vector<Write> writes) {
        Ym2149 y{Clock, 4, 44100};
        RenderFrame(y, {});
        auto s = RenderFrame(y, writes);
        const auto more = Concat(y, 3);
        s.insert(s.end(), more.begin(), more.end());
        return s;
    };
    for (int period = 1; period <= 6; ++period) {
        const auto s = run({{0, 0, period}, {0, 7, 0x3E}, {0, 8, 15}});
        const bool constantHigh = ZeroCrossingFrequency(s) == 0 && s[2] > 0;  // after the 40-cycle hold
        EXPECT_EQ(constantHigh, period <= 5) << "period " << period;
    }
    const auto s = run({{0, 7, 0x3E}, {0, 8, 15}});
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int32_t v) { return v == 0; }));
}

// The chip's shape bits: continue (3), attack (2), alternate (1), hold (0).
int ModelEnvelope(int shape, int64_t level) {
    const bool cont = shape & 8, attack = shape & 4, alt = shape & 2, hold = shape & 1;
    const int k = static_cast<int>(level % 16);
    const int64_t ramp = level / 16;
    if (ramp == 0) return attack ? k : 15 - k;
    if (!cont) return 0;
    if (hold) return (attack != alt) ? 15 : 0;
    const bool rising = alt ? (attack != (ramp % 2 == 1)) : attack;
    return rising ? k : 15 - k;
}

TEST_F(YmGenerator, EnvelopeShapesFollowTheShapeBits) {
    const int periods[] = {1, 7, 40, 0};
    for (int period : periods)
        for (int shape = 0; shape < 16; ++shape) {
            Ym2149 y{Clock, 4, 44100};
            Prepare(y, {{0, 11, period}, {0, 12, 0}, {0, 13, shape}});
            // One sample per render: the level each sample used.
            std::vector<int> levels;
            for (int k = 0; k < 2500; ++k) {
                RenderFrame(y, {}, 1);
                levels.push_back(static_cast<int>(y.envelopeLevel));
            }
            // One level lasts 16 x period chip cycles; the prepared frame
            // already ran 882 samples from the shape write.
            int bad = 0;
            for (int k = 1; k + 1 < static_cast<int>(levels.size()); ++k) {
                auto model = [&](int at) {
                    const double t = (882.0 + at) / 44100.0;
                    const int64_t level = period == 0 ? 0 : static_cast<int64_t>(t * (Clock / 4) / (16.0 * period));
                    return ModelEnvelope(shape, level);
                };
                if (levels[k] != model(k) && levels[k] != model(k - 1) && levels[k] != model(k + 1)) ++bad;
            }
            EXPECT_EQ(bad, 0) << "shape " << shape << " period " << period;
        }
}

// Noise on channel A alone: centred, and never changing faster than its
// period allows (one shift per 16 x period chip cycles).
TEST_F(YmGenerator, NoiseIsCentredAndNoFasterThanItsPeriod) {
    for (int period : {0, 2, 3, 8, 31}) {
        Ym2149 y{Clock, 4, 44100};
        Prepare(y, {{0, 6, period}, {0, 7, 0x37}, {0, 8, 15}});
        const auto s = Concat(y, 50);
        int changes = 0, run = 0, shortest = 1 << 30;
        for (size_t i = 1; i < s.size(); ++i) {
            ++run;
            if (std::abs(s[i] - s[i - 1]) > 10000) {
                if (changes > 0) shortest = std::min(shortest, run);
                ++changes;
                run = 0;
            }
        }
        if (period < 3) {
            EXPECT_EQ(changes, 0) << "period " << period;
            continue;
        }
        const int allowed = static_cast<int>(44100.0 * 16 * period / (Clock / 4));
        EXPECT_GE(shortest, std::max(allowed, 1)) << "period " << period;
        const double mean = std::accumulate(s.begin() + 1000, s.end(), 0.0) / (s.size() - 1000);
        EXPECT_LT(std::abs(mean), 600) << "period " << period;
        // About half the shifts change the output.
        const double shifts = 50 * 881 / 44100.0 * (Clock / 4) / (16.0 * period);
        EXPECT_GT(changes, shifts * 0.3) << "period " << period;
        EXPECT_LT(changes, shifts * 0.7) << "period " << period;
    }
}

// With n = 881 a sample lasts 745012 / 4096 = 181.9 cycles: a record at
// cycle c changes sample floor(c / 181.9) onward.
TEST_F(YmGenerator, RecordsLandAtTheirSample) {
    const struct {
        int32_t cycle;
        int sample;
    } cases[] = {{0, 0}, {181, 0}, {182, 1}, {1000, 5}, {160243, 880}, {160250, 881}};
    for (const auto& c : cases) {
        Ym2149 y{Clock, 4, 44100};
        Prepare(y, {{0, 7, 0x3F}});
        auto s = RenderFrame(y, {{c.cycle, 8, 15}, {c.cycle, 9, 15}, {c.cycle, 10, 15}}, 881);
        const auto next = RenderFrame(y, {}, 881);
        s.insert(s.end(), next.begin(), next.end());
        const auto first = std::find_if(s.begin(), s.end(), [](int32_t v) { return v != 0; }) - s.begin();
        EXPECT_EQ(first, c.sample) << "cycle " << c.cycle;
    }
}

// Volume writes wait for all three, or for 40 cycles after the first.
TEST_F(YmGenerator, HeldVolumeWrites) {
    const struct {
        const char* name;
        std::vector<Write> writes;
        std::vector<int> jumps;  // samples where the output jumps
    } cases[] = {
        {"A alone waits 40 cycles", {{1000, 8, 15}}, {6}},
        {"all three within the hold go together", {{1000, 8, 15}, {1010, 9, 15}, {1020, 10, 15}}, {5}},
        {"A and B 300 cycles apart: two holds", {{1000, 8, 15}, {1300, 9, 15}}, {6, 8}},
        {"after the last sample: applied at once for the next frame", {{160250, 8, 15}}, {881}},
    };
    for (const auto& c : cases) {
        Ym2149 y{Clock, 4, 44100};
        Prepare(y, {{0, 7, 0x3F}});
        auto s = RenderFrame(y, c.writes, 881);
        const auto next = RenderFrame(y, {}, 881);
        s.insert(s.end(), next.begin(), next.end());
        std::vector<int> jumps;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::abs(s[i] - (i ? s[i - 1] : 0)) > 100) jumps.push_back(static_cast<int>(i));
        EXPECT_EQ(jumps, c.jumps) << c.name;
    }
}

// Three channels at 15 with every tone off reach 49152: more than 32767 above
// the mean at first. The output saturates instead of wrapping negative.
TEST_F(YmGenerator, DcFilterSaturates) {
    Prepare(ym, {{0, 7, 0x3F}});
    const auto s = RenderFrame(ym, {{0, 8, 15}, {0, 9, 15}, {0, 10, 15}});
    EXPECT_EQ(ym.outputTable, &g_ymAllTonesOffTable);
    EXPECT_EQ(s[0], 32767);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int32_t v) { return v >= 0 && v <= 32767; }));
    // The mean catches up within the ring's 512 samples.
    EXPECT_EQ(s[600], 0);
}

TEST_F(YmGenerator, OutputTableFollowsTheMixerAndPeriods) {
    const struct {
        std::vector<Write> writes;
        const YmMixTable* table;
    } cases[] = {
        {{{0, 7, 0x3F}}, &g_ymAllTonesOffTable},
        {{{0, 7, 0x38}}, &g_ymZeroPeriodTable},
        {{{0, 7, 0x38}, {0, 3, 0x01}}, &g_ymSumTable},
        {{{0, 7, 0x3E}}, &g_ymSumTable},
    };
    for (const auto& c : cases) {
        Ym2149 y{Clock, 4, 44100};
        Prepare(y, c.writes);
        EXPECT_EQ(y.outputTable, c.table);
    }
}

// A frame whose sample count cannot be mixed still takes its writes: a note
// switched off in it does not sound on.
TEST_F(YmGenerator, AFrameWithoutSamplesStillTakesItsWrites) {
    Prepare(ym, {{0, 0, 0x1C}, {0, 1, 0x01}, {0, 7, 0x3E}, {0, 8, 15}});
    TimedEvents::RestartYmList();
    TimedEvents::AppendYm(5000, 8, 0);
    TimedEvents::AppendYm(6000, 13, 0x0A);
    TimedEvents::EndYmList();
    ym.ApplyWithoutRendering(g_ymEvents);
    EXPECT_EQ(ym.regs[8], 0u);
    EXPECT_EQ(ym.envelopeShape, 10u);
    const auto s = Concat(ym, 2);
    EXPECT_EQ(ZeroCrossingFrequency(s), 0);
}

TEST_F(YmGenerator, CopyRegistersReportsAnEnvelopeRestartOnce) {
    Prepare(ym, {{0, 0, 0x1C}, {0, 1, 0xF1}, {0, 13, 0x0E}});
    uint8_t regs[14], restarted = 9;
    ym.CopyRegisters(regs, &restarted);
    EXPECT_EQ(regs[0], 0x1C);
    EXPECT_EQ(regs[1], 0x01);
    EXPECT_EQ(regs[13], 0x0E);
    EXPECT_EQ(restarted, 1);
    ym.CopyRegisters(regs, &restarted);
    EXPECT_EQ(restarted, 0);
}

TEST_F(YmGenerator, RegistersRoundTripThroughASnapshot) {
    Prepare(ym, {{0, 0, 0x1C},
                 {0, 1, 0x01},
                 {0, 6, 9},
                 {0, 7, 0x36},
                 {0, 8, 0x1F},
                 {0, 9, 7},
                 {0, 10, 3},
                 {0, 11, 0x34},
                 {0, 12, 0x12},
                 {0, 13, 0x0C}});
    ScratchFile file("ym.bin");
    {
        SnapshotStream out;
        ASSERT_TRUE(out.Open(file.Path(), true));
        ASSERT_TRUE(ym.SaveRegisters(out));
        ASSERT_TRUE(out.Close());
    }
    const auto bytes = file.Read();
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4 + 7], 0x36);
    Ym2149 loaded{Clock, 4, 44100};
    SnapshotStream in;
    ASSERT_TRUE(in.Open(file.Path(), false));
    ASSERT_TRUE(loaded.LoadRegisters(in));
    for (int r = 0; r < 14; ++r) EXPECT_EQ(loaded.regs[r], ym.regs[r]) << "R" << r;
    EXPECT_EQ(loaded.toneStep[0], ym.toneStep[0]);
    EXPECT_EQ(loaded.envelopeStep, ym.envelopeStep);
    EXPECT_EQ(loaded.levelSource[0], &loaded.envelopeLevel);
    EXPECT_EQ(loaded.envelopeRestarted, 1);

    // A body cut short loads nothing.
    file.Write({1, 0, 0, 0, 5, 5});
    Ym2149 cut{Clock, 4, 44100};
    SnapshotStream shortIn;
    ASSERT_TRUE(shortIn.Open(file.Path(), false));
    EXPECT_FALSE(cut.LoadRegisters(shortIn));
    EXPECT_EQ(cut.regs[0], 0u);
}

}  // namespace
