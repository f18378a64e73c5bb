// The shell's factory tables, the page window and the tab bar panel.
#include "ui/views/menu_panels.h"

#include <imgui.h>

#include "machine/app.h"
#include "ui/tab_bar.h"
#include "ui/views/control_view.h"
#include "ui/views/drawn_panel.h"

namespace {

using ControlView::Max;
using ControlView::Min;

// The tab bar finds its buttons itself from the window's mouse events, so
// its ImGui window takes no input and only draws the buttons' pictures.
class TabBarPanel : public DrawnPanel {
public:
    TabBarPanel() : model_(g_debugEnabled != 0) {}
    int32_t Page() const override { return MenuClosed; }
    bool Contains(int x, int y) const override { return TabBarRect.Contains(x, y); }
    void OnEvent(const HostEvent& e) override {
        // A press also finds the button under the pointer, as the window
        // system's own move after a window appears under a still pointer would.
        if (e.type == HostEvent::MouseMove || e.type == HostEvent::MouseDown) model_.OnMouseMove(e.x, e.y);
        if (e.type == HostEvent::MouseUp && e.button == 1) model_.OnLeftButtonUp(e.x, e.y);
    }
    void Draw() override {
        ImGui::SetNextWindowPos(Min(TabBarRect));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(TabBarRect.w), static_cast<float>(TabBarRect.h)));
        ImGui::Begin("##tabbar", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
        ImDrawList* d = ImGui::GetWindowDrawList();
        // The logo: the name in the menu's colours.
        const Rect logo = TabBar::LogoRect();
        d->AddRectFilled(ImVec2(logo.x + 8.f, logo.y + 14.f), ImVec2(logo.x + 112.f, logo.y + 44.f),
                         IM_COL32(40, 40, 120, 255));
        d->AddText(nullptr, 26.0f, ImVec2(logo.x + 14.f, logo.y + 16.f), ControlView::TextColour, "OSTRA");
        for (int b = model_.FirstButton(); b < TabButtonCount; ++b) {
            const Rect r = TabBar::ButtonRect(b);
            const bool lit = model_.Lit(b);
            if (lit) d->AddRectFilled(Min(r), Max(r), ControlView::TextColour);
            d->AddRect(Min(r), Max(r), ControlView::TextColour);
            const char* text = TabBar::ButtonText(b);
            const ImVec2 size = ImGui::CalcTextSize(text);
            d->AddText(ImVec2(r.x + (r.w - size.x) / 2, r.y + (r.h - size.y) / 2),
                       lit ? IM_COL32(0, 0, 0, 255) : ControlView::TextColour, text);
        }
        ImGui::End();
    }

private:
    TabBar model_;
};

}  // namespace

MenuPanel* MakeTabBarPanel() { return new TabBarPanel(); }

bool BeginPageWindow(const char* name) {
    ImGui::SetNextWindowPos(Min(PageRect));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(PageRect.w), static_cast<float>(PageRect.h)));
    return ImGui::Begin(name, nullptr,
                        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                            ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
}

void EndPageWindow() { ImGui::End(); }

void InstallMenuPanels() {
    g_tabBarFactory = MakeTabBarPanel;
    g_menuPageFactories[MenuPageDisk] = MakeDiskPagePanel;
    g_menuPageFactories[MenuPageOptions] = MakeOptionsPagePanel;
    g_menuPageFactories[MenuPageSnapshot] = MakeSnapshotPagePanel;
    g_menuPageFactories[MenuPageDebugger] = MakeDebuggerPagePanel;
}
