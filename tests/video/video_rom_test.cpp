// Our 68000 test programs run through the start-up and the main loop; the
// frames they leave on the display equal pictures built here from the
// screen geometry and the colour rules alone.
#include <functional>

#include "tests/machine/frame_fixture.h"
#include "tests/video/picture.h"
#include "video/display.h"

namespace {

using namespace VideoTest;

constexpr int Lines = 300, Words = 400;

struct Picture {
    std::vector<uint32_t> words = std::vector<uint32_t>(Lines * Words);
    uint32_t& At(int line, int word) { return words[static_cast<size_t>(line) * Words + word]; }
    uint32_t At(int line, int word) const { return words[static_cast<size_t>(line) * Words + word]; }
};

uint32_t Colour(int i) { return Doubled(ColourWord(i)); }

// Top border lines, display lines, and what a display line shows in its 320
// picture words; the rest is border colour.
Picture Expected(int top, int display, const std::function<uint32_t(int line, int word)>& picture,
                 uint32_t border = Colour(0)) {
    Picture p;
    for (int k = 0; k < Lines; ++k)
        for (int w = 0; w < Words; ++w) {
            const int d = k - top;
            const bool inside = d >= 0 && d < display && w >= 40 && w < 360;
            p.At(k, w) = inside ? picture(d, w - 40) : border;
        }
    return p;
}

// The low-resolution pattern (x + y + shift) & 15, one word per pixel.
uint32_t LowPattern(int y, int x, int shift = 0) { return Colour((x + y + shift) & 15); }

// The medium-resolution pattern (x + y) & 3, two pixels per word.
uint32_t MediumPattern(int y, int w) {
    const int x = 2 * w;
    return (Colour((x + y) & 3) & 0xFFFF) | (Colour((x + 1 + y) & 3) << 16);
}

class VideoRomTest : public FrameTest::FrameFixture {
protected:
    void StartVideoRom(const std::string& rom, int machine = 0) {
        const std::string settings =
            "[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=" + std::to_string(machine) +
            "\n[ROMS]\nCount=1\nROM0=" + FrameTest::RomPath(rom) + "\nActive0=1\n";
        ScratchDir::Write("run.ini", settings);
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_EQ(g_runState, RunState::Running);
    }

    // The 300 lines of the last frame drawn: line k at 2 k pitch.
    static Picture LastFrame() {
        Picture p;
        int32_t pitch = 0;
        const uint8_t* surface = Display3D::LockForReading(&pitch);
        EXPECT_NE(surface, nullptr);
        if (surface == nullptr) return p;
        for (int k = 0; k < Lines; ++k) std::memcpy(&p.At(k, 0), surface + 2 * k * pitch, Words * 4);
        Display3D::Unlock();
        return p;
    }

    // Compares, reporting the first few words that differ.
    static void ExpectPicture(const Picture& actual, const Picture& expected) {
        int shown = 0, differing = 0;
        for (int k = 0; k < Lines; ++k)
            for (int w = 0; w < Words; ++w)
                if (actual.At(k, w) != expected.At(k, w)) {
                    ++differing;
                    if (shown++ < 8)
                        ADD_FAILURE() << "line " << k << " word " << w << ": " << std::hex << actual.At(k, w)
                                      << " expected " << expected.At(k, w);
                }
        EXPECT_EQ(differing, 0);
    }

    // Runs the program for some frames; the screen is set up in the first
    // and shown from the next frame end on.
    Picture Run(const std::string& rom, int machine = 0, int frames = 8) {
        SKIP_IF_MISSING(rom);
        if (skipped) return {};
        StartVideoRom(rom, machine);
        EXPECT_TRUE(Turns(frames));
        EXPECT_EQ(Long(Mailbox), 0x600Du) << rom << " did not get through its set-up";
        return LastFrame();
    }

