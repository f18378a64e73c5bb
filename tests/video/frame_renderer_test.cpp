// The frame renderer's output contract on synthetic event lists: geometry,
// colour, the palette latch, resolutions, border tricks, screen writes, STE
// line offset and counter writes, the line emitters, and that nothing is
// drawn outside the surface whatever the list holds.
#include <cstring>
#include <random>

#include "tests/video/picture.h"
#include "tests/video/video_fixture.h"

namespace {

using VideoTest::VideoFixture;

constexpr int Words = OutputLineWords;
constexpr int32_t BackBufferPitch = 1600;

using VideoTest::ColourWord;
using VideoTest::Doubled;
using VideoTest::LowIndex;
using VideoTest::Rgb565;

// The swapped form that palette records carry.
int32_t Swapped(uint16_t w) { return (w >> 8) | ((w & 0xFF) << 8); }

// Output line k is frame line 21 + k while every line takes 512 cycles.
constexpr int32_t WalkCycle(int k, int word) { return (21 + k) * 512 + 56 + word; }
constexpr int TopLines = 42;

struct Frame {
    std::vector<uint32_t> words;  // 300 x 400
    uint32_t At(int line, int word) const { return words[static_cast<size_t>(line) * Words + word]; }
};

class Renderer : public VideoFixture {
protected:
    void SetUp() override {
        VideoFixture::SetUp();
        std::memset(g_screenCopy, 0, sizeof g_screenCopy);
        for (int i = 0; i < 16; ++i) SetColour(i, ColourWord(i));
    }

    static void SetColour(int i, uint16_t w) { g_renderPalette[i] = g_renderPaletteLatched[i] = Doubled(w); }
    static uint32_t Colour(int i) { return Doubled(ColourWord(i)); }

    static void Append(int32_t cycle, VideoEventType kind, int32_t value = 0, uint32_t high = 0) {
        TimedEvents::AppendVideo(cycle, static_cast<int32_t>((high << 16) | static_cast<uint32_t>(kind)), value);
    }
    static void AppendPalette(int32_t cycle, int reg, uint16_t colour) {
        Append(cycle, static_cast<VideoEventType>(2 * reg), Swapped(colour));
    }

    static void CopyWord(uint32_t offset, uint16_t w) { std::memcpy(g_screenCopy + offset, &w, 2); }
    static uint16_t CopyWordAt(uint32_t offset) {
        uint16_t w;
        std::memcpy(&w, g_screenCopy + offset, 2);
        return w;
    }

    // Packs 320 colour indices into 20 chunks of four plane words.
    static void PutLowLine(uint32_t offset, const std::vector<int>& index) {
        for (int c = 0; c < 20; ++c)
            for (int p = 0; p < 4; ++p) {
                uint16_t w = 0;
                for (int j = 0; j < 16; ++j) w |= static_cast<uint16_t>(((index[16 * c + j] >> p) & 1) << (15 - j));
                CopyWord(offset + 8 * c + 2 * p, w);
            }
    }
    // Packs 640 indices 0-3 into chunks of two 16-pixel groups of two planes.
    static void PutMediumLine(uint32_t offset, const std::vector<int>& index) {
        for (int c = 0; c < 20; ++c)
            for (int g = 0; g < 2; ++g)
                for (int p = 0; p < 2; ++p) {
                    uint16_t w = 0;
                    for (int j = 0; j < 16; ++j)
                        w |= static_cast<uint16_t>(((index[32 * c + 16 * g + j] >> p) & 1) << (15 - j));
                    CopyWord(offset + 8 * c + 4 * g + 2 * p, w);
                }
    }

    // The low-resolution word of pixel j of the chunk at a copy offset.
    static uint32_t LowWord(uint32_t offset, int j) {
        uint16_t planes[4];
        for (int p = 0; p < 4; ++p) planes[p] = CopyWordAt(offset + 2 * p);
        return g_renderPalette[LowIndex(planes, j)];
    }
    // The medium-resolution output word k (0-15) of the chunk at a copy offset.
    static uint32_t MediumWord(uint32_t offset, int k) {
        auto index = [offset](int pixel) {
            const int g = pixel / 16, j = pixel % 16;
            const int p0 = (CopyWordAt(offset + 4 * g) >> (15 - j)) & 1;
            const int p1 = (CopyWordAt(offset + 4 * g + 2) >> (15 - j)) & 1;
            return p0 | (p1 << 1);
        };
        return (g_renderPalette[index(2 * k)] & 0xFFFF) | (g_renderPalette[index(2 * k + 1)] << 16);
    }

    // Colour indices (x + shift) & 15 for a low-resolution line.
    static std::vector<int> Ramp(int shift) {
        std::vector<int> index(320);
        for (int x = 0; x < 320; ++x) index[x] = (x + shift) & 15;
        return index;
    }

    // The surfaces of `frames` frames, each drawn on a fresh 800 x 600
    // surface; `change` runs before frame `changeAt` (records it appends are
    // that frame's). Without `keep` the kept lines are dropped before every
    // frame, so that each one is a full walk.
    static std::vector<std::vector<uint32_t>> RenderSequence(int frames, int changeAt, void (*change)(), bool keep) {
        std::vector<std::vector<uint32_t>> surfaces;
        for (int frame = 0; frame < frames; ++frame) {
            if (frame == changeAt) change();
            if (!keep) FrameRenderer::ForgetStillFrame();
            TimedEvents::EndVideoList();
            std::vector<uint32_t> surface(600 * Words, 0x5A5A5A5A);
            FrameRenderer::RenderFrame(reinterpret_cast<uint8_t*>(surface.data()), g_screenCopy, BackBufferPitch);
            TimedEvents::RestartVideoList();
            surfaces.push_back(std::move(surface));
        }
        return surfaces;
    }

    static void FillCopyRandomly(uint32_t seed) {
        std::mt19937 rng(seed);
        for (auto& b : g_screenCopy) b = static_cast<uint8_t>(rng());
    }

