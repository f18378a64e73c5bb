// The controls of a menu page as its model keeps them: kind, text, place in
// pixels of the main window, and the visible, enabled and checked states the
// page's rules set. The view draws each control where its record says and
// turns the user's actions into the page's events; the layout is checked by
// tests on these records alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool Overlaps(const Rect& o) const { return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom(); }
    bool Inside(const Rect& o) const { return x >= o.x && y >= o.y && Right() <= o.Right() && Bottom() <= o.Bottom(); }
};

// The menu's places: the tab bar across the top of the 800 x 600 client area,
// the page below it.
constexpr Rect TabBarRect = {0, 0, 800, 63};
constexpr Rect PageRect = {0, 63, 800, 537};

// Metrics of the menu's font (a fixed 7 x 13 pixel cell) and of its boxes.
constexpr int CharWidth = 7;
constexpr int TextHeight = 13;
constexpr int BoxSide = 15;  // check box, radio button, one-line field height
constexpr int BoxTextGap = 4;

// Dialog units (the 8-point dialog font's grid) to pixels: 533 by 368 units
// span the 800 by 600 client area.
constexpr int DluX(int x) { return x * 3 / 2; }
constexpr int DluY(int y) { return y * 13 / 8; }

enum class ControlKind : uint8_t {
    Label,  // static text that never changes
    Text,   // static text the page fills
    Button,
    CheckBox,
    Radio,
    Combo,  // drop-down list
    List,   // report list
    Tree,
    Picture,  // a bitmap or an owner-drawn picture
    Number,   // read-only number field
    UpDown,   // up and down arrows
    Frame,    // a group frame (decoration)
    Line,     // a horizontal line (decoration)
};

struct Control {
    int id = 0;  // 0 for the page's fixed texts and decorations
    ControlKind kind = ControlKind::Label;
    std::string text;
    Rect rect;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

class PageControls {
public:
    // Adds a control at a place in dialog units of the page (the page's own
    // origin); a width or height of 0 is taken from the text.
    Control& Add(int id, ControlKind kind, const std::string& text, int x, int y, int w = 0, int h = 0);
    // The control of an id (an id that no control has gets a hidden dummy).
    Control& operator[](int id);
    const Control* Find(int id) const;
    const std::vector<Control>& All() const { return controls_; }
    std::vector<Control>& All() { return controls_; }
    // Checks `id` and clears the other radios of first..last.
    void CheckRadio(int first, int last, int id);

private:
    std::vector<Control> controls_;
    Control dummy_;
};

// A control's text as the screen shows it: "&&" is one "&", and a single "&"
// only marks the next letter as the control's key ("&Add" shows "Add").
std::string ShownText(const std::string& text);

// True for controls that take input or show the page's texts; frames and
// lines only decorate.
inline bool IsDecoration(ControlKind k) { return k == ControlKind::Frame || k == ControlKind::Line; }
