// The ImGui context of the menu, its frames, the modal loop and the dialogs
// drawn in it.
#include "ui/views/menu_view.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/open_folder.h"
#include "ui/compression_dialog.h"
#include "ui/file_chooser.h"
#include "ui/menu_actions.h"
#include "ui/page_controls.h"
#include "ui/views/control_view.h"
#include "ui/views/drawn_panel.h"
#include "ui/views/compression_dialog_view.h"
#include "ui/views/file_chooser_view.h"
#include "ui/views/menu_panels.h"

namespace MenuView {

namespace {

// Runs the menu's ImGui context over one SDL renderer and shares it between two drivers: Paint,
// for ordinary frames, and RunModal, which blocks and pumps events itself until a dialog ends.
// Both build a frame in the same order, BeginFrame, DrawMenu, EndFrame, and the modal loop adds
// its popup before EndFrame. Events reach ImGui through OnSdlEvent, which holds back some key
// releases for BeginFrame to deliver. ViewDialogs puts message boxes, the file chooser and the
// compression dialog on RunModal. Nothing can be drawn until the first Paint has set g_renderer.
SDL_Renderer* g_renderer = nullptr;
int g_width = 800, g_height = 600;
// Number of RunModal calls now running; it gives each nested dialog its own popup id.
int g_modalDepth = 0;
// ImGui reads a key's state once per frame: a key pressed and released
// between two frames keeps its release for after the next frame has begun,
// so that the frame sees the key go down.
std::vector<SDL_Event> g_deferredReleases;
// Keys that went down since the last BeginFrame; a release is deferred only if its key is listed
// here.
std::vector<SDL_Scancode> g_pressedSinceFrame;

void SetStyle() {
    ImGuiStyle& s = ImGui::GetStyle();
    ImGui::StyleColorsDark(&s);
    s.WindowPadding = ImVec2(0, 0);
    s.WindowRounding = 0;
    s.WindowBorderSize = 0;
    s.FramePadding = ImVec2(4, 1);
    s.ItemSpacing = ImVec2(6, 2);
    s.ItemInnerSpacing = ImVec2(BoxTextGap, 2);
    s.FrameRounding = 0;
    s.ScrollbarSize = 12;
    ImVec4* c = s.Colors;
    c[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 1);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 1);
    c[ImGuiCol_PopupBg] = ImVec4(0.08f, 0.08f, 0.16f, 1);
    c[ImGuiCol_Text] = ImVec4(200 / 255.f, 200 / 255.f, 1, 1);
    c[ImGuiCol_Border] = ImVec4(0.47f, 0.47f, 0.63f, 1);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.45f);
}

// The context is made once and tied to the first renderer; a null or a different renderer gets
// false, and Paint then draws nothing.
bool EnsureImGui(SDL_Renderer* renderer) {
    if (renderer == nullptr) return false;
    if (g_renderer == nullptr) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        SetStyle();
        ImGui_ImplSDL2_InitForSDLRenderer(SDL_RenderGetWindow(renderer));
        ImGui_ImplSDLRenderer_Init(renderer);
        g_renderer = renderer;
    }
    return g_renderer == renderer;
}

void BeginFrame() {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The renderer's logical size is the menu's coordinate space.
    io.DisplaySize = ImVec2(static_cast<float>(g_width), static_cast<float>(g_height));
    // This and the size are set after the SDL backend's NewFrame, which fills in the window's own
    // values, and before ImGui::NewFrame, which reads them.
    io.DisplayFramebufferScale = ImVec2(1, 1);
    ImGui::NewFrame();
    g_pressedSinceFrame.clear();
    std::vector<SDL_Event> releases;
    // A key pressed and released between frames 1 and 2 is seen down by frame 2, whose NewFrame
    // has just run; the release sent now is seen by frame 3. The swap empties the list, so that no
    // release is sent twice.
    releases.swap(g_deferredReleases);
    for (const SDL_Event& e : releases) ImGui_ImplSDL2_ProcessEvent(&e);
}