    // Renders into an 800 x 600 back buffer (line mode 0: each line doubled).
    static Frame Render() {
        TimedEvents::EndVideoList();
        std::vector<uint32_t> surface(600 * Words, 0xDEADBEEF);
        FrameRenderer::RenderFrame(reinterpret_cast<uint8_t*>(surface.data()), g_screenCopy, BackBufferPitch);
        Frame f;
        f.words.resize(300 * Words);
        for (int k = 0; k < 300; ++k) {
            std::memcpy(&f.words[k * Words], &surface[2 * k * Words], Words * 4);
            EXPECT_EQ(0, std::memcmp(&surface[2 * k * Words], &surface[(2 * k + 1) * Words], Words * 4)) << "row " << k;
        }
        TimedEvents::RestartVideoList();
        return f;
    }
};

TEST_F(Renderer, ColourTableFollowsTheSteLevels) {
    EXPECT_EQ(g_colourTable[Swapped(0x0FFF)], 0xF79Eu);
    EXPECT_EQ(g_colourTable[0], 0u);
    for (uint32_t w : {0x0001u, 0x0008u, 0x0F00u, 0x0080u, 0x0123u, 0xF777u, 0x0ABCu})
        EXPECT_EQ(g_colourTable[Swapped(static_cast<uint16_t>(w))], Rgb565(static_cast<uint16_t>(w))) << std::hex << w;
}

// No records, closed borders: 42 border lines, 200 picture lines framed by
// 40 border words on each side, 58 border lines; pixel (x, y) of the picture
// has colour (x + y) & 15.
TEST_F(Renderer, LowResolutionPictureWithClosedBorders) {
    for (int y = 0; y < 200; ++y) {
        std::vector<int> index(320);
        for (int x = 0; x < 320; ++x) index[x] = (x + y) & 15;
        PutLowLine(160 * y, index);
    }
    const Frame f = Render();
    for (int k = 0; k < 300; ++k) {
        const bool display = k >= TopLines && k < TopLines + 200;
        for (int w = 0; w < Words; ++w) {
            uint32_t expect = Colour(0);
            if (display && w >= 40 && w < 360) expect = Colour((w - 40 + k - TopLines) & 15);
            ASSERT_EQ(f.At(k, w), expect) << "line " << k << " word " << w;
        }
    }
    EXPECT_EQ(g_frameIs50Hz, 2);
    EXPECT_EQ(g_frameHasMediumRes, 0);
}

TEST_F(Renderer, BorderFlagsSplitTheFrame) {
    // Memory line i has colour 1 + i % 15 all over, so each display line shows
    // which memory line it was read from.
    for (int y = 0; y < 274; ++y) PutLowLine(160 * y, std::vector<int>(320, 1 + y % 15));
    const struct {
        int top, bottom, topLines, displayLines;
    } cases[] = {{0, 0, 42, 200}, {1, 0, 13, 229}, {0, 1, 42, 245}, {1, 1, 13, 274}};
    for (const auto& c : cases) {
        g_topBorderOpen = c.top;
        g_bottomBorderOpen = c.bottom;
        const Frame f = Render();
        for (int k = 0; k < 300; ++k) {
            const int d = k - c.topLines;
            const bool display = d >= 0 && d < c.displayLines;
            EXPECT_EQ(f.At(k, 200), display ? Colour(1 + d % 15) : Colour(0)) << "top " << c.top << " line " << k;
            EXPECT_EQ(f.At(k, 20), Colour(0));
        }
    }
}

// A palette record at the cycle of a four-pixel group changes the group from
// its second word on; the first still shows the latched colour.
TEST_F(Renderer, PaletteChangeInsideThePictureShowsOneWordLate) {
    for (int y = 0; y < 200; ++y) PutLowLine(160 * y, std::vector<int>(320, 1));
    const int line = TopLines + 10;
    const uint16_t next = 0x0F0F;
    for (int group : {0, 2}) {
        const int first = 40 + 16 * 5 + 4 * group;
        AppendPalette(WalkCycle(line, first), 1, next);
        const Frame f = Render();
        for (int w = 40; w < 360; ++w) {
            const uint32_t expect = w <= first ? Colour(1) : Doubled(next);
            ASSERT_EQ(f.At(line, w), expect) << "group " << group << " word " << w;
        }
        EXPECT_EQ(f.At(line - 1, 300), Colour(1));
        EXPECT_EQ(f.At(line + 1, 40), Doubled(next));  // latched at the line start
        SetColour(1, ColourWord(1));
    }
}

// In a border run a record changes the colour from its own word, except at
// the run's first word, which shows the latched colour.
TEST_F(Renderer, PaletteChangeInABorderRun) {
    const uint16_t next = 0x0700;
    AppendPalette(WalkCycle(5, 0), 0, next);
    AppendPalette(WalkCycle(7, 123), 0, ColourWord(0));
    const Frame f = Render();
    EXPECT_EQ(f.At(4, 399), Colour(0));
    EXPECT_EQ(f.At(5, 0), Colour(0));
    EXPECT_EQ(f.At(5, 1), Doubled(next));
    EXPECT_EQ(f.At(6, 0), Doubled(next));
    EXPECT_EQ(f.At(7, 122), Doubled(next));
    EXPECT_EQ(f.At(7, 123), Colour(0));
}

TEST_F(Renderer, PaletteRecordsOfEveryRegister) {
    for (int y = 0; y < 200; ++y) {
        std::vector<int> index(320);
        for (int x = 0; x < 320; ++x) index[x] = x / 20;
        PutLowLine(160 * y, index);
    }
    for (int reg = 0; reg < 16; ++reg) AppendPalette(100 + 4 * reg, reg, static_cast<uint16_t>(0x0777 - reg));
    const Frame f = Render();
    for (int reg = 0; reg < 16; ++reg) EXPECT_EQ(f.At(TopLines + 3, 40 + 20 * reg + 5), Doubled(0x0777 - reg));
}

TEST_F(Renderer, BlankLineIsBlackNotColourZero) {
    SetColour(0, 0x0777);
    Append(VideoTest::At(63 + 20, 40), VideoEventType::BlankLine);
    const Frame f = Render();
    for (int w = 0; w < Words; ++w) {
        ASSERT_EQ(f.At(TopLines + 20, w), 0u);
        ASSERT_EQ(f.At(TopLines + 21, w), Doubled(0x0777));
    }
    EXPECT_EQ(f.At(TopLines + 19, 10), Doubled(0x0777));
}

TEST_F(Renderer, MediumResolutionPicture) {
    for (int y = 0; y < 200; ++y) {
        std::vector<int> index(640);
        for (int x = 0; x < 640; ++x) index[x] = (x + y) & 3;
        PutMediumLine(160 * y, index);
    }
    g_renderResolution = 1;
    const Frame f = Render();
    for (int y = 0; y < 200; ++y)
        for (int w = 40; w < 360; ++w) {
            const int x = 2 * (w - 40);
            const uint32_t expect = (Colour((x + y) & 3) & 0xFFFF) | (Colour((x + 1 + y) & 3) << 16);
            ASSERT_EQ(f.At(TopLines + y, w), expect) << "line " << y << " word " << w;
        }
    EXPECT_EQ(f.At(TopLines, 20), Colour(0));
    EXPECT_EQ(g_frameHasMediumRes, 1);
}

// Resolution 2 is drawn with the low-resolution decode, 3 with the medium one.
TEST_F(Renderer, HighResolutionValuesUseTheLowAndMediumDecodes) {
    FillCopyRandomly(3);
    Frame byResolution[4];
    for (int res = 0; res < 4; ++res) {
        g_renderResolution = res;
        byResolution[res] = Render();
    }
    EXPECT_EQ(byResolution[2].words, byResolution[0].words);
    EXPECT_EQ(byResolution[3].words, byResolution[1].words);
    EXPECT_NE(byResolution[1].words, byResolution[0].words);
}

TEST_F(Renderer, ResolutionRecordsSwitchFromTheirBeamPosition) {
    FillCopyRandomly(4);
    Append(VideoTest::At(63 + 100, 0), VideoEventType::ResolutionWrite, 1);
    Append(VideoTest::At(63 + 150, 0), VideoEventType::ResolutionWrite, 0);
    const Frame f = Render();
    for (int d : {99, 100, 149, 150}) {
        const bool medium = d >= 100 && d < 150;
        for (int w = 40; w < 360; ++w) {
            const uint32_t chunk = 160 * d + 8 * ((w - 40) / 16);
            const uint32_t expect = medium ? MediumWord(chunk, (w - 40) % 16) : LowWord(chunk, (w - 40) % 16);
            ASSERT_EQ(f.At(TopLines + d, w), expect) << "line " << d << " word " << w;
        }
    }
    EXPECT_EQ(g_renderResolution, 0);
}

struct BorderCase {
    const char* name;
    bool left, right;
    int chunks;   // drawn from the line's source (after the left skip)
    int advance;  // source bytes to the next line
};

// The words of display line d whose source starts at s, by the rules of the
// opened borders: the left part shows pixels 12-15 of the skipped chunk, the
// right part extends the line from the next chunk without consuming it.
std::vector<uint32_t> ExpectedTrickLine(const BorderCase& c, uint32_t s, uint32_t (*low)(uint32_t, int),
                                        uint32_t border) {
    std::vector<uint32_t> line;
    uint32_t p = s;
    if (c.left) {
        for (int j = 12; j < 16; ++j) line.push_back(low(s, j));
        p += 8;
    } else {
        line.insert(line.end(), 40, border);
    }
    for (int n = 0; n < c.chunks; ++n, p += 8)
        for (int j = 0; j < 16; ++j) line.push_back(low(p, j));
    if (c.right) {
        for (int j = 0; j < (c.left ? 12 : 8); ++j) line.push_back(low(p, j));
    } else {
        line.insert(line.end(), c.left ? 44 : 40, border);
    }
    return line;
}

TEST_F(Renderer, OpenedBordersChangeTheLineAndItsAdvance) {
    const BorderCase cases[] = {
        {"left", true, false, 22, 186},
        {"right", false, true, 22, 204},
        {"both", true, true, 24, 230},
    };
    for (const BorderCase& c : cases) {
        SetUp();
        FillCopyRandomly(11);
        const int d = 50;
        if (c.left) Append(VideoTest::At(63 + d, 12), VideoEventType::LeftBorderOpen);
        if (c.right) Append(VideoTest::At(63 + d, 388), VideoEventType::RightBorderOpen);
        const Frame f = Render();
        const uint32_t s = 160 * d;
        const auto expect = ExpectedTrickLine(c, s, LowWord, Colour(0));
        ASSERT_EQ(expect.size(), static_cast<size_t>(Words)) << c.name;
        for (int w = 0; w < Words; ++w) ASSERT_EQ(f.At(TopLines + d, w), expect[w]) << c.name << " word " << w;
        // The next line reads from s + advance.
        for (int j = 0; j < 16; ++j) ASSERT_EQ(f.At(TopLines + d + 1, 40 + j), LowWord(s + c.advance, j)) << c.name;
        EXPECT_EQ(f.At(TopLines + d - 1, 40), LowWord(s - 160, 0));
    }
}

TEST_F(Renderer, LineCutsChangeOnlyTheAdvance) {
    const struct {
        VideoEventType kind;
        int advance;
    } cases[] = {{VideoEventType::HiresLineCut, 54}, {VideoEventType::SyncLineCut, 158}};
    for (const auto& c : cases) {
        SetUp();
        FillCopyRandomly(12);
        const int d = 30;
        Append(VideoTest::At(63 + d, 168), c.kind);
        Append(VideoTest::At(63 + d, 388), VideoEventType::RightBorderOpen);  // ignored after a cut
        const Frame f = Render();
        for (int w = 40; w < 360; ++w)
            ASSERT_EQ(f.At(TopLines + d, w), LowWord(160 * d + 8 * ((w - 40) / 16), (w - 40) % 16));
        EXPECT_EQ(f.At(TopLines + d, 380), Colour(0));
        for (int j = 0; j < 16; ++j) ASSERT_EQ(f.At(TopLines + d + 1, 40 + j), LowWord(160 * d + c.advance, j));
    }
}

// Once a line of the frame was medium, a right-border extension is drawn
// with the medium decode even on a low-resolution line.
TEST_F(Renderer, RightBorderExtensionFollowsTheFramesMediumFlag) {
    FillCopyRandomly(13);
    Append(VideoTest::At(63 + 10, 0), VideoEventType::ResolutionWrite, 1);
    Append(VideoTest::At(63 + 11, 0), VideoEventType::ResolutionWrite, 0);
    Append(VideoTest::At(63 + 40, 388), VideoEventType::RightBorderOpen);
    const Frame f = Render();
    const uint32_t next = 160 * 40 + 22 * 8;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(f.At(TopLines + 40, 392 + k), MediumWord(next, k)) << k;
    EXPECT_EQ(f.At(TopLines + 40, 391), LowWord(next - 8, 15));
}

// A low-resolution switch at position 36 after a medium mark shifts the
// picture 12 pixels left for the rest of the frame; the source moves back 6
// bytes for that line only.
TEST_F(Renderer, LowResolutionShiftAfterAMediumMark) {
    FillCopyRandomly(14);
    const int d = 60;
    Append(VideoTest::At(63 + d, 24), VideoEventType::MediumResolutionMark, 1);
    Append(VideoTest::At(63 + d, 36), VideoEventType::LowResolutionShift, 4);
    const Frame f = Render();
    // Pixel j of a chunk at p, shifted: plane word (q << 12 | q' >> 4).
    auto shifted = [](uint32_t p, int j) {
        uint16_t planes[4];
        for (int i = 0; i < 4; ++i)
            planes[i] = static_cast<uint16_t>((CopyWordAt(p + 2 * i) << 12) | (CopyWordAt(p + 8 + 2 * i) >> 4));
        return g_renderPalette[LowIndex(planes, j)];
    };
    for (int line : {d, d + 1, 199}) {
        const uint32_t s = 160 * line - (line == d ? 6 : 0);
        for (int w = 40; w < 360; ++w)
            ASSERT_EQ(f.At(TopLines + line, w), shifted(s + 8 * ((w - 40) / 16), (w - 40) % 16)) << line << " " << w;
    }
    for (int w = 40; w < 360; ++w)
        ASSERT_EQ(f.At(TopLines + d - 1, w), LowWord(160 * (d - 1) + 8 * ((w - 40) / 16), (w - 40) % 16));
    EXPECT_EQ(g_renderResolution, 0);
}

// After a 60 Hz frame a display line takes 508 cycles, so a record of a
// later line lands 4 cycles further on per line.
TEST_F(Renderer, SixtyHertzDisplayLinesAreShorter) {
    for (int is50 : {2, 0}) {
        SetUp();
        g_frameIs50Hz = is50;
        const int d = 3;
        AppendPalette(VideoTest::At(63 + d, 56 + 380), 0, 0x0070);
        const Frame f = Render();
        const int changeAt = 380 + (is50 ? 0 : 4 * d);
        EXPECT_EQ(f.At(TopLines + d, changeAt - 1), Colour(0)) << is50;
        EXPECT_EQ(f.At(TopLines + d, changeAt), Doubled(0x0070)) << is50;
    }
}

TEST_F(Renderer, FrameRateFlagFollowsTheSyncRegister) {
    g_shifterRegs[0x0a] = 2;
    Render();
    EXPECT_EQ(g_frameIs50Hz, 2);
    g_shifterRegs[0x0a] = 1;
    Render();
    EXPECT_EQ(g_frameIs50Hz, 0);
}

// A screen write shows from its beam position on; the copy keeps it.
TEST_F(Renderer, ScreenWritesPatchTheCopyAtTheirCycle) {
    g_videoCounter = 0x010000;
    const int early = 50, late = 10;
    auto word = [](uint16_t w) { return static_cast<uint32_t>(w) << 16 | 0x30u; };
    // Before line 50 is drawn, plane 0 of its first chunk becomes all ones.
    TimedEvents::AppendVideo(VideoTest::At(63 + 40, 0), static_cast<int32_t>(word(0xFFFF)), 0x010000 + 160 * early);
    // After line 10 was drawn: not seen in this frame.
    TimedEvents::AppendVideo(VideoTest::At(63 + 41, 0), static_cast<int32_t>(word(0xFFFF)), 0x010000 + 160 * late);
    TimedEvents::AppendVideo(VideoTest::At(63 + 42, 0), 0x00AB002E, 0x010000 + 160 * early + 3);
    const Frame f = Render();
    EXPECT_EQ(f.At(TopLines + early, 40), Colour(1));
    EXPECT_EQ(f.At(TopLines + late, 40), Colour(0));
    EXPECT_EQ(CopyWordAt(160 * late), 0xFFFFu);
    EXPECT_EQ(g_screenCopy[(160 * early + 3) ^ 1], 0xAB);
}

TEST_F(Renderer, SteLineOffsetAddsToEveryLine) {
    FillCopyRandomly(15);
    for (int machine : {0, 1}) {
        SetUp();
        FillCopyRandomly(15);
        Machine = machine;
        Append(100, VideoEventType::LineOffsetWrite, 0, 0x05);  // odd: 5 words
        const Frame f = Render();
        const int stride = 160 + (machine ? 10 : 0);
        for (int d : {0, 1, 100, 199})
            for (int w = 40; w < 360; w += 7)
                ASSERT_EQ(f.At(TopLines + d, w), LowWord(stride * d + 8 * ((w - 40) / 16), (w - 40) % 16))
                    << machine << " line " << d;
    }
}

// A counter write moves the source into emulated RAM.
TEST_F(Renderer, CounterWriteReadsFromRam) {
    const uint32_t ram = 0x123450;
    std::mt19937 rng(16);
    for (uint32_t a = 0; a < 0x8000; a += 2) {
        const uint16_t w = static_cast<uint16_t>(rng());
        std::memcpy(g_ramBase + ram + a, &w, 2);
    }
    Append(VideoTest::At(63 + 100, 0), VideoEventType::VideoCounterWrite, ram);
    const Frame f = Render();
    auto ramWord = [&](uint32_t p, int j) {
        uint16_t planes[4];
        for (int i = 0; i < 4; ++i) std::memcpy(&planes[i], g_ramBase + p + 2 * i, 2);
        return g_renderPalette[LowIndex(planes, j)];
    };
    for (int d : {100, 101, 150})
        for (int w = 40; w < 360; w += 5)
            ASSERT_EQ(f.At(TopLines + d, w), ramWord(ram + 160 * (d - 100) + 8 * ((w - 40) / 16), (w - 40) % 16)) << d;
    EXPECT_EQ(f.At(TopLines + 99, 40), LowWord(160 * 99, 0));
}

// Line modes: 0 doubles each line, 3 adds a half-bright copy, 1 and texture
// mode draw in place and leave the rows between alone.
TEST_F(Renderer, LineEmitters) {
    FillCopyRandomly(17);
    const Frame reference = Render();
    for (int mode : {1, 2, 3}) {
        g_softwareMode = mode;
        std::vector<uint32_t> surface(600 * Words, 0x12345678);
        TimedEvents::EndVideoList();
        FrameRenderer::RenderFrame(reinterpret_cast<uint8_t*>(surface.data()), g_screenCopy, BackBufferPitch);
        for (int k = 0; k < 300; ++k)
            for (int w = 0; w < Words; ++w) {
                ASSERT_EQ(surface[2 * k * Words + w], reference.At(k, w)) << mode;
                const uint32_t below = surface[(2 * k + 1) * Words + w];
                ASSERT_EQ(below, mode == 3 ? (reference.At(k, w) >> 1) & 0x7BEF7BEF : 0x12345678u) << mode;
            }
    }
    g_softwareMode = 0;
    bUseTexture = 1;
    std::vector<uint32_t> texture(300 * Words + 64, 0x12345678);
    TimedEvents::EndVideoList();
    FrameRenderer::RenderFrame(reinterpret_cast<uint8_t*>(texture.data()), g_screenCopy, BackBufferPitch / 2);
    for (int k = 0; k < 300; ++k) ASSERT_EQ(0, std::memcmp(&texture[k * Words], &reference.words[k * Words], 1600));
    for (size_t i = 300 * Words; i < texture.size(); ++i) ASSERT_EQ(texture[i], 0x12345678u);
}

// Whatever the list holds (unknown kinds, negative deltas, repeated border
// tricks, odd and negative line offsets, counter writes anywhere), a frame
// writes 300 lines of exactly 400 words inside the surface.
TEST_F(Renderer, NothingIsDrawnOutsideTheSurface) {
    std::mt19937 rng(18);
    const int32_t tricks[] = {0x24, 0x26, 0x28, 0x2A, 0x2C, 0x20, 0x22, 0x32, 0x34, 0x36, 0x2E, 0x30, 0x06};
    constexpr size_t Guard = 256;
    for (int round = 0; round < 60; ++round) {
        SetUp();
        Machine = 1;
        g_softwareMode = static_cast<int>(rng() % 5);
        bUseTexture = static_cast<int>(rng() % 2);
        g_frameIs50Hz = (rng() % 2) * 2;
        g_topBorderOpen = static_cast<int>(rng() % 2);
        g_bottomBorderOpen = static_cast<int>(rng() % 2);
        g_videoCounter = static_cast<int32_t>(rng() & 0x3FFFFF);
        FillCopyRandomly(rng());
        int32_t t = 0;
        for (int i = 0; i < 3000; ++i) {
            t += static_cast<int32_t>(rng() % 120) - 10;
            const uint32_t pick = rng() % 16;
            const int32_t kind = pick < 13 ? tricks[pick] : static_cast<int32_t>(rng() & 0x7FFF);
            const uint32_t high = rng() & 0xFFFF;
            TimedEvents::AppendVideo(t, static_cast<int32_t>((high << 16) | static_cast<uint32_t>(kind)),
                                     static_cast<int32_t>(rng()));
        }
        TimedEvents::EndVideoList();
        const int32_t pitch = bUseTexture ? BackBufferPitch / 2 : BackBufferPitch;
        const size_t rows = bUseTexture ? 300 : 600;
        std::vector<uint32_t> buffer(rows * Words + 2 * Guard, 0xA5A5A5A5);
        uint8_t* surface = reinterpret_cast<uint8_t*>(buffer.data() + Guard);
        // Line mode 2 moves the picture one row down on every second frame.
        if (!bUseTexture && g_softwareMode == 2 && round % 2) surface += pitch;
        FrameRenderer::RenderFrame(surface, g_screenCopy, pitch);
        for (size_t i = 0; i < Guard; ++i) ASSERT_EQ(buffer[i], 0xA5A5A5A5u) << "round " << round;
        const size_t end = Guard + rows * Words;
        for (size_t i = end; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5A5A5A5u) << "round " << round;
    }
}

}  // namespace

