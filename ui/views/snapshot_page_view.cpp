// The snapshot page's view: the preview picture and the common controls.
#include <imgui.h>

#include <vector>

#include "recorders/screenshot.h"
#include "ui/snapshot_page.h"
#include "ui/views/control_view.h"
#include "ui/views/drawn_panel.h"
#include "ui/views/menu_panels.h"
#include "ui/views/menu_view.h"

namespace {

// Shows the slot preview as an SDL texture, with the common controls drawn after it. The model's
// previewSerial tells when the picture has changed: DrawPreview compares it with uploaded_ and
// calls Upload only on a difference, so an unchanged picture costs no copy. Control actions are
// posted, and run outside the frame.
class SnapshotPagePanel : public PagePanel {
public:
    SnapshotPagePanel() : PagePanel(MenuPageSnapshot) {}
    ~SnapshotPagePanel() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    }

    void Draw() override {
        if (BeginPageWindow("##snapshotpage")) {
            DrawPreview();
            ControlView::DrawAll(model_.controls, [this](int id, bool) { Post([this, id] { model_.Command(id); }); });
        }
        EndPageWindow();
    }

private:
    // The 400 x 300 picture, 5 bits each of red, green and blue, bottom row first.
    void Upload() {
        SDL_Renderer* renderer = MenuView::Renderer();
        if (renderer == nullptr) return;
        if (texture_ == nullptr)
            texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB555, SDL_TEXTUREACCESS_STREAMING, PreviewWidth,
                                         PreviewHeight);
        if (texture_ == nullptr) return;
        std::vector<uint16_t> rows(PreviewPixels, 0);
        // Rows are turned over: y = 0 takes source row 299 and y = 299 takes row 0. A black
        // preview keeps the zeros that the vector was filled with.
        if (!model_.previewBlack)
            for (int y = 0; y < PreviewHeight; ++y)
                std::copy(g_slotPreview + (PreviewHeight - 1 - y) * PreviewWidth,
                          g_slotPreview + (PreviewHeight - y) * PreviewWidth, rows.begin() + y * PreviewWidth);
        // The pitch is in bytes: 400 pixels of 2 bytes make 800.
        SDL_UpdateTexture(texture_, nullptr, rows.data(), PreviewWidth * 2);
        // Set only at the end, so that an upload given up above is tried again at the next frame.
        uploaded_ = model_.previewSerial;
    }

    void DrawPreview() {
        if (uploaded_ != model_.previewSerial) Upload();
        const Rect r = model_.controls[SnapshotId::Preview].rect;
        ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
        if (texture_ != nullptr)
            ImGui::Image(reinterpret_cast<ImTextureID>(texture_), ImVec2(PreviewWidth, PreviewHeight));
    }

    SnapshotPage model_;
    SDL_Texture* texture_ = nullptr;
    int uploaded_ = -1;
};

}  // namespace

MenuPanel* MakeSnapshotPagePanel() { return new SnapshotPagePanel(); }
