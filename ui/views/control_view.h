// Draws the control records of a page with ImGui at their places.
#pragma once

#include <imgui.h>

#include "ui/page_controls.h"

namespace ControlView {

inline ImVec2 Min(const Rect& r) { return ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)); }
inline ImVec2 Max(const Rect& r) { return ImVec2(static_cast<float>(r.Right()), static_cast<float>(r.Bottom())); }
inline ImVec2 Size(const Rect& r) { return ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)); }

constexpr ImU32 TextColour = IM_COL32(200, 200, 255, 255);

// What the user did to a control this frame.
struct Action {
    bool activated = false;  // clicked (a button, radio or check box)
    bool checked = false;    // a check box's new state
};

// Labels, texts, buttons, check boxes, radios, number fields, frames and
// lines; other kinds are the page view's own.
Action Draw(const Control& c);
// Draws every control of those kinds and hands each action to `onAction`.
template <class F>
void DrawAll(const PageControls& controls, F onAction) {
    for (const Control& c : controls.All()) {
        if (!c.visible) continue;
        const Action a = Draw(c);
        if (a.activated) onAction(c.id, a.checked);
    }
}

// A selectable line showing `text` exactly: a name's "##" or "%" means
// nothing to it. True when clicked. Call between PushID and PopID.
bool SelectableText(const std::string& text, bool selected, ImGuiSelectableFlags flags = 0);

// Text, clipped to a rectangle, never read as a format.
void ClippedText(const Rect& r, const std::string& text, ImU32 colour = TextColour);

}  // namespace ControlView
