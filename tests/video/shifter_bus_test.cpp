// The shifter's page rows as the processor reaches them through the I/O bus:
// which byte of a word write each register takes, the counter reads with the
// +10 on the middle byte, and the STE-only rows on an ST.
#include <string>

#include "tests/machine/machine_fixture.h"
#include "video/shifter.h"
#include "video/video_counter.h"

namespace {

using MachineTest::Kind;
using MachineTest::MachineFixture;

class ShifterBus : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        g_displayEnabled = g_topBorderOpen = g_bottomBorderOpen = 0;
        VideoCounter::ResetLineWindows();
    }
};

// Sync and resolution live at the even address and take the high byte of a
// word; the line offset and the base bytes at the odd one take the low byte.
TEST_F(ShifterBus, WordWritesPassTheRegistersByte) {
    Run({{Kind::WriteWord, 0xff820a, 0x0200}});
    EXPECT_EQ(g_shifterRegs[0x0a], 2);
    Run({{Kind::WriteWord, 0xff820a, 0x0002}});
    EXPECT_EQ(g_shifterRegs[0x0a], 0);
    Run({{Kind::WriteWord, 0xff8260, 0x0100}});
    EXPECT_EQ(g_shifterRegs[0x60], 1);
    Run({{Kind::WriteWord, 0xff820e, 0x0050}});
    EXPECT_EQ(g_shifterRegs[0x0f], 0x50);
    Run({{Kind::WriteWord, 0xff8200, 0xAA07}, {Kind::WriteWord, 0xff8202, 0xBB80}});
    EXPECT_EQ(g_videoBase, 0x078000);
    Run({{Kind::WriteWord, 0xff8242, 0x0123}});
    EXPECT_EQ(g_shifterRegs[0x42], 0x01);
    EXPECT_EQ(g_shifterRegs[0x43], 0x23);

    ASSERT_EQ(g_videoEventWrite - g_videoEvents, 3);  // resolution, line offset, palette
    EXPECT_EQ(g_videoEvents[0].kind & 0xFFFF, 0x22);
    EXPECT_EQ(static_cast<uint32_t>(g_videoEvents[1].kind), 0x0050002Cu);
    EXPECT_EQ(g_videoEvents[2].kind & 0xFFFF, 2);
    EXPECT_EQ(g_videoEvents[2].value, 0x2301);
}

// The processor puts a byte write's value on both halves of the data bus and
// the shifter takes the whole word: a byte to either half of a colour sets
// both halves, on both machines, and the colour record carries that word.
TEST_F(ShifterBus, ByteWritesSetTheWholeColour) {
    const struct {
        const char* what;
        uint16_t before;
        uint32_t address;
        uint8_t byte;
        uint16_t colour;
    } cases[] = {
        {"black after white, as a border's last write", 0x0FFF, 0xff8240, 0x00, 0x0000},
        {"7 to the high half", 0x0000, 0xff8240, 0x07, 0x0707},
        {"the low half of colour 15", 0x0123, 0xff825f, 0x45, 0x4545},
        {"the high half of colour 5", 0x0777, 0xff824a, 0x0F, 0x0F0F},
    };
    for (int ste = 0; ste < 2; ++ste)
        for (const auto& c : cases) {
            SetUp();
            Machine = ste;
            const uint32_t even = c.address & ~1u;
            const auto o = Run({{Kind::WriteWord, even, c.before},
                                {Kind::WriteByte, c.address, c.byte},
                                {Kind::ReadWord, even},
                                {Kind::ReadByte, c.address ^ 1}});
            const std::string where = std::string(c.what) + (ste ? " on an STE" : " on an ST");
            ASSERT_FALSE(o.busError) << where;
            ASSERT_EQ(o.values.size(), 4u) << where;
            EXPECT_EQ(o.values[2], c.colour) << where;
            EXPECT_EQ(o.values[3], c.colour & 0xFFu) << where << ": the other half";
            ASSERT_EQ(g_videoEventWrite - g_videoEvents, 2) << where;
            EXPECT_EQ(g_videoEvents[1].kind & 0xFFFF, static_cast<int32_t>(even & 0x1E)) << where;
            EXPECT_EQ(g_videoEvents[1].value, ((c.colour & 0xFF) << 8) | (c.colour >> 8)) << where;
        }
}