// A still picture is drawn from the lines kept of an earlier frame. Each
// sequence runs twice, once as it comes and once with the kept lines dropped
// before every frame (a full walk each time): whatever changes after some
// still frames (the copy, a colour, the latch, a border, the resolution, a
// record, the output routing), every surface of the two runs is the same.
// Only the part of the copy a still frame shows is kept and compared: a byte
// at either end of that part, with the borders closed or open, must show.
TEST_F(Renderer, StillFramesEqualAFullWalk) {
    struct Change {
        const char* what;
        void (*apply)();
        void (*prepare)() = nullptr;  // before the first frame
    };
    const auto openBorders = [] { g_topBorderOpen = g_bottomBorderOpen = 1; };
    const Change changes[] = {
        {"nothing", [] {}},
        {"one byte of the copy", [] { g_screenCopy[160 * 77 + 9] ^= 0x10; }},
        {"a colour", [] { g_renderPalette[3] = Doubled(0x0F00); }},
        {"the latched colour", [] { g_renderPaletteLatched[0] = Doubled(0x0070); }},
        {"the top border", [] { g_topBorderOpen = 1; }},
        {"the resolution", [] { g_renderResolution = 1; }},
        {"a palette record", [] { AppendPalette(WalkCycle(120, 77), 5, 0x0555); }},
        {"a screen write", [] { Append(WalkCycle(100, 0), VideoEventType::ScreenWordWrite, 160 * 90, 0xF0F0); }},
        {"a colour record before the first line", [] { AppendPalette(100, 0, 0x0123); }},
        {"a screen write before the first line",
         [] { Append(200, VideoEventType::ScreenWordWrite, 160 * 30, 0x0F0F); }},
        {"the line mode", [] { g_softwareMode = 3; }},
        {"texture mode", [] { bUseTexture = 1; }},
        {"the first byte shown", [] { g_screenCopy[0] ^= 0x80; }},
        {"the last byte shown", [] { g_screenCopy[200 * 160 - 1] ^= 0x01; }},
        {"a byte past the picture", [] { g_screenCopy[200 * 160 + 7] ^= 0x01; }},
        {"the last byte shown with the borders open", [] { g_screenCopy[274 * 160 - 1] ^= 0x01; }, openBorders},
        {"the last byte shown in medium resolution", [] { g_screenCopy[200 * 160 - 1] ^= 0x01; },
         [] { g_renderResolution = 1; }},
    };
    auto sequence = [this](const Change& c, bool keep) {
        SetUp();
        FrameRenderer::ForgetStillFrame();
        FillCopyRandomly(21);
        if (c.prepare != nullptr) c.prepare();
        return RenderSequence(9, 5, c.apply, keep);
    };
    for (const Change& c : changes) {
        const auto kept = sequence(c, true);
        const auto walked = sequence(c, false);
        for (size_t f = 0; f < kept.size(); ++f) EXPECT_TRUE(kept[f] == walked[f]) << c.what << ", frame " << f;
    }
}

