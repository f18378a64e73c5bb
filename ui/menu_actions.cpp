// Message boxes, file chooser and leaving the menu.
#include "ui/menu_actions.h"

#include "machine/app.h"
#include "ui/main_window.h"

namespace {

class HostDialogs : public MenuDialogs {
public:
    MessageAnswer Message(const char* text, const char* caption, MessageStyle style) override {
        // Without a host nobody can answer: notices count as read and questions as declined, so
        // nothing is agreed to unasked.
        if (g_host == nullptr)
            return style == MessageStyle::Ok || style == MessageStyle::Warning ? MessageAnswer::Ok : MessageAnswer::No;
        const bool question = style == MessageStyle::YesNo || style == MessageStyle::QuestionYesNo;
        return g_host->ShowMessage(text, caption, question ? MessageButtons::YesNo : MessageButtons::Ok,
                                   style == MessageStyle::Warning ? MessageIcon::Warning : MessageIcon::None);
    }
    bool ChooseFile(const FileRequest&, std::string&, bool&) override { return false; }
    bool ChooseCompression(CompressionDialog&) override { return false; }
};

}  // namespace

// The object is made on the first call, so g_menuDialogs can be set from it during static
// initialization.
MenuDialogs& HostMenuDialogs() {
    static HostDialogs dialogs;
    return dialogs;
}

MenuDialogs* g_menuDialogs = &HostMenuDialogs();
int32_t g_hoveredTab = -1;
bool g_quitPosted = false;

MessageAnswer MenuMessage(const char* text, const char* caption, MessageStyle style) {
    return g_menuDialogs->Message(text, caption, style);
}

// A panel may call this from its own event handler: ShowMenuPage() only sets the closed panels
// aside, and PumpMessages() destroys them after the event.
void LeaveMenuToRun() {
    g_hoveredTab = -1;
    ShowMenuPage(MenuClosed);
    App::SetRunState(RunState::Running);
}

void PostQuit() { g_quitPosted = true; }
