// Every page's controls lie inside the page and no two visible ones overlap;
// the tab bar's buttons lie inside the bar.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/menu_fixture.h"
#include "ui/disk_page.h"
#include "ui/options_page.h"
#include "ui/snapshot_page.h"
#include "ui/tab_bar.h"

namespace {

// Text for a failed check, so that the log names the control and its place, such as 12 "Eject" at
// 40,60 80x24.
std::string Describe(const Control& c) {
    return std::to_string(c.id) + " \"" + c.text + "\" at " + std::to_string(c.rect.x) + "," +
           std::to_string(c.rect.y) + " " + std::to_string(c.rect.w) + "x" + std::to_string(c.rect.h);
}

// The bounds and width checks cover hidden controls and decorations too; only the overlap check
// leaves these out. EXPECT lets the loops go on after a failure, so one run reports every bad
// control.
void CheckLayout(const PageControls& controls) {
    const auto& all = controls.All();
    for (size_t i = 0; i < all.size(); ++i) {
        const Control& a = all[i];
        EXPECT_TRUE(a.rect.Inside(PageRect)) << Describe(a);
        EXPECT_GT(a.rect.w, 0) << Describe(a);
        if (!a.visible || IsDecoration(a.kind)) continue;
        // Starting past i takes each pair once and never compares a control with itself.
        for (size_t j = i + 1; j < all.size(); ++j) {
            const Control& b = all[j];
            if (!b.visible || IsDecoration(b.kind)) continue;
            EXPECT_FALSE(a.rect.Overlaps(b.rect)) << Describe(a) << " overlaps " << Describe(b);
        }
    }
}

class LayoutTest : public MenuTest::MenuFixture {};

TEST_F(LayoutTest, DiskPageWithAndWithoutADisk) {
    DiskPage empty;
    CheckLayout(empty.controls);
    // The drive's two pictures share one place and one of them shows.
    empty.controls[DiskId::DiskPicture].visible = true;
    // Hidden before the second pass, since two visible pictures in one place would count as an
    // overlap.
    empty.controls[DiskId::EmptyPicture].visible = false;
    CheckLayout(empty.controls);
}

TEST_F(LayoutTest, OptionsAndSnapshotPages) {
    OptionsPage options;
    // Hidden controls would skip the overlap check, so all are shown: here even controls that
    // start hidden need a place of their own.
    for (Control& c : options.controls.All()) c.visible = true;
    CheckLayout(options.controls);
    SnapshotPage snapshots;
    CheckLayout(snapshots.controls);
    // The preview shows 400 x 300 pixels.
    EXPECT_GE(snapshots.controls[SnapshotId::Preview].rect.w, 400);
    EXPECT_GE(snapshots.controls[SnapshotId::Preview].rect.h, 300);
}

TEST_F(LayoutTest, TabBarButtons) {
    for (int a = 0; a < TabButtonCount; ++a) {
        EXPECT_TRUE(TabBar::ButtonRect(a).Inside(TabBarRect)) << a;
        EXPECT_FALSE(TabBar::ButtonRect(a).Overlaps(TabBar::LogoRect())) << a;
        // The rectangles come from the index alone, so no tab bar is created.
        for (int b = a + 1; b < TabButtonCount; ++b)
            EXPECT_FALSE(TabBar::ButtonRect(a).Overlaps(TabBar::ButtonRect(b))) << a << " and " << b;
    }
}

}  // namespace
