// The menu's two panels as the main window sees them: the tab bar across the
// top and the page below it. A panel is a model: it keeps its state and
// takes the window's key and mouse events in plain form; the host's menu
// view draws it. Panels are made from the factory tables when the menu opens
// and destroyed when it closes or the page changes, so each page rebuilds
// itself from the settings whenever it is shown.
#pragma once

#include <cstdint>

#include "host/host.h"

// Index of a menu page; MenuClosed means that no menu is shown.
enum MenuPage : int32_t {
    MenuClosed = -1,
    MenuPageDebugger = 0,
    MenuPageDisk = 1,
    MenuPageOptions = 2,
    MenuPageSnapshot = 3,
};
constexpr int MenuPageCount = 4;

class MenuPanel {
public:
    virtual ~MenuPanel() = default;
    // Which page this is (MenuClosed for the tab bar).
    virtual int32_t Page() const = 0;
    // The panel's own area takes mouse events at this client position.
    virtual bool Contains(int x, int y) const = 0;
    // A key or mouse event of the main window, forwarded by the pump.
    virtual void OnEvent(const HostEvent& event) = 0;
};

using MenuPanelFactory = MenuPanel* (*)();

// The tab bar's maker and each page's, indexed by MenuPage; the menu's own
// code sets them (ui/menu_pages.cpp).
extern MenuPanelFactory g_tabBarFactory;
extern MenuPanelFactory g_menuPageFactories[MenuPageCount];
