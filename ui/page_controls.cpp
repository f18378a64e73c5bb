// Control records of the menu pages.
#include "ui/page_controls.h"

// Builds the records of a page's controls and finds them again by id. Add turns dialog units into
// window pixels below the tab bar, and the kinds that carry text take a missing width from it;
// lookups then scan the list in insertion order. A reference from Add or a lookup can dangle after
// the next Add, which may move the vector's storage.
Control& PageControls::Add(int id, ControlKind kind, const std::string& text, int x, int y, int w, int h) {
    Control c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.rect.x = PageRect.x + DluX(x);
    c.rect.y = PageRect.y + DluY(y);
    const int textWidth = static_cast<int>(ShownText(text).size()) * CharWidth;
    switch (kind) {
        case ControlKind::CheckBox:
        case ControlKind::Radio:
            c.rect.w = w != 0 ? DluX(w) : BoxSide + BoxTextGap + textWidth;
            c.rect.h = BoxSide;
            break;
        case ControlKind::Label:
        case ControlKind::Text:
            c.rect.w = w != 0 ? DluX(w) : textWidth;
            c.rect.h = h != 0 ? DluY(h) : TextHeight;
            break;
        case ControlKind::Button:
            c.rect.w = w != 0 ? DluX(w) : textWidth + 8;
            c.rect.h = h != 0 ? DluY(h) : BoxSide + 2;
            break;
        default:
            c.rect.w = DluX(w);
            c.rect.h = h != 0 ? DluY(h) : BoxSide;
            break;
    }
    controls_.push_back(c);
    return controls_.back();
}

Control& PageControls::operator[](int id) {
    for (Control& c : controls_)
        if (c.id == id && id != 0) return c;
    // The one dummy is wiped at each miss, so a value written through an unknown id does not show
    // up in a later miss.
    dummy_ = Control{};
    dummy_.visible = false;
    return dummy_;
}

const Control* PageControls::Find(int id) const {
    for (const Control& c : controls_)
        if (c.id == id && id != 0) return &c;
    return nullptr;
}

void PageControls::CheckRadio(int first, int last, int id) {
    for (int i = first; i <= last; ++i) (*this)[i].checked = i == id;
}

std::string ShownText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An ampersand at the very end has no letter to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}
