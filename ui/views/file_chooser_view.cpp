// File chooser dialog.
#include "ui/views/file_chooser_view.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "files/shown.h"
#include "ui/views/control_view.h"

// Draws one frame of the chooser from its model and turns the user's input into at most one action
// for after the frame. Entry clicks, the buttons and the keys are gathered while the widgets are
// built; the model itself changes in frame.after, so the entry list stays put while the loop walks
// it. Each such action copies the model's name back into name_, the buffer that the text field
// edits.
void FileChooserView::Draw(MenuView::ModalFrame& frame, bool& chosen) {
    FileChooser& m = model_;
    ImGui::TextUnformatted(m.Request().title);
    ImGui::Separator();
    ImGui::TextUnformatted("Look in:");
    ImGui::SameLine();
    ImGui::TextUnformatted(AtomicFile::Shown(m.Folder()).c_str());

    int activate = -1;
    ImGui::BeginChild("entries", ImVec2(520, 300), true);
    for (int i = 0; i < static_cast<int>(m.Entries().size()); ++i) {
        const FileChooser::Entry& e = m.Entries()[i];
        // The index keeps entries with equal shown text apart for ImGui.
        ImGui::PushID(i);
        const std::string name = AtomicFile::Shown(e.name);
        const bool clicked = ControlView::SelectableText(e.folder ? "[" + name + "]" : name, i == m.Selected(),
                                                         ImGuiSelectableFlags_AllowDoubleClick);
        ImGui::PopID();
        if (clicked) {
            if (ImGui::IsMouseDoubleClicked(0))
                activate = i;
            else
                frame.after = [this, i] {
                    model_.Select(i);
                    std::snprintf(name_, sizeof name_, "%s", model_.name.c_str());
                };
        }
    }
    ImGui::EndChild();

    ImGui::TextUnformatted("File name:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(380);
    if (focusName_) {
        ImGui::SetKeyboardFocusHere();
        focusName_ = false;
    }
    const bool enter = ImGui::InputText("##name", name_, sizeof name_, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::TextUnformatted("Files of type:");
    ImGui::SameLine();
    const std::string filter = std::string(m.Request().filterName) + " (" + m.Request().pattern + ")";
    ImGui::TextUnformatted(filter.c_str());
    if (!m.Error().empty()) ImGui::TextUnformatted(m.Error().c_str());

    const bool ok = ImGui::Button(m.Request().save ? "Save" : "Open", ImVec2(70, 0));
    ImGui::SameLine();
    const bool cancel =
        ImGui::Button("Cancel", ImVec2(70, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // RunModal leaves its loop on done before it looks at frame.after, so a selection queued above
    // is dropped here.
    if (cancel) {
        frame.done = true;
        return;
    }
    // Accepting may ask whether to replace a file: after the frame.
    if (activate >= 0) {
        // frame and chosen are captured by reference, which holds because RunModal runs the action
        // before either goes out of scope.
        frame.after = [this, &frame, &chosen, activate] {
            if (model_.Activate(activate)) {
                chosen = true;
                frame.done = true;
            }
            std::snprintf(name_, sizeof name_, "%s", model_.name.c_str());
        };
    } else if (ok || enter) {
        frame.after = [this, &frame, &chosen] {
            model_.name = name_;
            if (model_.Accept()) {
                chosen = true;
                frame.done = true;
            }
            std::snprintf(name_, sizeof name_, "%s", model_.name.c_str());
            // A refused name leaves the dialog open, with the keyboard back in the name field at
            // the next frame.
            focusName_ = true;
        };
    }
}
