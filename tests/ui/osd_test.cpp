// The on-screen lines: slot rules, text limits, glyph placement in an RGB565
// picture, blinking and expiry on the headless host's virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "ui/osd.h"

namespace {

constexpr int Width = 800;
constexpr int Height = 600;

class OsdTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (OsdLine& line : g_osdLines) line = {};
        g_host = &host_;
        picture_.assign(Width * Height, 0x1234);
    }
    void TearDown() override { g_host = nullptr; }

    void Draw() { Osd::Draw(picture_.data(), Width); }
    uint16_t At(int x, int y) const { return picture_[y * Width + x]; }
    int WhiteCount() const {
        int n = 0;
        for (uint16_t p : picture_) n += p == 0xFFFF;
        return n;
    }
    // Sets the clock to an absolute value: the headless clock only moves forward.
    void ClockTo(uint32_t ms) { host_.Sleep(ms - host_.TimeMs()); }

    HeadlessHost host_;
    std::vector<uint16_t> picture_;
};

TEST_F(OsdTest, SlotsAreTheFirstFreeAndLineZeroWhenAllAreBusy) {
    EXPECT_EQ(Osd::AddLine("", -1, false), 0);
    EXPECT_EQ(Osd::AddLine("", -1, false), 1);
    EXPECT_EQ(Osd::AddLine("third", 2000, false), 2);
    for (int i = 3; i < OsdLineCount; ++i) EXPECT_EQ(Osd::AddLine("x", -1, true), i);
    EXPECT_EQ(Osd::AddLine("ninth", -1, false), 0);
    EXPECT_STREQ(g_osdLines[0].text, "ninth");
    Osd::RemoveLine(5);
    EXPECT_EQ(Osd::AddLine("again", -1, false), 5);

    // Bad indices and inactive lines are left alone.
    Osd::RemoveLine(-1);
    Osd::RemoveLine(OsdLineCount);
    Osd::SetLineText(OsdLineCount, "no");
    Osd::SetLineText(-1, "no");
    Osd::RemoveLine(4);
    Osd::SetLineText(4, "inactive");
    EXPECT_STREQ(g_osdLines[4].text, "x");
    Osd::SetLineText(2, "changed");
    EXPECT_STREQ(g_osdLines[2].text, "changed");
}

TEST_F(OsdTest, TextsAreCutTo138Characters) {
    const std::string longText(300, 'a');
    const int i = Osd::AddLine(longText.c_str(), -1, false);
    EXPECT_EQ(std::strlen(g_osdLines[i].text), 138u);
    Osd::SetLineText(i, (std::string(137, 'b') + "cdef").c_str());
    EXPECT_EQ(std::string(g_osdLines[i].text), std::string(137, 'b') + "c");
}

TEST_F(OsdTest, GlyphRowsGoOnEverySecondRowInDoubleWidthWhitePixels) {
    Osd::AddLine("", -1, false);
    Osd::AddLine("", -1, false);
    Osd::AddLine("A", -1, false);  // line 2: rows 32 to 46
    Draw();
    // A: 00 18 3C 66 66 7E 66 00; bit 7 of each row is x = 16 and 17.
    const uint8_t rows[8] = {0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x00};
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const bool set = rows[row] & (0x80 >> column);
            const uint16_t want = set ? 0xFFFF : 0x1234;
            const int y = 32 + 2 * row;
            EXPECT_EQ(At(16 + 2 * column, y), want) << "row " << row << " column " << column;
            EXPECT_EQ(At(17 + 2 * column, y), want) << "row " << row << " column " << column;
            EXPECT_EQ(At(16 + 2 * column, y + 1), 0x1234) << "the rows between stay";
        }
    }
    EXPECT_EQ(WhiteCount(), 2 * (2 + 4 + 4 + 4 + 6 + 4));
}

