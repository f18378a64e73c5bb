// The video address counter computed from the line windows.
#include <random>

#include "tests/video/video_fixture.h"

namespace {

using VideoTest::At;
using VideoTest::VideoFixture;

class Counter : public VideoFixture {
protected:
    static constexpr uint32_t Base = 0x078000;
    void SetUp() override {
        VideoFixture::SetUp();
        g_videoCounter = Base;
    }
    // A read that starts counting from cycle 0 again.
    static uint32_t Fresh(int32_t now) {
        VideoCounter::Read(-1000);
        return VideoCounter::Read(now);
    }
};

TEST_F(Counter, ClosedBordersNoTricks) {
    EXPECT_EQ(Fresh(At(63, 96) - 20), Base);
    EXPECT_EQ(Fresh(At(63, 96) - 16), Base + 2);
    EXPECT_EQ(Fresh(At(64, 0)), Base + 160);
    EXPECT_EQ(Fresh(At(10, 300)), Base);
    EXPECT_EQ(Fresh(At(62, 500)), Base);
    EXPECT_EQ(Fresh(At(263, 0)), Base + 200 * 160);  // the last counted line is 262
    EXPECT_EQ(Fresh(At(300, 0)), Base + 200 * 160);
    EXPECT_EQ(g_videoCounterValue, Base + 200 * 160);
}

TEST_F(Counter, OpenBordersCountMoreLines) {
    g_topBorderOpen = 1;
    EXPECT_EQ(Fresh(At(34, 0)), Base);
    EXPECT_EQ(Fresh(At(35, 0)), Base + 160);
    g_bottomBorderOpen = 1;
    EXPECT_EQ(Fresh(At(309, 0)), Base + (309 - 34) * 160);
}

TEST_F(Counter, ReloadsFromTheBaseFromLine310) {
    g_videoBase = 0x100000;
    EXPECT_EQ(Fresh(158700), Base + 200 * 160);
    EXPECT_EQ(Fresh(158704), 0x100000u);
    EXPECT_EQ(Fresh(159000), 0x100000u);
}

TEST_F(Counter, RepeatedAndIncrementalReadsAgree) {
    EXPECT_EQ(VideoCounter::Read(At(80, 200)), VideoCounter::Read(At(80, 200)));
    // Reads at rising bus-aligned times continue the count; each must equal a
    // fresh count.
    std::mt19937 rng(7);
    std::vector<int32_t> times;
    for (int32_t t = 0; t < 160256; t += 4 * static_cast<int32_t>(rng() % 700)) times.push_back(t);
    std::vector<uint32_t> incremental;
    VideoCounter::Read(-1000);
    for (int32_t t : times) incremental.push_back(VideoCounter::Read(t));
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(incremental[i], Fresh(times[i])) << times[i];
}

// Bytes fetched by one display line after each border trick.
TEST_F(Counter, TrickWindowsChangeTheLinesBytes) {
    const struct {
        LineWindow window;
        uint32_t bytes;
    } cases[] = {
        {{96, 416}, 160}, {{96, 504}, 204}, {{44, 416}, 186}, {{44, 504}, 230},
        {{96, 412}, 158}, {{96, 204}, 54},  {{96, 50}, 0},
    };
    for (const auto& c : cases) {
        VideoCounter::ResetLineWindows();
        g_lineWindows[100] = c.window;
        EXPECT_EQ(Fresh(At(101, 0)) - Fresh(At(100, 0)), c.bytes) << c.window.start << "-" << c.window.end;
    }
}

// The shifter's right-border trick through the windows: 44 bytes more.
TEST_F(Counter, RightBorderOpenedByTheShifter) {
    const uint32_t before = Fresh(At(101, 0));
    g_displayEnabled = 1;
    ShifterRegisters::WriteSync(0xff820a, 0, nullptr, At(100, 388));
    EXPECT_EQ(Fresh(At(101, 0)), before + 44);
}

TEST_F(Counter, ResetRestartsTheCount) {
    VideoCounter::Read(At(200, 0));
    g_lineWindows[70].end = 504;
    VideoCounter::ResetLineWindows();
    EXPECT_EQ(g_lineWindows[70].end, 416);
    // After a frame end the next read counts from cycle 0, even at a later time.
    EXPECT_EQ(VideoCounter::Read(At(210, 0)), Base + (210 - 63) * 160);
}

}  // namespace
