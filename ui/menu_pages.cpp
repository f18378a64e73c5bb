// The menu's panels until the tab bar and the pages exist: the pages are
// empty placeholders that take the window's events and do nothing with them;
// the placeholder tab bar switches pages and runs the machine, so that the
// menu opens, switches and closes with the run states.
#include "ui/menu_pages.h"

#include "debugger/debugger_page.h"
#include "machine/app.h"
#include "ui/main_window.h"
#include "ui/menu_panel.h"

namespace PlaceholderTabBar {

Box BoxAt(int index) { return {8 + index * 158, 4, 150, 24}; }

int BoxUnder(int x, int y) {
    for (int i = 0; i < Boxes; ++i) {
        const Box b = BoxAt(i);
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return i;
    }
    return -1;
}

}  // namespace PlaceholderTabBar

namespace {

constexpr int TabBarHeight = 32;

class PlaceholderTabBarPanel : public MenuPanel {
public:
    int32_t Page() const override { return MenuClosed; }
    bool Contains(int, int y) const override { return y < TabBarHeight; }
    void OnEvent(const HostEvent& e) override {
        if (e.type != HostEvent::MouseDown || e.button != 1) return;
        const int box = PlaceholderTabBar::BoxUnder(e.x, e.y);
        if (box == PlaceholderTabBar::RunBox) {
            ShowMenuPage(MenuClosed);
            App::SetRunState(RunState::Running);
        } else if (box >= 0) {
            g_menuPage = box;
            ShowMenuPage(box);
        }
    }
};

class PlaceholderPage : public MenuPanel {
public:
    explicit PlaceholderPage(int32_t page) : page_(page) {}
    int32_t Page() const override { return page_; }
    bool Contains(int, int y) const override { return y >= TabBarHeight; }
    void OnEvent(const HostEvent&) override {}

private:
    int32_t page_;
};

MenuPanel* MakeTabBar() { return new PlaceholderTabBarPanel; }

template <int32_t Page>
MenuPanel* MakePage() {
    return new PlaceholderPage(Page);
}

}  // namespace

MenuPanelFactory g_tabBarFactory = MakeTabBar;
MenuPanelFactory g_menuPageFactories[MenuPageCount] = {
    MakeDebuggerPageModelPanel,
    MakePage<MenuPageDisk>,
    MakePage<MenuPageOptions>,
    MakePage<MenuPageSnapshot>,
};
