// The placeholder tab bar: one box per page and a Run box across the top of
// the window; a click on a page's box opens that page, a click on Run leaves
// the menu and runs the machine. The menu's view draws the same boxes.
#pragma once

namespace PlaceholderTabBar {
constexpr int Boxes = 5;  // the four pages, then Run
constexpr int RunBox = 4;
struct Box {
    int x, y, width, height;
};
Box BoxAt(int index);
// The box under a client position, -1 for none.
int BoxUnder(int x, int y);
}  // namespace PlaceholderTabBar