// A still picture keeps each of its lines once however often it shows; every
// output line must still get its own words. Pictures made of a few lines,
// with near-copies among them (a line that differs from the one above in its
// last word only, one with two chunks swapped), give in every output set-up
// the surfaces of a full walk.
TEST_F(Renderer, StillFramesOfRepeatedLinesEqualAFullWalk) {
    struct Picture {
        const char* what;
        std::vector<int> (*line)(int y);  // colour indices of picture line y
    };
    const Picture pictures[] = {
        {"every line alike", [](int) { return std::vector<int>(320, 7); }},
        {"lines alike in pairs", [](int y) { return Ramp(y / 2 % 2); }},
        {"a pattern of 16 lines", [](int y) { return Ramp(y % 16); }},
        {"one line differs in its last word",
         [](int y) {
             std::vector<int> index(320, 5);
             if (y == 120) index[319] = 6;
             return index;
         }},
        {"one line differs in its first word",
         [](int y) {
             std::vector<int> index(320, 5);
             if (y == 60) index[0] = 9;
             return index;
         }},
        {"the last two chunks swapped in every other line",
         [](int y) {
             std::vector<int> index(320);
             for (int x = 0; x < 320; ++x) index[x] = (x / 16) & 15;
             if (y % 2)
                 for (int x = 288; x < 304; ++x) std::swap(index[x], index[16 + x]);
             return index;
         }},
    };
    struct SetUpCase {
        int mode;
        int texture;
    };
    const SetUpCase setUps[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}};
    auto sequence = [this](const Picture& picture, const SetUpCase& out, bool keep) {
        SetUp();
        FrameRenderer::ForgetStillFrame();
        g_softwareMode = out.mode;
        bUseTexture = out.texture;
        for (int y = 0; y < 200; ++y) PutLowLine(160 * static_cast<uint32_t>(y), picture.line(y));
        // The same lines in other words.
        return RenderSequence(
            7, 3, [] { SetColour(5, 0x0246); }, keep);
    };
    // The kept lines go out in wide moves where the processor has them, and
    // in the form every processor runs; both must give the walk's surfaces.
    for (const bool wide : {true, false}) {
        FrameRenderer::AllowWideCopies(wide);
        for (const Picture& picture : pictures)
            for (const SetUpCase& out : setUps) {
                const auto kept = sequence(picture, out, true);
                const auto walked = sequence(picture, out, false);
                for (size_t f = 0; f < kept.size(); ++f)
                    EXPECT_TRUE(kept[f] == walked[f]) << picture.what << ", mode " << out.mode << ", texture "
                                                      << out.texture << ", wide " << wide << ", frame " << f;
            }
    }
    FrameRenderer::AllowWideCopies(true);
}