TEST_F(OsdTest, FloppyMessageStartsAtRowZeroAndX16) {
    Osd::AddLine("", -1, false);
    Osd::SetLineText(0, "FDC READ TRACK !");
    Draw();
    int minX = Width, minY = Height, maxY = -1;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (At(x, y) == 0xFFFF) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 16 + 2);  // F's stem is in column 1 of its cell
    EXPECT_EQ(minY, 2);       // row 1 of the glyphs
    EXPECT_LE(maxY, 14);
}

TEST_F(OsdTest, AtMost49CharactersAreDrawnAndOthersKeepTheirCell) {
    // 60 characters: cells from x = 16; the 49th ends at x = 800.
    Osd::AddLine(std::string(60, '|').c_str(), -1, false);
    Draw();
    // '|' is columns 3 and 4 of its cell: x = cell*16 + 16 + 6 .. +9.
    for (int cell = 0; cell < 49; ++cell) EXPECT_EQ(At(16 + 16 * cell + 6, 2), 0xFFFF) << cell;
    EXPECT_EQ(WhiteCount(), 49 * 4 * 6);

    // A control character draws nothing and takes its cell.
    picture_.assign(Width * Height, 0);
    Osd::SetLineText(0, "|\t|");
    Draw();
    EXPECT_EQ(At(16 + 6, 2), 0xFFFF);
    EXPECT_EQ(At(32 + 6, 2), 0);
    EXPECT_EQ(At(48 + 6, 2), 0xFFFF);
}

TEST_F(OsdTest, BlinkingLinesShow128MsAndHide128Ms) {
    ClockTo(1000);  // bit 7 of 1000 is set
    Osd::AddLine("B", -1, true);
    Osd::AddLine("S", -1, false);
    struct Case {
        uint32_t now;
        bool blinkShown;
    };
    const Case cases[] = {{1000, false}, {1024, true}, {1151, true}, {1152, false}, {1279, false}, {1280, true}};
    for (const Case& c : cases) {
        ClockTo(c.now);
        picture_.assign(Width * Height, 0);
        Draw();
        EXPECT_EQ(At(18, 2) == 0xFFFF, c.blinkShown) << "at " << c.now;  // B's stem, line 0
        EXPECT_EQ(At(18 + 2, 16 + 4), 0xFFFF) << "the steady line at " << c.now;
    }
}

TEST_F(OsdTest, ExpiringLineIsDrawnOnceMoreAndRetiredOnlyWhileDrawn) {
    ClockTo(5000);
    Osd::AddLine("", -1, false);
    Osd::AddLine("", -1, false);
    const int i = Osd::AddLine("T", 2000, false);
    ClockTo(6999);
    Draw();
    EXPECT_TRUE(g_osdLines[i].active);
    // Time is up, but nothing retires it until the lines are drawn.
    ClockTo(9000);
    EXPECT_TRUE(g_osdLines[i].active);
    picture_.assign(Width * Height, 0);
    Draw();
    EXPECT_EQ(At(16 + 6, i * 16 + 2), 0xFFFF) << "drawn in the frame it expires";
    EXPECT_FALSE(g_osdLines[i].active);
    EXPECT_TRUE(g_osdLines[0].active && g_osdLines[1].active) << "permanent lines stay";
}

TEST_F(OsdTest, ExpiryAcrossTheClockWrap) {
    ClockTo(0xFFFFFF00u);
    const int i = Osd::AddLine("W", 0x200, false);  // ends at 0x100 after the wrap
    Draw();
    EXPECT_TRUE(g_osdLines[i].active) << "a line posted before the wrap is not yet over";
    host_.Sleep(0x1FF);
    Draw();
    EXPECT_TRUE(g_osdLines[i].active);
    host_.Sleep(1);
    Draw();
    EXPECT_FALSE(g_osdLines[i].active);

    // An end that lands on the permanent mark still comes.
    ClockTo(0xFFFFFFFEu);
    const int j = Osd::AddLine("P", 1, false);
    EXPECT_NE(g_osdLines[j].expiryMs, OsdPermanent);
    host_.Sleep(2);
    Draw();
    EXPECT_FALSE(g_osdLines[j].active);
}

}  // namespace
