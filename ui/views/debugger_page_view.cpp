// The debugger page's view: the panes and titles painted by the cell
// renderer into textures of their exact pixel size, the breakpoint list, the
// caret, the common controls, and the address and count dialogs.
#include <SDL.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "debugger/debugger_page.h"
#include "debugger/number_dialogs.h"
#include "ui/views/control_view.h"
#include "ui/views/drawn_panel.h"
#include "ui/views/menu_panels.h"
#include "ui/views/menu_view.h"

namespace {

using ControlView::Min;
using ControlView::Size;

// Draws the debugger page from its model and sends input back to it. Panes and titles go through
// PaneTexture, which repaints only on a new serial number, while the caret, the breakpoint lines
// and the labels are drawn afresh each frame. Keys, mouse messages and control actions are posted
// as jobs instead of being run inside the drawing code. The number dialogs are separate: they run
// their own modal loop and hand back the typed text.
constexpr uint32_t CaretBlinkMs = 600;

// Takes 0xRRGGBB and adds full opacity: 0x102030 becomes red 16, green 32, blue 48.
ImU32 Colour(uint32_t rgb) { return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255); }

// One pane's texture, painted again only when the pane's picture changed:
// painting reads nothing of the machine.
class PaneTexture {
public:
    ~PaneTexture() {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    }
    // The texture is created on the first draw that has both a picture and a renderer, and keeps
    // that size from then on. A pane must therefore not change its width or height during the life
    // of this object.
    void Draw(const PaneImage& pane, const Rect& at) {
        if (pane.width <= 0 || pane.height <= 0) return;
        SDL_Renderer* renderer = MenuView::Renderer();
        if (renderer == nullptr) return;
        if (texture_ == nullptr) {
            texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pane.width,
                                         pane.height);
            if (texture_ == nullptr) return;
            // One behind the pane's serial, so the test below is sure to fail and the new texture
            // gets its first picture.
            uploaded_ = pane.serial - 1;
        }
        if (uploaded_ != pane.serial) {
            pixels_.resize(static_cast<size_t>(pane.width) * pane.height);
            RenderPane(pane, pixels_.data());
            // The pitch is in bytes, at 4 per pixel: a pane 200 pixels wide has rows of 800.
            SDL_UpdateTexture(texture_, nullptr, pixels_.data(), pane.width * 4);
            uploaded_ = pane.serial;
        }
        // Only the corner of `at` is used; the far corner comes from the picture's own size, so
        // pixels are shown one to one and never stretched.
        ImGui::GetWindowDrawList()->AddImage(
            reinterpret_cast<ImTextureID>(texture_), Min(at),
            ImVec2(static_cast<float>(at.x + pane.width), static_cast<float>(at.y + pane.height)));
    }

private:
    SDL_Texture* texture_ = nullptr;
    std::vector<uint32_t> pixels_;
    uint32_t uploaded_ = 0;
};

class DebuggerPagePanel : public PagePanel {
public:
    DebuggerPagePanel() : PagePanel(MenuPageDebugger) {}

    // Keys and the panes' mouse messages go to the model after the frame.
    void OnEvent(const HostEvent& e) override {
        if (e.type != HostEvent::KeyDown && e.type != HostEvent::MouseDown && e.type != HostEvent::MouseMove) return;
        // Read now and carried along in the job, because the button may have been released by the
        // time the job runs.
        const bool held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
        Post([this, e, held] { model_.OnEvent(e, held); });
    }

    void Draw() override {
        if (BeginPageWindow("##debuggerpage")) {
            for (int i = 0; i < 3; ++i) titles_[i].Draw(model_.titles[i], DebuggerPage::TitleRect(i));
            registers_.Draw(model_.registers, DebuggerPage::PaneRect(DebuggerId::Registers));
            disassembly_.Draw(model_.disassembly, DebuggerPage::PaneRect(DebuggerId::Disassembly));
            const Rect memory = DebuggerPage::PaneRect(DebuggerId::Memory);
            memory_.Draw(model_.memory, memory);
            DrawCaret(memory);
            DrawList();
            for (const Control& c : model_.controls.All()) {
                if (c.kind == ControlKind::Label) {
                    DrawLabel(c);
                    continue;
                }
                const ControlView::Action a = ControlView::Draw(c);
                // The id and state are copied into the job, as the record `c` belongs to a list
                // that the command itself may alter.
                if (a.activated) Post([this, id = c.id, checked = a.checked] { model_.Command(id, checked); });
            }
        }
        EndPageWindow();
    }

private:
    // A label without its outer blanks, not cut at its place's width.
    static void DrawLabel(const Control& c) {
        std::string text = c.text;
        // A text of blanks only is safe here: find_first_not_of gives npos and the erase empties
        // it, then npos + 1 wraps to 0 and the second erase has nothing to remove.
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        ImGui::GetWindowDrawList()->AddText(Min(c.rect), ControlView::TextColour, text.c_str());
    }

