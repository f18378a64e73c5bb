// The options page's view: the two drop-down lists, the frame-skip arrows,
// the ROM list and the common controls.
#include <imgui.h>

#include <string>

#include "ui/options_page.h"
#include "ui/views/control_view.h"
#include "ui/views/drawn_panel.h"
#include "ui/views/menu_panels.h"

namespace {

using ControlView::Min;
using ControlView::Size;

// Draws the options page each frame from an OptionsPage model and leaves each change to the queue.
// DrawAll places the common controls, then the lists, the arrows and the ROM table are set at the
// rectangles that the model's controls hold, indexed by OptionsId. A widget that the user works
// does not touch the model but posts a call to Command, ChooseLine, FrameSkipDelta or SelectRom,
// which RunPending makes outside the frame. Lists and rows therefore keep their size while they
// are being drawn.
class OptionsPagePanel : public PagePanel {
public:
    OptionsPagePanel() : PagePanel(MenuPageOptions) {}

    void Draw() override {
        if (BeginPageWindow("##optionspage")) {
            ControlView::DrawAll(model_.controls, [this](int id, bool checked) {
                Post([this, id, checked] { model_.Command(id, checked); });
            });
            DrawCombo(OptionsId::Adapter, model_.adapterLines, model_.adapterChoice);
            DrawCombo(OptionsId::Refresh, model_.refreshLines, model_.refreshChoice);
            DrawArrows();
            DrawRomList();
        }
        // ImGui wants an End for each Begin, even when Begin returned false.
        EndPageWindow();
    }

private:
    void DrawCombo(int id, const std::vector<std::string>& lines, int choice) {
        const Control& c = model_.controls[id];
        ImGui::SetCursorScreenPos(Min(c.rect));
        ImGui::SetNextItemWidth(static_cast<float>(c.rect.w));
        if (!c.enabled) ImGui::BeginDisabled();
        // A choice outside the list, such as -1 or 3 with three lines, shows an empty preview
        // instead of indexing past the lines.
        const char* preview = choice >= 0 && choice < static_cast<int>(lines.size()) ? lines[choice].c_str() : "";
        // Both lists use the label ##combo; the control's id keeps their ImGui state apart.
        ImGui::PushID(id);
        if (ImGui::BeginCombo("##combo", preview)) {
            for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
                ImGui::PushID(i);
                if (ControlView::SelectableText(lines[i], i == choice))
                    Post([this, id, i] { model_.ChooseLine(id, i); });
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
        // Must pair with BeginDisabled above; the two tests agree because posted calls run later.
        if (!c.enabled) ImGui::EndDisabled();
    }

    void DrawArrows() {
        const Control& c = model_.controls[OptionsId::FrameSkipArrows];
        if (!c.enabled) ImGui::BeginDisabled();
        ImGui::SetCursorScreenPos(Min(c.rect));
        if (ImGui::ArrowButton("##skipup", ImGuiDir_Up)) Post([this] { model_.FrameSkipDelta(1); });
        ImGui::SameLine(0, 1);
        if (ImGui::ArrowButton("##skipdown", ImGuiDir_Down)) Post([this] { model_.FrameSkipDelta(-1); });
        if (!c.enabled) ImGui::EndDisabled();
    }

    void DrawRomList() {
        const Control& c = model_.controls[OptionsId::RomListView];
        ImGui::SetCursorScreenPos(Min(c.rect));
        const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                      ImGuiTableFlags_SizingFixedFit;
        // EndTable may be called only when BeginTable returned true, hence the early return.
        if (!ImGui::BeginTable("##roms", RomColumnCount, flags, Size(c.rect))) return;
        // No column and one row are frozen, so the headers stay in view while the list scrolls.
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const RomColumnInfo& col : g_romListColumns)
            ImGui::TableSetupColumn(col.title, ImGuiTableColumnFlags_WidthFixed, static_cast<float>(col.width) * 0.75f);
        ImGui::TableHeadersRow();
        const std::vector<int>& ids = model_.RomIds();
        for (int row = 0; row < static_cast<int>(ids.size()); ++row) {
            ImGui::TableNextRow();
            for (int column = 0; column < RomColumnCount; ++column) {
                ImGui::TableSetColumnIndex(column);
                const std::string cell = RomListCell(ids[row], column);
                if (column == 0) {
                    ImGui::PushID(row);
                    // The selectable in column 0 spans the row, so a click on another cell selects
                    // it too; the row number is posted, not the ROM id.
                    if (ControlView::SelectableText(cell, row == model_.SelectedRom(),
                                                    ImGuiSelectableFlags_SpanAllColumns))
                        Post([this, row] { model_.SelectRom(row); });
                    ImGui::PopID();
                } else {
                    ImGui::TextUnformatted(cell.c_str());
                }
            }
        }
        ImGui::EndTable();
    }

    OptionsPage model_;
};

}  // namespace

MenuPanel* MakeOptionsPagePanel() { return new OptionsPagePanel(); }