void EndFrame() {
    ImGui::Render();
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

void DrawMenu() {
    // The cast gives null both for a null pointer and for a panel that is not a DrawnPanel, so
    // either is passed over.
    if (auto* bar = dynamic_cast<DrawnPanel*>(g_tabBarWindow)) bar->Draw();
    if (auto* page = dynamic_cast<DrawnPanel*>(g_pageWindow)) page->Draw();
}

// Message boxes and the file chooser in the modal loop; the host's boxes
// while there is no window to draw them in.
class ViewDialogs : public MenuDialogs {
public:
    MessageAnswer Message(const char* text, const char* caption, MessageStyle style) override {
        Trace(caption, text);
        const bool question = style == MessageStyle::YesNo || style == MessageStyle::QuestionYesNo;
        // Stands when the window is closed instead of a button pressed: No for a question, so that
        // closing does not count as Yes.
        MessageAnswer answer = question ? MessageAnswer::No : MessageAnswer::Ok;
        const std::string t = text != nullptr ? text : "", c = caption != nullptr ? caption : "";
        const bool shown = RunModal([&](ModalFrame& f) {
            ImGui::TextUnformatted(c.c_str());
            ImGui::Separator();
            ImGui::Dummy(ImVec2(0, 4));
            if (style == MessageStyle::Warning) ImGui::TextUnformatted("(!)");
            if (style == MessageStyle::QuestionYesNo) ImGui::TextUnformatted("(?)");
            ImGui::TextUnformatted(t.c_str());
            ImGui::Dummy(ImVec2(0, 6));
            // Enter takes the first button, Escape the last.
            const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                               ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
            const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
            if (question) {
                if (ImGui::Button("Yes", ImVec2(60, 0)) || enter) {
                    answer = MessageAnswer::Yes;
                    f.done = true;
                }
                ImGui::SameLine();
                // With Enter and Escape in one frame, Yes has already set done and keeps its
                // answer.
                if ((ImGui::Button("No", ImVec2(60, 0)) || escape) && !f.done) {
                    answer = MessageAnswer::No;
                    f.done = true;
                }
            } else if (ImGui::Button("OK", ImVec2(60, 0)) || enter || escape) {
                f.done = true;
            }
        });
        // RunModal returns false before the first Paint, so the host's box asks instead.
        if (!shown) return HostMenuDialogs().Message(text, caption, style);
        Trace("answer", answer == MessageAnswer::Yes ? "Yes" : answer == MessageAnswer::No ? "No" : "OK");
        return answer;
    }

    bool ChooseFile(const FileRequest& request, std::string& path, bool& replace) override {
        FileChooser chooser(request);
        FileChooserView view(chooser);
        bool chosen = false, drawn = false;
        const bool shown = RunModal([&](ModalFrame& f) {
            view.Draw(f, chosen);
            // Once drawn, the name field takes the keys at the next frame.
            if (!drawn) Trace("chooser", request.title);
            drawn = true;
        });
        // path and replace are written only when a file was chosen; otherwise the caller's values
        // stay.
        if (!shown || !chosen) return false;
        path = chooser.Result();
        replace = chooser.Replace();
        Trace("file", path.c_str());
        return true;
    }

    bool ChooseCompression(CompressionDialog& dialog) override {
        Trace(CompressionDialog::Title, dialog.Describe().c_str());
        CompressionDialogView view(dialog);
        bool accepted = false;
        const bool shown = RunModal([&](ModalFrame& f) { view.Draw(f, accepted); });
        if (!shown) return HostMenuDialogs().ChooseCompression(dialog);
        const std::string answer =
            accepted ? "OK|" + dialog.Describe() + "|quality " + std::to_string(dialog.Quality()) : "Cancel";
        Trace("answer", answer.c_str());
        return accepted;
    }

private:
    // A test hook: with OSTRA_MENU_TRACE naming a file, every box's caption
    // and text, every file chooser drawn and every chosen file are appended
    // to it, so an end-to-end
    // test reads what the menu said without reading the screen.
    static void Trace(const char* what, const char* text) {
        const char* file = std::getenv("OSTRA_MENU_TRACE");
        if (file == nullptr || *file == '\0') return;
        std::string line = std::string(what != nullptr ? what : "") + "|";
        // A line break in the text is written as a backslash and an n, so that the text stays on
        // one line of the trace.
        for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p)
            line += *p == '\n' ? std::string("\\n") : std::string(1, *p);
        // Appended in the folder that the walk of the name reaches, through
        // no link at its name.
        AtomicFile::OpenFolder folder;
        std::string why;
        if (!folder.Open(file, why)) return;
        const int fd = folder.OpenFile(folder.Name(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY, 0666);
        if (fd < 0) return;
        // On success the stream owns the descriptor and fclose closes it; if fdopen fails, it must
        // be closed by hand.
        if (std::FILE* f = ::fdopen(fd, "a")) {
            std::fputs((line + "\n").c_str(), f);
            std::fclose(f);
        } else {
            ::close(fd);
        }
    }
};

}  // namespace

