// Tab bar: hit test, lit rule and the buttons' actions.
#include "ui/tab_bar.h"

#include "config/rom_list.h"
#include "config/settings.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"

namespace {

// Keeps the buttons' places and captions in one table indexed by TabButton, and scales a place to
// pixels each time it is asked for. Mouse movement runs the hit test, which leaves its result in
// g_hoveredTab; Lit reads that to choose the picture, and a release of the left button acts on it.
// After acting, the release runs the hit test again, except when Run closes the menu.
struct ButtonPlace {
    int x, y, w, h;  // dialog units in the tab bar
    const char* text;
};
const ButtonPlace kButtons[TabButtonCount] = {
    {125, 10, 45, 17, "Debugger"},  {185, 10, 89, 15, "Disk Images"}, {287, 10, 65, 17, "Options"},
    {367, 10, 61, 15, "Snapshots"}, {441, 10, 33, 15, "Run"},         {489, 10, 34, 17, "Quit"},
};

}  // namespace

TabBar::TabBar(bool debugEnabled) : debugEnabled_(debugEnabled) {}

Rect TabBar::ButtonRect(int button) {
    const ButtonPlace& p = kButtons[button];
    return {TabBarRect.x + DluX(p.x), TabBarRect.y + DluY(p.y), DluX(p.w), DluY(p.h)};
}

Rect TabBar::LogoRect() { return {0, 0, DluX(80), DluY(39)}; }

const char* TabBar::ButtonText(int button) { return kButtons[button].text; }

bool TabBar::Lit(int button) const { return InUse(button) && (button == g_currentPage || button == g_hoveredTab); }

// Leaves -1 when no button is under the point. The loop starts at FirstButton(), so without
// "-debug" the place of button 0 hits nothing.
void TabBar::HitTest(int x, int y) {
    g_hoveredTab = -1;
    for (int b = FirstButton(); b < TabButtonCount; ++b)
        if (ButtonRect(b).Contains(x, y)) g_hoveredTab = b;
}

void TabBar::OnMouseMove(int x, int y) { HitTest(x, y); }

void TabBar::OnLeftButtonUp(int x, int y) {
    const int button = g_hoveredTab;
    if (button == TabRun && g_tosLoaded) {
        // The menu closes and this tab bar with it: nothing may follow.
        LeaveMenuToRun();
        return;
    }
    // Buttons 0 to 3 double as page numbers, so the value goes straight to ShowMenuPage. A hover
    // of -1 fails this test and the two after it.
    if (button >= FirstButton() && button <= TabSnapshot) {
        g_menuPage = button;
        ShowMenuPage(button);
    } else if (button == TabRun) {
        MenuMessage("Unable to run, no TOS ROM selected!\nPlease select a TOS ROM in the options.", "Can't run...",
                    MessageStyle::Warning);
    } else if (button == TabQuit) {
        if (!bConfirmQuit || MenuMessage("Do you really want to quit Ostra?", "Quit...", MessageStyle::QuestionYesNo) ==
                                 MessageAnswer::Yes)
            PostQuit();
        // No tab stays lit by hovering after the question.
        x = 0;
        y = 0;
    }
    HitTest(x, y);
}
