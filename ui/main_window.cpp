// The main window's procedure, the message pump and the menu shell.
#include "ui/main_window.h"

#include <memory>
#include <vector>

#include "config/settings.h"
#include "host/host.h"
#include "machine/app.h"
#include "input/host_input.h"
#include "ui/menu_actions.h"
#include "video/display.h"

const char g_versionString[] = "Ostra v1.99g";
Host* g_mainWindow = nullptr;
int32_t g_currentPage = MenuClosed;
int32_t g_menuPage = MenuPageDisk;
MenuPanel* g_tabBarWindow = nullptr;
MenuPanel* g_pageWindow = nullptr;

namespace {

// Panels closed while one of them was handling an event: they go once the
// event has been handled.
std::vector<std::unique_ptr<MenuPanel>> g_closedPanels;

void ClosePanel(MenuPanel*& panel) {
    if (panel != nullptr) g_closedPanels.emplace_back(panel);
    panel = nullptr;
}

MenuPanel* MakePanel(MenuPanelFactory factory) { return factory != nullptr ? factory() : nullptr; }

bool IsMouseEvent(HostEvent::Type t) {
    return t == HostEvent::MouseMove || t == HostEvent::MouseDown || t == HostEvent::MouseUp ||
           t == HostEvent::MouseWheel;
}

// Mouse events go to the panel under the pointer, typed text to the page;
// everything else to the window itself.
class MainWindowSink : public HostEventSink {
public:
    void OnHostEvent(const HostEvent& e) override {
        if (IsMouseEvent(e.type)) {
            if (g_tabBarWindow != nullptr && g_tabBarWindow->Contains(e.x, e.y)) return g_tabBarWindow->OnEvent(e);
            if (g_pageWindow != nullptr && g_pageWindow->Contains(e.x, e.y)) return g_pageWindow->OnEvent(e);
        }
        if (e.type == HostEvent::Text && g_pageWindow != nullptr) return g_pageWindow->OnEvent(e);
        MainWindowProc(e);
    }
};

}  // namespace

void CreateMainWindow(Host* instance) {
    g_tabBarWindow = g_pageWindow = nullptr;
    g_mainWindow = nullptr;
    if (instance != nullptr && instance->CreateMainWindow(bFullscreen, g_versionString)) g_mainWindow = instance;
}

void MainWindowProc(const HostEvent& e) {
    switch (e.type) {
        case HostEvent::Activate:
            if (g_runState == RunState::Running || g_runState == RunState::DebugRunning)
                g_mainWindow->ShowCursor(false);
            break;
        case HostEvent::Close: PostQuit(); break;
        case HostEvent::KeyDown:
        case HostEvent::KeyUp:
            // The debugger page reads its keys so.
            if (g_pageWindow != nullptr) g_pageWindow->OnEvent(e);
            break;
        case HostEvent::SystemKeyDown:  // Alt combinations and F10 do nothing
        default: break;
    }
}

bool PumpMessages() {
    if (g_mainWindow == nullptr) return false;
    MainWindowSink sink;
    const bool quit = g_mainWindow->PumpMessages(sink) || g_quitPosted;
    g_closedPanels.clear();
    if (quit) {
        g_quitPosted = false;
        return true;
    }
    Display3D::RestoreLostDevice();
    if (g_currentPage != MenuClosed) g_mainWindow->PaintMenu();
    return false;
}

void ShowMenuPage(int32_t page) {
    if (page == g_currentPage) return;
    g_currentPage = page;
    if (page == MenuClosed) {
        HostInput::PollKeyboard();
        ClosePanel(g_tabBarWindow);
        ClosePanel(g_pageWindow);
        if (g_mainWindow != nullptr) g_mainWindow->ShowCursor(false);
        return;
    }
    Display3D::FlushFlips();
    // g_currentPage is already set, so the tab bar lights the page being opened.
    if (g_tabBarWindow == nullptr) g_tabBarWindow = MakePanel(g_tabBarFactory);
    ClosePanel(g_pageWindow);
    if (page >= 0 && page < MenuPageCount) g_pageWindow = MakePanel(g_menuPageFactories[page]);
    if (g_mainWindow != nullptr) g_mainWindow->ShowCursor(true);
}

void CloseMenuDialogs() {
    ClosePanel(g_tabBarWindow);
    ClosePanel(g_pageWindow);
    g_closedPanels.clear();
}
