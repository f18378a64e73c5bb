// The tab bar across the top of the menu: a logo and six picture buttons,
// four that choose the page (debugger, disk images, options, snapshots) and
// Run and Quit. A button acts when the left mouse button is released over
// it, whatever button it was pressed over; it is lit while it is the current
// page's or under the mouse. The debugger's button exists only with "-debug".
#pragma once

#include <cstdint>

#include "ui/page_controls.h"

enum TabButton : int { TabDebugger = 0, TabDisk = 1, TabOptions = 2, TabSnapshot = 3, TabRun = 4, TabQuit = 5 };
constexpr int TabButtonCount = 6;

class TabBar {
public:
    explicit TabBar(bool debugEnabled);

    int FirstButton() const { return debugEnabled_ ? TabDebugger : TabDisk; }
    bool InUse(int button) const { return button >= FirstButton() && button < TabButtonCount; }
    // Place in client pixels of the main window.
    static Rect ButtonRect(int button);
    static Rect LogoRect();
    static const char* ButtonText(int button);
    // The lit picture is shown instead of the normal one.
    bool Lit(int button) const;

    // Mouse events at client coordinates.
    void OnMouseMove(int x, int y);
    void OnLeftButtonUp(int x, int y);

private:
    void HitTest(int x, int y);
    void Click();

    bool debugEnabled_;
};
