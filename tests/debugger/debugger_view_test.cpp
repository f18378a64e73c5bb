// The debugger page's view in the SDL host under SDL's dummy video driver:
// the painted panes stand at the places the mouse formulas use, and an idle
// menu that paints the page every turn reads no memory for it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "debugger/debugger_page.h"
#include "tests/host/sdl_fixture.h"
#include "ui/views/menu_view.h"

namespace {

int g_countedReads = 0;
uint32_t CountingRead(uint32_t, const MemoryRegion*, int32_t) {
    ++g_countedReads;
    return 0x4242;
}

class DebuggerViewTest : public SdlFixture {
protected:
    void TearDown() override {
        if (saved_ != nullptr) g_cpu.supervisorRegions.readWord = saved_;
        SdlFixture::TearDown();
    }
    const MemoryRegion* saved_ = nullptr;
};

TEST_F(DebuggerViewTest, IdlePageReadsNothingAndShowsThePanesInPlace) {
    MenuView::Install();
    ScratchDir::Write("run.ini", FrameTest::SettingsText(FrameTest::RomPath("idle")));
    ASSERT_FALSE(Start("-autorun run.ini -debug", &sdl).has_value());
    ASSERT_TRUE(Turns(2));

    // A counting handler in front of the supervisor's word reads, over the
    // bytes the memory pane shows.
    std::vector<MemoryRegion> list = {{0x10200, 0x1027F, {}, 0}};
    list[0].handler.read = CountingRead;
    for (const MemoryRegion* r = g_cpu.supervisorRegions.readWord;; ++r) {
        list.push_back(*r);
        if (r->first == RegionListEnd) break;
    }
    saved_ = g_cpu.supervisorRegions.readWord;
    g_cpu.supervisorRegions.readWord = list.data();
    g_memoryViewStart = g_memoryCaret = 0x10200;

    g_menuPage = MenuPageDebugger;
    App::SetRunState(RunState::Menu);
    ASSERT_TRUE(Turns(1));
    ASSERT_EQ(g_currentPage, MenuPageDebugger);
    const int drawn = g_countedReads;
    EXPECT_GT(drawn, 0);
    ASSERT_TRUE(Turns(100));
    EXPECT_EQ(g_countedReads, drawn);

    // The PC's row (the first) on blue, the memory dump's "42" bytes lit.
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(sdl.Device()->ReadPixels(argb, &w, &h));
    ASSERT_EQ(w, 800);
    auto at = [&](int x, int y) { return argb[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    const Rect dis = DebuggerPage::PaneRect(DebuggerId::Disassembly);
    EXPECT_EQ(at(dis.x + 300, dis.y + 1), DebuggerColour::PcBack);
    EXPECT_EQ(at(dis.x + 300, dis.y + 17), DebuggerColour::Back);
    const Rect mem = DebuggerPage::PaneRect(DebuggerId::Memory);
    int lit = 0;
    for (int y = 4; y < 12; ++y)
        for (int x = 64; x < 80; ++x) lit += at(mem.x + x, mem.y + y) == DebuggerColour::Text;
    EXPECT_GT(lit, 10);
    EXPECT_EQ(at(mem.x + 64 + 20, mem.y + 8), DebuggerColour::Back);  // between two bytes
}

}  // namespace
