// Compression dialog.
#include "ui/views/compression_dialog_view.h"

#include <imgui.h>

#include "ui/views/control_view.h"

// Draws one frame of the dialog and feeds the input straight into the model: clicks and arrow keys
// change the selected encoder, and the slider changes the quality. The selection is settled before
// HasQuality is asked, so the lower half already matches an encoder chosen in this same frame. OK,
// Enter and a double click all end the dialog through the same test at the end.
void CompressionDialogView::Draw(MenuView::ModalFrame& frame, bool& accepted) {
    CompressionDialog& m = model_;
    ImGui::TextUnformatted(CompressionDialog::Title);
    ImGui::Separator();
    ImGui::TextUnformatted("Compressor:");

    bool activated = false;
    // Room for every entry: the list never scrolls.
    const float height = ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(m.Entries().size()) +
                         2 * ImGui::GetStyle().WindowPadding.y + 2;
    ImGui::BeginChild("encoders", ImVec2(300, height), true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < static_cast<int>(m.Entries().size()); ++i) {
        ImGui::PushID(i);
        if (ControlView::SelectableText(m.Entries()[i].label, i == m.Selected(),
                                        ImGuiSelectableFlags_AllowDoubleClick)) {
            m.Select(i);
            // The row is selected first, so a double click accepts the entry under the mouse and
            // not the one selected before.
            activated = ImGui::IsMouseDoubleClicked(0);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // Holding an arrow key repeats the move, whereas Enter and Escape below ask for no repeat and
    // count once per press.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) m.Move(-1);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow))) m.Move(1);

    if (m.HasQuality()) {
        ImGui::TextUnformatted("Compression Quality:");
        int quality = m.Quality();
        ImGui::SetNextItemWidth(300);
        if (ImGui::SliderInt("##quality", &quality, 1, 100)) m.SetQuality(quality);
    } else {
        // The same height either way, so the buttons stay where they are.
        ImGui::TextUnformatted("Lossless: no quality to set.");
        ImGui::Dummy(ImVec2(300, ImGui::GetFrameHeight()));
    }
    ImGui::Dummy(ImVec2(0, 4));

    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    const bool ok = ImGui::Button("OK", ImVec2(70, 0)) || enter || activated;
    ImGui::SameLine();
    const bool cancel =
        ImGui::Button("Cancel", ImVec2(70, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (ok || cancel) {
        // Cancel wins when both arrive in one frame. `accepted` is written only here, so the
        // caller must give it a starting value.
        accepted = ok && !cancel;
        frame.done = true;
    }
}