TEST_F(ShifterBus, RightBorderThroughTheBus) {
    g_displayEnabled = 1;
    Run({{Kind::WriteWord, 0xff820a, 0x0000}}, false, 100 * 512 + 388);
    EXPECT_EQ(g_lineWindows[100].end, 504);
    ASSERT_EQ(g_videoEventWrite - g_videoEvents, 1);
    EXPECT_EQ(g_videoEvents[0].kind & 0xFFFF, 0x24);
    EXPECT_EQ(g_videoEvents[0].delta, 100 * 512 + 388);
}

TEST_F(ShifterBus, CounterReadsAddTenOnTheMiddleByteOnly) {
    g_videoCounter = 0x0781F6;
    const auto o = Run({{Kind::ReadByte, 0xff8205},
                        {Kind::ReadByte, 0xff8207},
                        {Kind::ReadByte, 0xff8209},
                        {Kind::ReadWord, 0xff8204},
                        {Kind::ReadWord, 0xff8206},
                        {Kind::ReadWord, 0xff8208}});
    ASSERT_EQ(o.values.size(), 6u);
    EXPECT_EQ(o.values[0], 0x07u);
    EXPECT_EQ(o.values[1], 0x82u);  // 0x0781F6 + 10 = 0x078200
    EXPECT_EQ(o.values[2], 0xF6u);
    EXPECT_EQ(o.values[3], 0xFF07u);
    EXPECT_EQ(o.values[4], 0xFF82u);
    EXPECT_EQ(o.values[5], 0xFFF6u);
}

// Reads made in the middle of line 100 see the counted fetches.
TEST_F(ShifterBus, CounterReadsFollowTheBeam) {
    g_videoCounter = 0x078000;
    const int32_t at = 100 * 512 + 200;  // 37 lines of 160 bytes and (220 - 96) / 2 bytes
    const auto o = Run({{Kind::ReadByte, 0xff8207}, {Kind::ReadByte, 0xff8209}}, false, at);
    const uint32_t counter = 0x078000 + 37 * 160 + 62;
    EXPECT_EQ(o.values[0], ((counter + 10) >> 8) & 0xFF);
    EXPECT_EQ(o.values[1], counter & 0xFF);
}

TEST_F(ShifterBus, SteRowsOnTheSt) {
    const auto st = Run({{Kind::ReadByte, 0xff820d},
                         {Kind::ReadWord, 0xff8262},
                         {Kind::ReadWord, 0xff8264},
                         {Kind::WriteByte, 0xff8205, 0x12},
                         {Kind::WriteByte, 0xff8265, 0x12}});
    EXPECT_FALSE(st.busError);
    EXPECT_EQ(st.values[0], 0xFFu);
    EXPECT_EQ(st.values[1], 0xFFFFu);
    EXPECT_EQ(st.values[2], 0xFFFFu);
    EXPECT_EQ(g_videoCounter, 0);
    EXPECT_EQ(g_shifterRegs[0x65], 0);
    EXPECT_EQ(g_videoEventWrite, g_videoEvents);

    Machine = 1;
    const auto ste = Run({{Kind::WriteByte, 0xff8205, 0x12}, {Kind::ReadWord, 0xff8262}});
    EXPECT_FALSE(ste.busError);
    EXPECT_EQ(g_videoCounter, 0x120000);
    EXPECT_EQ(ste.values[1], 0xFFFFu);
    ASSERT_EQ(g_videoEventWrite - g_videoEvents, 1);
    EXPECT_EQ(g_videoEvents[0].kind & 0xFFFF, 0x20);
    EXPECT_EQ(g_videoEvents[0].value, 0x120000);
    Machine = 0;
}

}  // namespace