    bool skipped = false;
    void SKIP_IF_MISSING(const std::string& rom) {
        const std::string missing = FrameTest::MissingInstructions(rom);
        skipped = !missing.empty();
        if (skipped) GTEST_SKIP() << "the processor core has no handler yet for" << missing;
    }
};

#define RUN_OR_SKIP(var, ...)             \
    const Picture var = Run(__VA_ARGS__); \
    if (skipped) return

TEST_F(VideoRomTest, LowResolutionPattern) {
    RUN_OR_SKIP(frame, "pattern_low");
    ExpectPicture(frame, Expected(42, 200, [](int y, int x) { return LowPattern(y, x); }));
    EXPECT_EQ(g_frameIs50Hz, 2);
}

TEST_F(VideoRomTest, MediumResolutionPattern) {
    RUN_OR_SKIP(frame, "pattern_medium");
    ExpectPicture(frame, Expected(42, 200, MediumPattern));
    EXPECT_EQ(g_frameHasMediumRes, 1);
}

// Resolution 2 shows the same memory as the low-resolution picture.
TEST_F(VideoRomTest, HighResolutionDrawnAsLow) {
    RUN_OR_SKIP(frame, "pattern_high");
    ExpectPicture(frame, Expected(42, 200, [](int y, int x) { return LowPattern(y, x); }));
    EXPECT_EQ(g_renderResolution, 2);
}

// Colour 0 from the VBL, then a new colour after every displayed line.
TEST_F(VideoRomTest, RasterBarsFromTimerB) {
    RUN_OR_SKIP(frame, "rasters");
    Picture expected;
    for (int k = 0; k < Lines; ++k) {
        const int d = k - 42;
        const uint16_t colour = d <= 0 ? 0x0700 : static_cast<uint16_t>(d < 200 ? d : 200);
        for (int w = 0; w < Words; ++w) expected.At(k, w) = Doubled(colour);
    }
    // A border line is one run: its first word still shows the colour latched
    // before the change that came in the line's first cycles.
    expected.At(0, 0) = Doubled(200);
    expected.At(242, 0) = Doubled(199);
    ExpectPicture(frame, expected);
}

// Byte writes to colour 0 in the middle of the frame set the whole colour:
// black borders after move.b #0, 0x0707 after move.b #7, 0x3535 after a
// byte to the low half; the same on both machines.
TEST_F(VideoRomTest, ByteWritesToAColourSetTheWholeWord) {
    for (int machine = 0; machine < 2; ++machine) {
        SCOPED_TRACE(machine ? "STE" : "ST");
        SetUp();
        RUN_OR_SKIP(frame, "palette_bytes", machine);
        Picture expected;
        for (int k = 0; k < Lines; ++k) {
            const int d = k - 42;
            const uint16_t colour = d < 50 ? 0x0FFF : d < 100 ? 0x0000 : d < 150 ? 0x0707 : 0x3535;
            for (int w = 0; w < Words; ++w) expected.At(k, w) = Doubled(colour);
        }
        // The first border line's first word shows the colour latched before
        // the vertical blank's change, the last one of the frame before.
        expected.At(0, 0) = Doubled(0x3535);
        ExpectPicture(frame, expected);
        TearDown();
    }
}

TEST_F(VideoRomTest, BottomBorderOpenedFromTimerB) {
    RUN_OR_SKIP(frame, "pattern_bottom");
    ExpectPicture(frame, Expected(42, 245, [](int y, int x) { return LowPattern(y, x); }));
}

TEST_F(VideoRomTest, TopBorderOpenedFromTheVbl) {
    RUN_OR_SKIP(frame, "pattern_top");
    ExpectPicture(frame, Expected(13, 229, [](int y, int x) { return LowPattern(y, x); }));
}

TEST_F(VideoRomTest, BothBordersOpened) {
    RUN_OR_SKIP(frame, "pattern_both");
    ExpectPicture(frame, Expected(13, 274, [](int y, int x) { return LowPattern(y, x); }));
}

// Lines 176 bytes apart with 8 words of line offset; the 16 bytes between
// them hold colour 15, which must never show.
TEST_F(VideoRomTest, SteLineOffset) {
    RUN_OR_SKIP(frame, "ste_lineoffset", 1);
    ExpectPicture(frame, Expected(42, 200, [](int y, int x) { return LowPattern(y, x); }));
}

TEST_F(VideoRomTest, SteBaseLowByte) {
    RUN_OR_SKIP(frame, "ste_baselow", 1);
    ExpectPicture(frame, Expected(42, 200, [](int y, int x) { return LowPattern(y, x); }));
}

// From line 100 on the picture comes from the second screen the timer-B
// handler pointed the counter at.
TEST_F(VideoRomTest, SteCounterWriteMidFrame) {
    RUN_OR_SKIP(frame, "ste_counter", 1);
    ExpectPicture(
        frame, Expected(42, 200, [](int y, int x) { return y < 100 ? LowPattern(y, x) : LowPattern(y - 100, x, 7); }));
}

TEST_F(VideoRomTest, SteBlitterFillAndCopy) {
    RUN_OR_SKIP(frame, "ste_blitter", 1);
    const uint16_t masked[4] = {0xF0F0, 0xFFFF, 0xFFFF, 0x0F0F};
    ExpectPicture(frame, Expected(42, 200, [&](int y, int x) {
                      if (y >= 20 && y < 60 && x >= 32 && x < 96) return Colour(15);
                      if (y >= 100 && y < 140 && x >= 160 && x < 240) return LowPattern(y - 100, x - 160);
                      if (y >= 150 && y < 160 && x >= 240 && x < 256) return Colour(LowIndex(masked, x - 240));
                      return Colour(0);
                  }));
    EXPECT_EQ(Long(Mailbox + 4) >> 24, 0u) << "BUSY is clear when the write that started the blit returns";
}

// The counter as the video counter's rules give it at frame cycle t, for
// closed borders and no tricks: the fetches up to t + 20, 2 bytes per 4
// cycles of each line's window 96-416 from line 63 to line 262.
uint32_t CounterAt(int64_t t, uint32_t base) {
    const int64_t target = t + 20;
    const int64_t line = target / 512, pos = target % 512;
    if (line < 63) return base;
    if (line >= 263) return base + 200 * 160;
    const int64_t partial = pos > 96 ? ((std::min<int64_t>(pos, 416) - 96) / 2) & ~1 : 0;
    return base + static_cast<uint32_t>(160 * (line - 63) + partial);
}

// The program reads the middle and the low byte by turns, 12 cycles apart,
// across the point of line 64 where the low byte wraps. Exactly the cycles
// that the formulas fit are accepted, the +10 of the middle byte included.
TEST_F(VideoRomTest, CounterReadsFollowTheFormulas) {
    SKIP_IF_MISSING("counter");
    if (skipped) return;
    StartVideoRom("counter");
    ASSERT_TRUE(Turns(3));
    ASSERT_EQ(Long(Mailbox), 0x600Du);
    uint8_t reads[48];
    for (int i = 0; i < 48; ++i) reads[i] = StByte(g_ramBase, Mailbox + 8 + i);
    EXPECT_EQ(StByte(g_ramBase, Mailbox + 4), 0x07);

    const uint32_t base = 0x070000;
    auto fits = [&](int64_t t0, int add) {
        for (int i = 0; i < 24; ++i) {
            const uint32_t mid = ((CounterAt(t0 + 24 * i, base) + add) >> 8) & 0xFF;
            const uint32_t low = CounterAt(t0 + 24 * i + 12, base) & 0xFF;
            if (reads[2 * i] != mid || reads[2 * i + 1] != low) return false;
        }
        return true;
    };
    std::vector<int64_t> matches, withoutTen;
    for (int64_t t0 = 30000; t0 < 36000; ++t0) {
        if (fits(t0, 10)) matches.push_back(t0);
        if (fits(t0, 0)) withoutTen.push_back(t0);
    }
    ASSERT_FALSE(matches.empty()) << "no read time fits the counter's formulas";
    EXPECT_LE(matches.back() - matches.front(), 3) << "the fit leaves the read time open";
    EXPECT_NEAR(static_cast<double>(matches.front()), 64 * 512 + 200, 200) << "the reads came at an unexpected time";
    EXPECT_TRUE(withoutTen.empty()) << "the reads would also fit without the +10";
}

}  // namespace
