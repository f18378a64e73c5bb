// The shifter's register page: image stores, video events, and the border
// and line-cut windows of the sync and resolution tricks.
#include "tests/video/video_fixture.h"

namespace {

using VideoTest::At;
using VideoTest::VideoFixture;
namespace SR = ShifterRegisters;

// Calls the register handlers directly with a chosen cycle, so a test can put a write at an exact
// place in the frame. The value is passed on unmasked, which lets the tests see which bits a
// handler keeps.
class Shifter : public VideoFixture {
protected:
    static void Sync(uint32_t v, int32_t now) { SR::WriteSync(0xff820a, v, nullptr, now); }
    static void Resolution(uint32_t v, int32_t now) { SR::WriteResolution(0xff8260, v, nullptr, now); }
};

// With the display on, a write of 0 at 388 or 40 makes a record, and at 388 also moves the line's
// end. With bit 1 set neither happens. The register keeps the low two bits, so 0xFE is stored as
// 2.
TEST_F(Shifter, FiftyHertzSyncWritesStoreAndAppendNothing) {
    g_displayEnabled = 1;
    Sync(2, At(100, 388));
    Sync(0xFE, At(100, 40));
    EXPECT_EQ(g_shifterRegs[0x0a], 2);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(g_lineWindows[100].end, 416);
}

// The 60 Hz switch by position inside the display.
TEST_F(Shifter, SixtyHertzSyncByLinePosition) {
    // The positions probe the edges of each window: 384 still cuts the line to 412, 386 does
    // nothing, 388 and 392 stretch it to 504, and 396 is too late. At two cycles a byte, the
    // normal 96 to 416 is 160 bytes, 412 gives 158 and 504 gives 204.
    const struct {
        int32_t pos;
        int expectKind;  // -1: no record
        int32_t start, end;
    } cases[] = {
        {40, 0x36, 96, 416},  {388, 0x24, 96, 504}, {392, 0x24, 96, 504}, {160, 0x2A, 96, 412}, {384, 0x2A, 96, 412},
        {272, 0x2A, 96, 412}, {156, -1, 96, 416},   {386, -1, 96, 416},   {396, -1, 96, 416},   {0, -1, 96, 416},
    };
    for (const auto& c : cases) {
        SetUp();
        g_displayEnabled = 1;
        Sync(0, At(100, c.pos));
        const auto ev = Events();
        if (c.expectKind < 0) {
            EXPECT_TRUE(ev.empty()) << "pos " << c.pos;
        } else {
            ASSERT_EQ(ev.size(), 1u) << "pos " << c.pos;
            EXPECT_EQ(KindOf(ev[0]), c.expectKind) << "pos " << c.pos;
            // The first record's delta counts from the start of the frame, so here it equals the
            // write's own cycle.
            EXPECT_EQ(ev[0].delta, At(100, c.pos));
        }
        EXPECT_EQ(g_lineWindows[100].start, c.start) << "pos " << c.pos;
        EXPECT_EQ(g_lineWindows[100].end, c.end) << "pos " << c.pos;
        // A trick changes its own line only; the next one keeps the normal end.
        EXPECT_EQ(g_lineWindows[101].end, 416);
    }
}

TEST_F(Shifter, SyncTricksNeedTheDisplayAndModeZero) {
    Sync(0, At(100, 388));  // display not enabled
    g_displayEnabled = 1;
    Sync(1, At(101, 388));  // external sync bit set
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(g_lineWindows[100].end, 416);
    EXPECT_EQ(g_lineWindows[101].end, 416);
    // Line 63 enables the display by itself.
    Sync(0, At(63, 388));
    EXPECT_EQ(g_displayEnabled, 1);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(g_lineWindows[63].end, 504);
}

TEST_F(Shifter, BorderOpeningWindows) {
    // Both ranges include their ends, 17184 to 17424 for the top and 133924 to 134752 for the
    // bottom, and the cases four cycles outside open nothing. Value 2 opens nothing even in the
    // middle of the top range.
    const struct {
        int32_t now;
        uint32_t v;
        bool top, bottom;
    } cases[] = {
        {17184, 0, true, false},   {17424, 0, true, false},  {17180, 0, false, false}, {17428, 0, false, false},
        {17300, 1, true, false},   {133924, 0, false, true}, {134752, 0, false, true}, {133920, 0, false, false},
        {134756, 0, false, false}, {17300, 2, false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        Sync(c.v, c.now);
        EXPECT_EQ(g_topBorderOpen, c.top ? 1 : 0) << c.now;
        EXPECT_EQ(g_bottomBorderOpen, c.bottom ? 1 : 0) << c.now;
        // Opening either border also turns the display on, which SetUp left off.
        EXPECT_EQ(g_displayEnabled, (c.top || c.bottom) ? 1 : 0) << c.now;
    }
    // Mode 1 opens the top border but never makes a line event.
    SetUp();
    // At 512 cycles a line this is cycle 17408, still inside the top range.
    Sync(1, At(34, 0));
    EXPECT_EQ(g_topBorderOpen, 1);
    EXPECT_TRUE(Events().empty());
}

TEST_F(Shifter, ResolutionWritesByPosition) {
    // A write of 0 from 32 to 44 records its distance from 32, so 36 gives 4. A 2 from 8 to 16
    // moves the start to 44, and from 164 to 176 it pulls the end in to 204. Other positions give
    // the plain record 0x22 with the stored mode.
    const struct {
        uint32_t v;
        int32_t pos;
        int kind;
        int32_t value;
        int32_t start, end;
    } cases[] = {
        {1, 24, 0x32, 1, 96, 416},   {1, 28, 0x22, 1, 96, 416},  {0, 32, 0x34, 0, 96, 416},
        {0, 36, 0x34, 4, 96, 416},   {0, 40, 0x34, 8, 96, 416},  {0, 44, 0x34, 12, 96, 416},
        {0, 48, 0x22, 0, 96, 416},   {2, 8, 0x26, -1, 44, 416},  {2, 12, 0x26, -1, 44, 416},
        {3, 16, 0x26, -1, 44, 416},  {2, 20, 0x22, 2, 96, 416},  {2, 164, 0x28, -1, 96, 204},
        {2, 176, 0x28, -1, 96, 204}, {2, 180, 0x22, 2, 96, 416}, {0xFF, 300, 0x22, 3, 96, 416},
    };
    for (const auto& c : cases) {
        SetUp();
        g_displayEnabled = 1;
        Resolution(c.v, At(120, c.pos));
        const auto ev = Events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(KindOf(ev[0]), c.kind) << c.v << " at " << c.pos;
        // A value of -1 marks a record whose value the case does not check.
        if (c.value >= 0) {
            EXPECT_EQ(ev[0].value, c.value) << c.v << " at " << c.pos;
        }
        EXPECT_EQ(g_lineWindows[120].start, c.start) << c.v << " at " << c.pos;
        EXPECT_EQ(g_lineWindows[120].end, c.end) << c.v << " at " << c.pos;
        // Only the low two bits count, so 3 at 16 opens the left side just as 2 does, and 0xFF is
        // stored as 3.
        EXPECT_EQ(g_shifterRegs[0x60], c.v & 3);
    }
}

// With the display on, the same positions would give 0x26 and 0x34. The second delta is 512 + 24 =
// 536 cycles, counted from the record before.
TEST_F(Shifter, ResolutionOutsideTheDisplayIsAPlainWrite) {
    Resolution(2, At(120, 12));
    Resolution(0, At(121, 36));
    const auto ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(KindOf(ev[0]), 0x22);
    EXPECT_EQ(ev[0].value, 2);
    EXPECT_EQ(KindOf(ev[1]), 0x22);
    EXPECT_EQ(ev[1].delta, At(121, 36) - At(120, 12));
    EXPECT_EQ(g_lineWindows[120].start, 96);
}

// A byte write sets both bytes of its colour, whichever half it addressed;
// the record carries the whole colour, swapped.
TEST_F(Shifter, PaletteRecordsCarryTheSwappedColour) {
    SR::WritePaletteByte(0xff8240, 0x01, nullptr, 100);
    SR::WritePaletteByte(0xff8241, 0x23, nullptr, 104);
    SR::WritePaletteWord(0xff8242, 0x0123, nullptr, 112);
    SR::WritePaletteWord(0xff825e, 0x0777, nullptr, 112);
    const auto ev = Events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(KindOf(ev[0]), 0);
    EXPECT_EQ(ev[0].value, 0x0101);
    EXPECT_EQ(KindOf(ev[1]), 0);
    EXPECT_EQ(ev[1].value, 0x2323);
    EXPECT_EQ(g_shifterRegs[0x40], 0x23);
    EXPECT_EQ(g_shifterRegs[0x41], 0x23);
    EXPECT_EQ(KindOf(ev[2]), 2);
    EXPECT_EQ(ev[2].value, 0x2301);
    EXPECT_EQ(ev[2].delta, 8);
    // The kind of a colour record is its byte offset from 0xff8240, here 0x5e - 0x40.
    EXPECT_EQ(KindOf(ev[3]), 0x1E);
    EXPECT_EQ(ev[3].value, 0x7707);
    EXPECT_EQ(ev[3].delta, 0);  // same cycle: no lower bound
    EXPECT_EQ(g_shifterRegs[0x42], 0x01);
    EXPECT_EQ(g_shifterRegs[0x43], 0x23);
}

TEST_F(Shifter, LineOffsetIsLoggedOnBothMachines) {
    SR::WriteLineOffset(0xff820f, 0x50, nullptr, 500);
    const auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    // The offset written travels in the upper half of kind, above the code 0x2C, and value stays
    // 0, so the whole field is compared.
    EXPECT_EQ(static_cast<uint32_t>(ev[0].kind), 0x0050002Cu);
    EXPECT_EQ(ev[0].value, 0);
    EXPECT_EQ(g_shifterRegs[0x0f], 0x50);
}

// The first half runs as an ST, where the low base byte and the counter ignore writes and the STE
// rows read as all ones. Base writes make no record on either machine.
TEST_F(Shifter, BaseAndCounterRegisters) {
    SR::WriteBaseHigh(0xff8201, 0x07, nullptr, 0);
    SR::WriteBaseMid(0xff8203, 0x80, nullptr, 0);
    SR::WriteBaseLow(0xff820d, 0x22, nullptr, 0);  // ignored on the ST
    SR::WriteCounterHigh(0xff8205, 0x01, nullptr, 0);
    EXPECT_EQ(g_videoBase, 0x078000);
    EXPECT_EQ(g_shifterRegs[0x0d], 0);
    EXPECT_EQ(g_videoCounter, 0);
    EXPECT_EQ(SR::ReadSteByte(0xff820d, nullptr, 0), 0xFFu);
    EXPECT_EQ(SR::ReadSteWord(0xff8264, nullptr, 0), 0xFFFFu);
    EXPECT_TRUE(Events().empty());

    Machine = 1;
    SR::WriteBaseLow(0xff820d, 0x22, nullptr, 0);
    // The low byte joins the high and middle bytes already stored.
    EXPECT_EQ(g_videoBase, 0x078022);
    EXPECT_EQ(SR::ReadSteByte(0xff820d, nullptr, 0), 0x22u);
    g_videoCounter = 0x3F8000;
    // Each write replaces one byte of the running counter: 0x3F8000 becomes 0xC18000, then
    // 0xC12300, then 0xC12346.
    SR::WriteCounterHigh(0xff8205, 0xC1, nullptr, 40);
    SR::WriteCounterMid(0xff8207, 0x23, nullptr, 48);
    SR::WriteCounterLow(0xff8209, 0x46, nullptr, 52);
    EXPECT_EQ(g_videoCounter, 0xC12346);
    const auto ev = Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(KindOf(ev[0]), 0x20);
    // The counter keeps all 24 bits, but the record drops the top two: 0xC18000 becomes 0x018000.
    EXPECT_EQ(ev[0].value, 0x018000);  // the position in emulated memory
    EXPECT_EQ(ev[2].value, 0x012346);
    EXPECT_EQ(ev[2].delta, 4);
}

// A write at or past the frame's last cycle leaves every window alone.
TEST_F(Shifter, TricksPastTheFrameTouchNoWindow) {
    // On a line inside the frame these two writes would move the end to 504 and the start to 44.
    // Here both are still recorded, but no line's window may change.
    g_displayEnabled = 1;
    Sync(0, At(313, 388));
    Resolution(2, At(320, 12));
    EXPECT_EQ(Events().size(), 2u);
    for (const LineWindow& w : g_lineWindows) {
        EXPECT_EQ(w.start, 96);
        EXPECT_EQ(w.end, 416);
    }
}

}  // namespace
