// Drawing of the common control kinds.
#include "ui/views/control_view.h"

#include <string>

namespace ControlView {

// Turns one control record into ImGui widgets or plain draw-list shapes and reports what the user
// did to it. Nothing here changes the record: Draw returns an Action, and the caller decides what
// to do with it. The text helpers hand ImGui a pointer range instead of a label or a format, so
// characters such as "##" and "%" appear as they are.
void ClippedText(const Rect& r, const std::string& text, ImU32 colour) {
    ImDrawList* d = ImGui::GetWindowDrawList();
    d->PushClipRect(Min(r), Max(r), true);
    d->AddText(Min(r), colour, text.data(), text.data() + text.size());
    d->PopClipRect();
}

// The Selectable carries only a hidden label and supplies highlight and click; the text is painted
// over it. GetItemRectMin refers to the last item, so no other widget may come between the two.
bool SelectableText(const std::string& text, bool selected, ImGuiSelectableFlags flags) {
    const bool clicked = ImGui::Selectable("##line", selected, flags, ImVec2(0, ImGui::GetTextLineHeight()));
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    return clicked;
}

Action Draw(const Control& c) {
    Action a;
    const std::string shown = ShownText(c.text);
    // The id keeps each widget apart whatever its text says.
    const std::string label =
        shown + "##" + std::to_string(c.id) + "_" + std::to_string(c.rect.x) + "_" + std::to_string(c.rect.y);
    ImGui::SetCursorScreenPos(Min(c.rect));
    ImDrawList* d = ImGui::GetWindowDrawList();
    if (!c.enabled) ImGui::BeginDisabled();
    switch (c.kind) {
        case ControlKind::Label:
        case ControlKind::Text:
            // Draw-list text with a fixed colour is not dimmed by BeginDisabled, so a disabled
            // label needs its own colour.
            ClippedText(c.rect, shown, c.enabled ? TextColour : IM_COL32(110, 110, 140, 255));
            break;
        case ControlKind::Button:
            a.activated =
                ImGui::Button(label.c_str(), ImVec2(static_cast<float>(c.rect.w), static_cast<float>(c.rect.h)));
            break;
        case ControlKind::CheckBox: {
            // ImGui toggles this copy, and the new state leaves through the Action. The box goes
            // back to c.checked next frame unless the caller stores the change.
            bool v = c.checked;
            if (ImGui::Checkbox(label.c_str(), &v)) {
                a.activated = true;
                a.checked = v;
            }
            break;
        }
        case ControlKind::Radio:
            if (ImGui::RadioButton(label.c_str(), c.checked)) {
                a.activated = true;
                a.checked = true;
            }
            break;
        case ControlKind::Number:
            d->AddRect(Min(c.rect), Max(c.rect), TextColour);
            // The text starts 3 pixels in and is cut 1 pixel before the right edge: x 10 and width
            // 50 give text from 13 to 59 inside a frame ending at 60.
            ClippedText({c.rect.x + 3, c.rect.y + 1, c.rect.w - 4, c.rect.h - 1}, shown);
            break;
        case ControlKind::Frame: d->AddRect(Min(c.rect), Max(c.rect), IM_COL32(120, 120, 160, 255)); break;
        case ControlKind::Line:
            d->AddLine(Min(c.rect), ImVec2(static_cast<float>(c.rect.Right()), static_cast<float>(c.rect.y)),
                       IM_COL32(120, 120, 160, 255));
            break;
        default: break;
    }
    if (!c.enabled) ImGui::EndDisabled();
    return a;
}

}  // namespace ControlView