void Install() {
    // Static, because g_menuDialogs keeps its address after this returns.
    static ViewDialogs dialogs;
    g_menuDialogs = &dialogs;
    InstallMenuPanels();
}

void OnSdlEvent(const SDL_Event& e) {
    if (g_renderer == nullptr) return;
    if (e.type == SDL_RENDER_DEVICE_RESET || e.type == SDL_RENDER_TARGETS_RESET) {
        ImGui_ImplSDLRenderer_DestroyDeviceObjects();  // made again by the next frame
        return;
    }
    if (e.type == SDL_KEYDOWN) g_pressedSinceFrame.push_back(e.key.keysym.scancode);
    if (e.type == SDL_KEYUP && std::find(g_pressedSinceFrame.begin(), g_pressedSinceFrame.end(),
                                         e.key.keysym.scancode) != g_pressedSinceFrame.end()) {
        g_deferredReleases.push_back(e);
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
}

void Paint(SDL_Renderer* renderer, int width, int height) {
    if (!EnsureImGui(renderer)) return;
    g_width = width;
    g_height = height;
    // Queued actions run before the page is tested, as one of them may close the menu or change
    // the page that is drawn.
    if (auto* page = dynamic_cast<DrawnPanel*>(g_pageWindow)) page->RunPending();
    if (g_currentPage == MenuClosed) {
        SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
        SDL_RenderClear(g_renderer);
        return;
    }
    BeginFrame();
    DrawMenu();
    EndFrame();
}

SDL_Renderer* Renderer() { return g_renderer; }

bool RunModal(const std::function<void(ModalFrame&)>& body) {
    if (g_renderer == nullptr) return false;
    // The depth makes the ids ###modal0, ###modal1 and so on, so that a nested dialog does not
    // share its caller's popup.
    const std::string id = "###modal" + std::to_string(g_modalDepth++);
    ModalFrame frame;
    bool closing = false;  // the frame that closes the dialog's popup
    while (true) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                PostQuit();
                frame.done = true;
            }
            OnSdlEvent(e);
        }
        // When done was set by an event or by the last action, this round skips the body and only
        // closes the popup, so that ImGui does not carry it open into the next frame drawn.
        closing = frame.done;
        BeginFrame();
        DrawMenu();
        // Tested in each round: a nested dialog's loop does not submit this popup, so ImGui may
        // have dropped it by the time this loop resumes.
        if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
        ImGui::SetNextWindowPos(ImVec2(g_width * 0.5f, g_height * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
        if (ImGui::BeginPopupModal(id.c_str(), nullptr,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
            if (!closing) body(frame);
            if (frame.done) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar(2);
        EndFrame();
        SDL_RenderPresent(g_renderer);
        // Leaves before frame.after is looked at: an action queued in the frame that sets done is
        // dropped.
        if (frame.done) break;
        if (frame.after) {
            // Moved out first, so that the action runs from a local and frame.after is empty for
            // the next frame's body. It may call RunModal again, since no ImGui frame is open
            // here.
            auto after = std::move(frame.after);
            frame.after = nullptr;
            after();
        }
        // At most about 60 rounds a second; when the action has ended the dialog, the closing
        // frame follows at once.
        if (!frame.done) SDL_Delay(15);
    }
    --g_modalDepth;
    return true;
}

}  // namespace MenuView