// Screen writes that fall inside a low-resolution chunk are replayed in one
// step with it: the chunk is decoded before them either way. A colour record
// that sets the value a register already holds changes no pixel but makes
// the walk go four pixels at a time; with one in every chunk, a frame full of
// screen writes must come out the same.
TEST_F(Renderer, DenseScreenWritesGiveTheSamePicture) {
    std::mt19937 rng(22);
    auto build = [&rng](bool slowWalk, uint32_t seed) {
        rng.seed(seed);
        TimedEvents::RestartVideoList();
        for (int line = 40; line < 250; ++line)
            for (int word = 0; word < 400; word += 6) {
                const int32_t cycle = WalkCycle(line, word) + static_cast<int32_t>(rng() % 6);
                const uint32_t address = rng() % 32000;
                if (rng() & 1)
                    Append(cycle, VideoEventType::ScreenWordWrite, static_cast<int32_t>(address & ~1u), rng() & 0xFFFF);
                else
                    Append(cycle, VideoEventType::ScreenByteWrite, static_cast<int32_t>(address), rng() & 0xFF);
                if (slowWalk && word % 12 == 0) AppendPalette(cycle, 15, ColourWord(15));
            }
    };
    for (uint32_t seed : {1u, 2u, 3u}) {
        SetUp();
        FillCopyRandomly(seed);
        build(false, seed);
        const Frame fast = Render();
        SetUp();
        FillCopyRandomly(seed);
        build(true, seed);
        const Frame slow = Render();
        EXPECT_TRUE(fast.words == slow.words) << "seed " << seed;
    }
}

