// A menu panel that the ImGui view draws: Draw builds the panel's ImGui
// widgets and only queues what the user did; the queue runs after the frame,
// so page code may change the page, the run state or the machine, or open a
// dialog, outside the building of a frame.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "ui/main_window.h"
#include "ui/page_controls.h"

class DrawnPanel : public MenuPanel {
public:
    virtual void Draw() = 0;
    // Runs the queued actions in order; stops once this panel is closed.
    void RunPending() {
        std::vector<std::function<void()>> work;
        work.swap(pending_);
        for (auto& f : work) {
            if (g_tabBarWindow != this && g_pageWindow != this) return;
            f();
        }
    }

protected:
    void Post(std::function<void()> f) { pending_.push_back(std::move(f)); }

private:
    std::vector<std::function<void()>> pending_;
};

// A page under the tab bar: it takes the mouse over the page's area, and
// ImGui reads the window's events itself, so the forwarded ones are left.
class PagePanel : public DrawnPanel {
public:
    explicit PagePanel(int32_t page) : page_(page) {}
    int32_t Page() const override { return page_; }
    bool Contains(int x, int y) const override { return PageRect.Contains(x, y); }
    void OnEvent(const HostEvent&) override {}

private:
    int32_t page_;
};
