// The menu's panels until the tab bar and the pages exist: each is an empty
// placeholder that takes the window's events and does nothing with them, so
// that the menu opens, switches and closes with the run states.
#include "ui/menu_panel.h"

namespace {

constexpr int TabBarHeight = 32;

class PlaceholderPanel : public MenuPanel {
public:
    explicit PlaceholderPanel(int32_t page) : page_(page) {}
    int32_t Page() const override { return page_; }
    bool Contains(int, int y) const override { return page_ == MenuClosed ? y < TabBarHeight : y >= TabBarHeight; }
    void OnEvent(const HostEvent&) override {}

private:
    int32_t page_;
};

template <int32_t Page>
MenuPanel* MakePlaceholder() {
    return new PlaceholderPanel(Page);
}

}  // namespace

MenuPanelFactory g_tabBarFactory = MakePlaceholder<MenuClosed>;
MenuPanelFactory g_menuPageFactories[MenuPageCount] = {
    MakePlaceholder<MenuPageDebugger>,
    MakePlaceholder<MenuPageDisk>,
    MakePlaceholder<MenuPageOptions>,
    MakePlaceholder<MenuPageSnapshot>,
};