// Screen writes inside a border run move the walk on without ending the run:
// a colour record after them takes effect where the walk stands, which is
// past its own cycle when a record before it lay later (a screen write
// placed a few cycles on). The writes store what the copy holds.
TEST_F(Renderer, ColourRecordsAmongScreenWritesInABorderRun) {
    const struct {
        const char* what;
        std::vector<int> writes;  // words of border line 5
        int colourAt;
        int firstNew;
    } cases[] = {
        {"after two writes", {50, 60}, 70, 70},
        {"behind a later write", {100, 200}, 190, 200},
        {"at the run's first word", {0}, 0, 1},
        {"no write", {}, 123, 123},
    };
    const uint16_t next = 0x0531;
    for (const auto& c : cases) {
        SetUp();
        for (int w : c.writes) Append(WalkCycle(5, w), VideoEventType::ScreenWordWrite, 160 * 7, 0);
        AppendPalette(WalkCycle(5, c.colourAt), 0, next);
        const Frame f = Render();
        for (int w = 0; w < Words; ++w)
            ASSERT_EQ(f.At(5, w), w < c.firstNew ? Colour(0) : Doubled(next)) << c.what << ", word " << w;
        EXPECT_EQ(f.At(6, 1), Doubled(next)) << c.what;
    }
}

