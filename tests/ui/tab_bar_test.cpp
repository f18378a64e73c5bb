// The tab bar: hit tests, the lit rule, release-over-the-button clicks, Run
// without a TOS and the Quit question.
#include <gtest/gtest.h>

#include "config/rom_list.h"
#include "ui/main_window.h"
#include "tests/ui/menu_fixture.h"
#include "ui/tab_bar.h"

namespace {

using MenuTest::Box;

// Moves a pointer over a TabBar and releases the left button at points taken from the bar's own
// button rectangles, then checks what changed. Results are read from globals such as g_hoveredTab,
// g_menuPage, g_currentPage, g_runState and g_quitPosted, and from the message boxes collected in
// dialogs. Set-up puts the menu on the disk page with no TOS loaded, so a test that needs another
// state sets it itself. The globals outlive a single bar, so tests that loop over cases reset what
// the previous row may have left.
class TabBarTest : public MenuTest::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        g_menuPage = TabDisk;
        ShowMenuPage(TabDisk);
        g_tosLoaded = 0;
    }
    // Halving rounds down, so for a width of 1 or more the point stays inside the button: x 100
    // and w 45 give 122.
    static int CentreX(int b) { return TabBar::ButtonRect(b).x + TabBar::ButtonRect(b).w / 2; }
    static int CentreY(int b) { return TabBar::ButtonRect(b).y + TabBar::ButtonRect(b).h / 2; }
};

TEST_F(TabBarTest, HitTestFindsTheButtonUnderThePointer) {
    struct Case {
        bool debug;
        int x, y;
        int hovered;
    };
    const Rect disk = TabBar::ButtonRect(TabDisk);
    const Rect quit = TabBar::ButtonRect(TabQuit);
    // The edge rows pin a half-open rectangle: with x 100 and a width of 40, 100 to 139 hit the
    // button and 140 misses.
    const Case cases[] = {
        {false, CentreX(TabDebugger), CentreY(TabDebugger), -1},  // no debugger button without -debug
        {true, CentreX(TabDebugger), CentreY(TabDebugger), TabDebugger},
        {false, disk.x, disk.y, TabDisk},  // left and top edges are inside
        {false, disk.Right() - 1, disk.Bottom() - 1, TabDisk},
        {false, disk.Right(), disk.y, -1},  // right and bottom edges are not
        {false, disk.x, disk.Bottom(), -1},
        {false, CentreX(TabOptions), CentreY(TabOptions), TabOptions},
        {false, CentreX(TabSnapshot), CentreY(TabSnapshot), TabSnapshot},
        {false, CentreX(TabRun), CentreY(TabRun), TabRun},
        {false, quit.Right() - 1, quit.y, TabQuit},
        {false, 10, 10, -1},  // the logo
        {false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        TabBar bar(c.debug);
        // Starts from a stale value, so a row expecting -1 passes only if the move really clears
        // the hover.
        g_hoveredTab = 3;
        bar.OnMouseMove(c.x, c.y);
        EXPECT_EQ(g_hoveredTab, c.hovered) << "at " << c.x << "," << c.y << (c.debug ? " with -debug" : "");
    }
}

TEST_F(TabBarTest, LitButtonsAreTheCurrentPageAndTheHoveredOne) {
    TabBar bar(false);
    bar.OnMouseMove(CentreX(TabRun), CentreY(TabRun));
    for (int b = 0; b < TabButtonCount; ++b) EXPECT_EQ(bar.Lit(b), b == TabDisk || b == TabRun) << b;
    bar.OnMouseMove(0, 0);
    for (int b = 0; b < TabButtonCount; ++b) EXPECT_EQ(bar.Lit(b), b == TabDisk) << b;
    // The debugger's button is never lit without -debug, even as the current page.
    ShowMenuPage(TabDebugger);
    EXPECT_FALSE(bar.Lit(TabDebugger));
    // The hover was cleared by the move to (0, 0), so this new bar is lit by the current page
    // alone.
    EXPECT_TRUE(TabBar(true).Lit(TabDebugger));
}

TEST_F(TabBarTest, OnlyTheReleaseCountsWithTheButtonUnderItThen) {
    TabBar bar(false);
    bar.OnMouseMove(CentreX(TabSnapshot), CentreY(TabSnapshot));  // pressed here...
    bar.OnMouseMove(CentreX(TabOptions), CentreY(TabOptions));    // ...released here
    bar.OnLeftButtonUp(CentreX(TabOptions), CentreY(TabOptions));
    EXPECT_EQ(g_menuPage, TabOptions);
    EXPECT_EQ(g_currentPage, TabOptions);
    EXPECT_EQ(g_hoveredTab, TabOptions);

    // A release over no button only runs the hit test.
    bar.OnMouseMove(5, 5);
    bar.OnLeftButtonUp(5, 5);
    EXPECT_EQ(g_currentPage, TabOptions);
    // Without -debug a click where the debugger's button would be does nothing.
    bar.OnMouseMove(CentreX(TabDebugger), CentreY(TabDebugger));
    bar.OnLeftButtonUp(CentreX(TabDebugger), CentreY(TabDebugger));
    EXPECT_EQ(g_currentPage, TabOptions);
    EXPECT_EQ(g_menuPage, TabOptions);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(TabBarTest, RunIsRefusedWithoutATosAndLeavesTheMenuWithOne) {
    TabBar bar(false);
    bar.OnMouseMove(CentreX(TabRun), CentreY(TabRun));
    bar.OnLeftButtonUp(CentreX(TabRun), CentreY(TabRun));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], (Box{"Unable to run, no TOS ROM selected!\nPlease select a TOS ROM in the options.",
                                     "Can't run...", MessageStyle::Warning}));
    EXPECT_EQ(g_runState, RunState::Menu);
    EXPECT_EQ(g_currentPage, TabDisk);

    // The box list is not cleared here, so a count still at 1 below means the second release
    // raised no new box.
    g_tosLoaded = 1;
    bar.OnLeftButtonUp(CentreX(TabRun), CentreY(TabRun));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(g_runState, RunState::Running);
    // Leaving the menu sets the current page to -1, while g_menuPage keeps the disk page.
    EXPECT_EQ(g_currentPage, -1);
    EXPECT_EQ(g_hoveredTab, -1) << "no tab lit by hovering when the menu opens again";
    EXPECT_EQ(g_menuPage, TabDisk);
}

