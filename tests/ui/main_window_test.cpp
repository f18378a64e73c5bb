// The main window's pump and the menu shell on the headless host: where
// events go, what opens and closes the menu, the cursor, quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless_host.h"
#include "machine/app.h"
#include "ui/main_window.h"
#include "ui/menu_pages.h"
#include "video/display.h"

namespace {

std::vector<std::string> g_seen;

// A panel that notes the events it gets and its own end.
class NotingPanel : public MenuPanel {
public:
    explicit NotingPanel(int32_t page) : page_(page) {}
    ~NotingPanel() override { g_seen.push_back("closed " + std::to_string(page_)); }
    int32_t Page() const override { return page_; }
    bool Contains(int, int y) const override { return page_ == MenuClosed ? y < 32 : y >= 32; }
    void OnEvent(const HostEvent& e) override {
        g_seen.push_back(std::to_string(page_) + " event " + std::to_string(e.type));
        // A click on the page at y 500 leaves the menu from inside the page.
        if (e.type == HostEvent::MouseDown && e.y == 500) {
            ShowMenuPage(MenuClosed);
            App::SetRunState(RunState::Running);
        }
    }
    int32_t page_;
};

template <int32_t Page>
MenuPanel* MakeNoting() {
    return new NotingPanel(Page);
}

HostEvent Event(HostEvent::Type type, int x = 0, int y = 0, int key = 0) {
    HostEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    e.key = key;
    e.button = 1;
    return e;
}

class MainWindow : public ::testing::Test {
protected:
    HeadlessHost host;
    MenuPanelFactory savedTabBar = g_tabBarFactory;
    MenuPanelFactory savedPages[MenuPageCount];

