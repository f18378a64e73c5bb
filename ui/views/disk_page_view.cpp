// The disk page's view: the folder tree, the image list, the drive's
// pictures and the common controls.
#include <imgui.h>

#include <string>

#include "files/shown.h"
#include "ui/disk_page.h"
#include "ui/views/control_view.h"
#include "ui/views/drawn_panel.h"
#include "ui/views/menu_panels.h"

namespace {

using ControlView::Min;
using ControlView::Size;

// Draws the disk page from its model: the folder tree and the image list in child windows of their
// own, then the drive picture and the common controls. Clicks are posted as jobs carrying an index
// or id, so the model's lists are not changed by a click while they are being walked. What is open
// or selected is read from the model each frame, and ImGui's own memory of it is overruled.
class DiskPagePanel : public PagePanel {
public:
    DiskPagePanel() : PagePanel(MenuPageDisk) {}

    void Draw() override {
        if (BeginPageWindow("##diskpage")) {
            DrawTree();
            DrawList();
            DrawPictures();
            ControlView::DrawAll(model_.controls, [this](int id, bool checked) {
                Post([this, id, checked] { model_.Command(id, checked); });
            });
        }
        EndPageWindow();
        firstFrame_ = false;
    }

private:
    // Draws one item and, when it is open, its children by calling itself. PushID with the item's
    // index keeps the nodes apart, since all of them use the label "##item".
    void DrawTreeItem(int index) {
        const DiskPage::TreeItem& item = model_.Tree()[index];
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        if (!item.hasChildren) flags |= ImGuiTreeNodeFlags_Leaf;
        if (index == model_.SelectedTreeItem()) flags |= ImGuiTreeNodeFlags_Selected;
        // The model decides what is open, on every frame. A click on the arrow changes ImGui's
        // state for the moment, and lasts only if the model follows.
        ImGui::SetNextItemOpen(item.expanded, ImGuiCond_Always);
        ImGui::PushID(index);
        // The name is passed as an argument to "%s", so a percent sign in a folder name is not
        // taken for a format.
        const bool open = ImGui::TreeNodeEx("##item", flags, "%s", AtomicFile::Shown(item.text).c_str());
        // A click on the arrow opens or closes the folder without selecting it.
        if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen())
            Post([this, index] { model_.SelectTreeItem(index); });
        if (ImGui::IsItemToggledOpen() || open != item.expanded) {
            const bool wantOpen = !item.expanded;
            Post([this, index, wantOpen] {
                if (wantOpen)
                    model_.Expand(index);
                else
                    model_.Collapse(index);
            });
        }
        // Centres the selected folder once, when the page opens. Doing it in later frames would
        // undo the user's own scrolling.
        if (firstFrame_ && index == model_.SelectedTreeItem()) ImGui::SetScrollHereY(0.5f);
        if (open) {
            const std::vector<int> children = item.children;  // the model may grow while drawing
            for (int child : children) DrawTreeItem(child);
            // Needed only after TreeNodeEx returned true; an extra call would upset ImGui's indent
            // and id stack.
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    void DrawTree() {
        const Rect r = model_.controls[DiskId::Tree].rect;
        ImGui::SetCursorScreenPos(Min(r));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
        ImGui::BeginChild("##tree", Size(r), true, ImGuiWindowFlags_HorizontalScrollbar);
        for (int top : model_.TopLevel()) DrawTreeItem(top);
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }

    void DrawList() {
        const Rect r = model_.controls[DiskId::List].rect;
        ImGui::SetCursorScreenPos(Min(r));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
        ImGui::BeginChild("##list", Size(r), true);
        ImGui::TextUnformatted("Filename");
        ImGui::Separator();
        for (int i = 0; i < static_cast<int>(model_.List().size()); ++i) {
            ImGui::PushID(i);
            // The row number serves as the id, so two images whose shown names are equal remain
            // separate lines.
            if (ControlView::SelectableText(AtomicFile::Shown(model_.List()[i]), i == model_.SelectedListItem()))
                Post([this, i] { model_.SelectListItem(i); });
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }

    // Drive A with a disk in it, or its empty slot.
    void DrawPictures() {
        ImDrawList* d = ImGui::GetWindowDrawList();
        const Control& full = model_.controls[DiskId::DiskPicture];
        const Rect r = full.rect;
        const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
        const ImU32 frame = IM_COL32(120, 120, 160, 255), dark = IM_COL32(30, 30, 60, 255);
        d->AddRectFilled(ImVec2(x + 10, y + 20), ImVec2(x + r.w - 10, y + r.h - 20), dark);
        d->AddRect(ImVec2(x + 10, y + 20), ImVec2(x + r.w - 10, y + r.h - 20), frame);
        d->AddRectFilled(ImVec2(x + 30, y + r.h / 2.f - 4), ImVec2(x + r.w - 30, y + r.h / 2.f + 4),
                         IM_COL32(0, 0, 0, 255));
        // The picture control's `visible` flag stands for a disk in the drive; the drive body and
        // its slot are drawn either way.
        if (full.visible) {
            // A 3.5" disk half way into the slot.
            const float dx = x + 40, dy = y + 28, side = r.w - 80.f;
            // All parts scale with the control's width: at 200 pixels the side is 120, the visible
            // part of the disk is 72 high, and the metal shutter runs from 36 to 84 across it.
            d->AddRectFilled(ImVec2(dx, dy), ImVec2(dx + side, dy + side * 0.6f), IM_COL32(60, 60, 200, 255));
            d->AddRectFilled(ImVec2(dx + side * 0.3f, dy), ImVec2(dx + side * 0.7f, dy + side * 0.2f),
                             IM_COL32(190, 190, 200, 255));
            d->AddRectFilled(ImVec2(dx + side * 0.15f, dy + side * 0.3f), ImVec2(dx + side * 0.85f, dy + side * 0.6f),
                             IM_COL32(235, 235, 235, 255));
        }
    }

    DiskPage model_;
    // True until the end of the first Draw, so a newly made panel scrolls to its selection again.
    bool firstFrame_ = true;
};

}  // namespace

MenuPanel* MakeDiskPagePanel() { return new DiskPagePanel(); }