// A chunk with screen writes and a colour record inside it: the writes that
// come first in the list hold the colour back to the four-pixel group in
// which the walk reaches them, even where the colour's own cycle is earlier.
TEST_F(Renderer, ColourRecordAfterScreenWritesInsideAChunk) {
    for (int y = 0; y < 200; ++y) PutLowLine(160 * y, std::vector<int>(320, 1));
    const struct {
        int writeAt, colourAt;  // cycles into chunk 5 of display line 20
        int firstNew;           // word of the chunk
    } cases[] = {{6, 1, 5}, {2, 9, 9}, {13, 3, 13}, {0, 2, 1}};
    const int line = TopLines + 20;
    const int chunk = 40 + 16 * 5;
    const uint16_t next = 0x0642;
    for (const auto& c : cases) {
        SetUp();
        for (int y = 0; y < 200; ++y) PutLowLine(160 * y, std::vector<int>(320, 1));
        // Plane 0 of the line's first chunk, as it is.
        Append(WalkCycle(line, chunk + c.writeAt), VideoEventType::ScreenWordWrite, 160 * 20, 0xFFFF);
        AppendPalette(WalkCycle(line, chunk + c.colourAt), 1, next);
        const Frame f = Render();
        for (int w = 40; w < 360; ++w) {
            const uint32_t expect = w < chunk + c.firstNew ? Colour(1) : Doubled(next);
            ASSERT_EQ(f.At(line, w), expect) << "write " << c.writeAt << " colour " << c.colourAt << " word " << w;
        }
    }
}

// Chunks alike reuse the words drawn for the last one: a colour set between
// two frames (as a snapshot load does) still shows in every chunk of the next.
TEST_F(Renderer, ColourSetBetweenFramesShowsInRepeatedChunks) {
    for (int y = 0; y < 200; ++y) PutLowLine(160 * y, std::vector<int>(320, 5));
    Render();
    SetColour(5, 0x0357);
    const Frame f = Render();
    for (int y : {0, 1, 199})
        for (int w = 40; w < 360; ++w) ASSERT_EQ(f.At(TopLines + y, w), Doubled(0x0357)) << y << " " << w;
}

// Chunks that alternate are decoded once and met again: a colour set between
// two frames or by a record inside one shows in every chunk drawn after it.
TEST_F(Renderer, ColourChangesReachChunksMetAgain) {
    const struct {
        const char* what;
        bool record;
    } cases[] = {{"set between frames", false}, {"a record inside the frame", true}};
    const uint16_t next = 0x0415;
    const int changed = 100;  // the first display line with the new colour
    for (const auto& c : cases) {
        SetUp();
        std::vector<int> index(320);
        for (int x = 0; x < 320; ++x) index[x] = (x / 16) % 2 ? 2 : 1;
        for (int y = 0; y < 200; ++y) PutLowLine(160 * y, index);
        Render();
        if (c.record)
            AppendPalette(WalkCycle(TopLines + changed, -40), 1, next);
        else
            SetColour(1, next);
        const Frame f = Render();
        for (int y : {0, changed - 1, changed, 199})
            for (int w = 40; w < 360; ++w) {
                const bool one = ((w - 40) / 16) % 2 == 0;
                const bool isNew = !c.record || y >= changed;
                const uint32_t expect = !one ? Colour(2) : isNew ? Doubled(next) : Colour(1);
                ASSERT_EQ(f.At(TopLines + y, w), expect) << c.what << ", line " << y << ", word " << w;
            }
    }
}