    void SetUp() override {
        std::copy(std::begin(g_menuPageFactories), std::end(g_menuPageFactories), savedPages);
        g_tabBarFactory = MakeNoting<MenuClosed>;
        g_menuPageFactories[0] = MakeNoting<0>;
        g_menuPageFactories[1] = MakeNoting<1>;
        g_menuPageFactories[2] = MakeNoting<2>;
        g_menuPageFactories[3] = MakeNoting<3>;
        g_seen.clear();
        g_currentPage = MenuClosed;
        g_runState = RunState::Menu;
        g_host = &host;
        CreateMainWindow(&host);
        ASSERT_EQ(g_mainWindow, &host);
    }
    void TearDown() override {
        CloseMenuDialogs();
        Display3D::Release();
        g_currentPage = MenuClosed;
        g_runState = RunState::Shutdown;
        g_mainWindow = nullptr;
        g_host = nullptr;
        g_tabBarFactory = savedTabBar;
        std::copy(std::begin(savedPages), std::end(savedPages), g_menuPageFactories);
    }
};

TEST_F(MainWindow, ShowMenuPageOpensSwitchesAndCloses) {
    ShowMenuPage(1);
    ASSERT_NE(g_tabBarWindow, nullptr);
    ASSERT_NE(g_pageWindow, nullptr);
    EXPECT_EQ(g_pageWindow->Page(), 1);
    EXPECT_TRUE(host.CursorVisible());
    MenuPanel* tabBar = g_tabBarWindow;
    MenuPanel* page = g_pageWindow;
    ShowMenuPage(1);  // already shown: the page keeps its state
    EXPECT_EQ(g_pageWindow, page);
    EXPECT_TRUE(g_seen.empty());

    ShowMenuPage(2);  // the tab bar stays, the page is made anew
    EXPECT_EQ(g_tabBarWindow, tabBar);
    EXPECT_EQ(g_pageWindow->Page(), 2);
    EXPECT_EQ(g_currentPage, 2);
    PumpMessages();  // panels closed go once the events are handled
    EXPECT_EQ(g_seen, (std::vector<std::string>{"closed 1"}));

    ShowMenuPage(MenuClosed);
    EXPECT_EQ(g_tabBarWindow, nullptr);
    EXPECT_EQ(g_pageWindow, nullptr);
    EXPECT_FALSE(host.CursorVisible());
    PumpMessages();
    EXPECT_EQ(g_seen.size(), 3u);
    ShowMenuPage(MenuClosed);  // the second close does nothing
    EXPECT_EQ(g_seen.size(), 3u);
}

// Mouse events go to the panel under the pointer; keys and text to the page.
// With no menu open they reach no panel.
TEST_F(MainWindow, PumpForwardsEventsToThePanels) {
    ShowMenuPage(3);
    host.ScriptEvent(1, Event(HostEvent::MouseDown, 100, 10));
    host.ScriptEvent(1, Event(HostEvent::MouseMove, 100, 300));
    host.ScriptEvent(1, Event(HostEvent::KeyDown, 0, 0, 0x1E));
    host.ScriptEvent(1, Event(HostEvent::KeyUp, 0, 0, 0x1E));
    host.ScriptEvent(1, Event(HostEvent::Text));
    host.ScriptEvent(1, Event(HostEvent::SystemKeyDown, 0, 0, 0x3E));
    EXPECT_FALSE(PumpMessages());
    const std::vector<std::string> expected = {
        "-1 event " + std::to_string(HostEvent::MouseDown), "3 event " + std::to_string(HostEvent::MouseMove),
        "3 event " + std::to_string(HostEvent::KeyDown), "3 event " + std::to_string(HostEvent::KeyUp),
        "3 event " + std::to_string(HostEvent::Text)};
    EXPECT_EQ(g_seen, expected);
    EXPECT_EQ(host.MenuPaints(), 1);  // the open menu is painted after the events

    ShowMenuPage(MenuClosed);
    g_seen.clear();
    host.ScriptEvent(2, Event(HostEvent::KeyDown, 0, 0, 0x1E));
    host.ScriptEvent(2, Event(HostEvent::MouseDown, 100, 10));
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(g_seen, (std::vector<std::string>{"closed -1", "closed 3"}));
    EXPECT_EQ(host.MenuPaints(), 1);
}

// A page that leaves the menu while it handles an event is closed after it.
TEST_F(MainWindow, APageMayCloseTheMenuFromItsOwnEvent) {
    ShowMenuPage(1);
    host.ScriptEvent(1, Event(HostEvent::MouseDown, 100, 500));
    host.ScriptEvent(1, Event(HostEvent::MouseDown, 100, 500));  // reaches no panel now
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(g_currentPage, MenuClosed);
    EXPECT_EQ(g_runState, RunState::Running);
    EXPECT_EQ(g_seen,
              (std::vector<std::string>{"1 event " + std::to_string(HostEvent::MouseDown), "closed -1", "closed 1"}));
}

TEST_F(MainWindow, CloseQuitsAndActivationHidesTheCursorWhileRunning) {
    struct Case {
        int32_t state;
        bool cursorAfter;
    };
    for (const Case c :
         {Case{RunState::Running, false}, Case{RunState::DebugRunning, false}, Case{RunState::Menu, true}}) {
        g_runState = c.state;
        host.ShowCursor(true);
        host.ScriptEvent(host.Turns() + 1, Event(HostEvent::Activate));
        EXPECT_FALSE(PumpMessages());
        EXPECT_EQ(host.CursorVisible(), c.cursorAfter) << c.state;
    }
    host.ScriptEvent(host.Turns() + 1, Event(HostEvent::SystemKeyDown, 0, 0, 0x3E));  // Alt+F4 does nothing
    EXPECT_FALSE(PumpMessages());
    host.ScriptEvent(host.Turns() + 1, Event(HostEvent::Close));
    EXPECT_TRUE(PumpMessages());
    EXPECT_FALSE(PumpMessages());  // reported once
}

// The placeholder tab bar: a page's box opens that page, Run leaves the menu.
TEST_F(MainWindow, PlaceholderTabBar) {
    g_tabBarFactory = savedTabBar;
    std::copy(std::begin(savedPages), std::end(savedPages), g_menuPageFactories);
    ShowMenuPage(1);
    const auto click = [&](int box) {
        const PlaceholderTabBar::Box b = PlaceholderTabBar::BoxAt(box);
        host.ScriptEvent(host.Turns() + 1, Event(HostEvent::MouseDown, b.x + 3, b.y + 3));
        PumpMessages();
    };
    click(2);
    EXPECT_EQ(g_currentPage, 2);
    EXPECT_EQ(g_menuPage, 2);
    EXPECT_EQ(PlaceholderTabBar::BoxUnder(2, 2), -1);
    click(PlaceholderTabBar::RunBox);
    EXPECT_EQ(g_currentPage, MenuClosed);
    EXPECT_EQ(g_runState, RunState::Running);
    g_menuPage = MenuPageDisk;
}

// The pump resets a lost device once it can be reset.
TEST_F(MainWindow, PumpRestoresALostDevice) {
    ASSERT_TRUE(Display3D::Init(&host));
    host.display.state = DeviceState::Lost;
    PumpMessages();
    EXPECT_EQ(host.display.resets, 0);
    host.display.state = DeviceState::NotReset;
    PumpMessages();
    EXPECT_EQ(host.display.resets, 1);
}

}  // namespace