TEST_F(TabBarTest, QuitAsksWhenConfirmQuitIsSet) {
    const Box question{"Do you really want to quit Ostra?", "Quit...", MessageStyle::QuestionYesNo};
    struct Case {
        int confirm;
        MessageAnswer answer;
        bool quits;
        size_t boxes;
    };
    // The first row scripts a No yet expects a quit: with confirmation off the answer is never
    // asked for.
    const Case cases[] = {
        {0, MessageAnswer::No, true, 0},
        {1, MessageAnswer::No, false, 1},
        {1, MessageAnswer::Yes, true, 1},
    };
    for (const Case& c : cases) {
        // Labels the rows 0, 10 and 11: tens for the confirm setting, units for a Yes.
        SCOPED_TRACE(c.confirm * 10 + (c.answer == MessageAnswer::Yes));
        dialogs.boxes.clear();
        dialogs.answers = {c.answer};
        // The first row leaves this true, which would fail the second, where No must not quit.
        g_quitPosted = false;
        bConfirmQuit = c.confirm;
        TabBar bar(false);
        bar.OnMouseMove(CentreX(TabQuit), CentreY(TabQuit));
        bar.OnLeftButtonUp(CentreX(TabQuit), CentreY(TabQuit));
        EXPECT_EQ(g_quitPosted, c.quits);
        // Has to stop the test on a wrong count, since boxes[0] is read next.
        ASSERT_EQ(dialogs.boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(dialogs.boxes[0], question);
        }
        // The release position counts as (0, 0) after the question.
        EXPECT_EQ(g_hoveredTab, -1);
        for (int b = 0; b < TabButtonCount; ++b) EXPECT_EQ(bar.Lit(b), b == TabDisk) << b;
    }
}

}  // namespace