// With a long STE line offset the picture runs past the 64 KB copy: a chunk
// that straddles its end and the lines after it show emulated RAM at the
// same place.
TEST_F(Renderer, PictureRunningPastTheCopyShowsRam) {
    Machine = 1;
    g_videoCounter = 0x020000;
    FillCopyRandomly(23);
    std::mt19937 rng(24);
    for (uint32_t a = 0; a < 0x20000; a += 2) {
        const uint16_t w = static_cast<uint16_t>(rng());
        std::memcpy(g_ramBase + 0x020000 + a, &w, 2);
    }
    Append(100, VideoEventType::LineOffsetWrite, 0, 0x7F);  // 127 words: 414 bytes a line
    const Frame f = Render();
    auto word = [](uint32_t p) {
        uint16_t w;
        std::memcpy(&w, p < ScreenCopyBytes ? g_screenCopy + p : g_ramBase + 0x020000 + p, 2);
        return w;
    };
    for (int d : {150, 158, 159, 199}) {
        for (int w = 40; w < 360; ++w) {
            const uint32_t chunk = 414 * d + 8 * ((w - 40) / 16);
            uint16_t planes[4];
            for (int p = 0; p < 4; ++p) planes[p] = word(chunk + 2 * p);
            ASSERT_EQ(f.At(TopLines + d, w), g_renderPalette[LowIndex(planes, (w - 40) % 16)]) << d << " " << w;
        }
    }
}

// The walk ends at the write position even where the list was not ended
// there: records left from a longer list before are not replayed.
TEST_F(Renderer, RecordsPastTheWritePositionAreNotReplayed) {
    for (VideoEventType last : {VideoEventType::ScreenWordWrite, VideoEventType::Palette}) {
        SetUp();
        Append(WalkCycle(10, 100), last, 160 * 3, 0);
        // Plane 0 of display line 100's first chunk: all ones.
        Append(WalkCycle(10, 200), VideoEventType::ScreenWordWrite, 160 * 100, 0xFFFF);
        TimedEvents::EndVideoList();
        TimedEvents::RestartVideoList();
        Append(WalkCycle(10, 100), last, 160 * 3, 0);
        std::vector<uint32_t> surface(600 * Words, 0x5A5A5A5A);
        FrameRenderer::RenderFrame(reinterpret_cast<uint8_t*>(surface.data()), g_screenCopy, BackBufferPitch);
        const int k = TopLines + 100;
        EXPECT_EQ(surface[2 * k * Words + 40], surface[2 * k * Words + 39]) << static_cast<int>(last);
        EXPECT_EQ(CopyWordAt(160 * 100), 0u);
    }
}

// The end mark stops the walk right after a screen write, wherever the write
// lies: the slots past it, here a colour record and a screen write left from
// an earlier list, are never replayed.
TEST_F(Renderer, EndMarkRightAfterAScreenWrite) {
    const struct {
        const char* where;
        int32_t cycle;
    } cases[] = {
        {"before the first line", 100},
        {"in a line's undrawn cycles", WalkCycle(10, -20)},
        {"in a border run", WalkCycle(10, 100)},
        {"inside a chunk", WalkCycle(TopLines + 50, 40 + 16 * 3 + 5)},
    };
    for (const auto& c : cases) {
        SetUp();
        Append(c.cycle, VideoEventType::ScreenWordWrite, 160 * 3, 0x1234);
        AppendPalette(c.cycle + 8, 0, 0x0700);
        Append(c.cycle + 16, VideoEventType::ScreenWordWrite, 160 * 100, 0xFFFF);
        TimedEvents::RestartVideoList();
        Append(c.cycle, VideoEventType::ScreenWordWrite, 160 * 3, 0x1234);
        const Frame f = Render();
        EXPECT_EQ(CopyWordAt(160 * 3), 0x1234u) << c.where;
        EXPECT_EQ(CopyWordAt(160 * 100), 0u) << c.where;
        for (int k : {0, 20, TopLines + 60, 299})
            for (int w = 0; w < Words; w += 7) ASSERT_EQ(f.At(k, w), Colour(0)) << c.where << ", line " << k;
    }
}

// A colour record in the left border shows from its own border word on; the
// picture's first word still shows the latched colour, every later one the
// new colour, and the next line starts with it latched.
TEST_F(Renderer, ColourRecordInTheLeftBorder) {
    const int line = TopLines + 30;
    const uint16_t next = 0x0253;
    for (int reg : {0, 1}) {
        SetUp();
        for (int y = 0; y < 200; ++y) PutLowLine(160 * y, std::vector<int>(320, 1));
        AppendPalette(WalkCycle(line, 20), reg, next);
        const Frame f = Render();
        for (int w = 0; w < Words; ++w) {
            const bool picture = w >= 40 && w < 360;
            uint32_t expect;
            if (reg == 0)
                expect = picture ? Colour(1) : w < 20 ? Colour(0) : Doubled(next);
            else
                expect = !picture ? Colour(0) : w == 40 ? Colour(1) : Doubled(next);
            ASSERT_EQ(f.At(line, w), expect) << "register " << reg << ", word " << w;
        }
        EXPECT_EQ(f.At(line + 1, reg == 0 ? 0 : 40), Doubled(next)) << "register " << reg;
    }
}

// Medium-resolution chunks take their words from the current colours: a
// colour set between two frames and a colour record inside a frame both show
// in every chunk after them.
TEST_F(Renderer, MediumResolutionColoursSetBetweenAndInsideFrames) {
    for (int y = 0; y < 200; ++y) PutMediumLine(160 * y, std::vector<int>(640, 2));
    g_renderResolution = 1;
    Render();
    SetColour(2, 0x0461);
    AppendPalette(WalkCycle(TopLines + 100, 0), 2, 0x0135);
    const Frame f = Render();
    // Both pixels of every word have colour 2.
    for (int y : {0, 99, 101, 199})
        for (int w = 40; w < 360; ++w)
            ASSERT_EQ(f.At(TopLines + y, w), Doubled(y < 100 ? 0x0461 : 0x0135)) << y << " " << w;
}