    void DrawCaret(const Rect& pane) {
        const PaneImage& m = model_.memory;
        // Shown in even periods and hidden in odd ones: from 0 to 599 ms it is drawn, from 600 to
        // 1199 ms it is not.
        if (!m.caretShown || (SDL_GetTicks() / CaretBlinkMs) % 2 != 0) return;
        ImDrawList* d = ImGui::GetWindowDrawList();
        d->PushClipRect(Min(pane), ImVec2(static_cast<float>(pane.Right()), static_cast<float>(pane.Bottom())), true);
        const float x = static_cast<float>(pane.x + m.caretX), y = static_cast<float>(pane.y + m.caretY + 1);
        d->AddRectFilled(ImVec2(x, y), ImVec2(x + 2, y + 14), Colour(DebuggerColour::Text));
        d->PopClipRect();
    }

    void DrawList() {
        const Rect r = model_.controls[DebuggerId::BreakpointList].rect;
        ImGui::SetCursorScreenPos(Min(r));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 2));
        ImGui::BeginChild("##breakpoints", Size(r), true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
        for (const std::string& line : model_.breakpointLines) ImGui::TextUnformatted(line.c_str());
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }

    DebuggerPage model_;
    PaneTexture titles_[3], registers_, disassembly_, memory_;
};

// The two dialogs: the caption, the label and an upper-case edit field,
// Cancel on the left and the default OK on the right.
class ViewNumberDialogs : public NumberDialogRunner {
public:
    bool Run(NumberDialogKind kind, std::string& text) override {
        const NumberDialogText t = NumberDialogTexts(kind);
        // One more than the capacity for the closing zero. The field starts empty; the incoming
        // `text` is not offered for editing.
        char field[NumberFieldCapacity + 1] = {};
        bool ok = false, first = true;
        const bool shown = MenuView::RunModal([&](MenuView::ModalFrame& f) {
            ImGui::TextUnformatted(t.caption);
            ImGui::Separator();
            ImGui::Dummy(ImVec2(0, 4));
            ImGui::TextUnformatted(t.label);
            ImGui::SameLine();
            // Asked for in the first frame only; repeating it would pull the keyboard back to the
            // field every frame.
            if (first) ImGui::SetKeyboardFocusHere();
            first = false;
            ImGui::SetNextItemWidth(150);
            // With EnterReturnsTrue this is true on Enter alone, so ordinary typing does not end
            // the dialog.
            const bool entered =
                ImGui::InputText("##number", field, sizeof field,
                                 ImGuiInputTextFlags_CharsUppercase | ImGuiInputTextFlags_EnterReturnsTrue |
                                     ImGuiInputTextFlags_AutoSelectAll);
            ImGui::Dummy(ImVec2(0, 6));
            const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
            if (ImGui::Button("Cancel", ImVec2(75, 0)) || escape) f.done = true;
            ImGui::SameLine(0, 60);
            if (ImGui::Button("OK", ImVec2(75, 0)) || entered) {
                ok = true;
                f.done = true;
            }
        });
        // `text` stays as it was unless the dialog was shown and ended with OK. An empty field
        // still counts as an answer.
        if (!shown || !ok) return false;
        text = field;
        return true;
    }
};

}  // namespace

// The runner is static because g_numberDialogRunner keeps its address after this function returns.
// The panel is new on each call and passes to the caller.
MenuPanel* MakeDebuggerPagePanel() {
    static ViewNumberDialogs dialogs;
    g_numberDialogRunner = &dialogs;
    return new DebuggerPagePanel();
}
