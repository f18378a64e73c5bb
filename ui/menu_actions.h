// What the menu's pages ask of the program: their message boxes and the file
// chooser (shown by the menu view in a modal loop of its own, so page code
// stays sequential), leaving the menu to run, and ending the program.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

class CompressionDialog;

enum class MessageStyle { Ok, Warning, YesNo, QuestionYesNo };

struct FileRequest {
    const char* title = "Open";
    const char* filterName = "All Files";
    const char* pattern = "*.*";
    bool save = false;      // choosing a name to write; an existing file asks to be replaced
    bool mustExist = true;  // only existing files are taken
    std::string folder;     // where the chooser opens; empty for the working folder
};

class MenuDialogs {
public:
    virtual ~MenuDialogs() = default;
    // Shows a modal box and returns the answer (Ok, Yes or No).
    virtual MessageAnswer Message(const char* text, const char* caption, MessageStyle style) = 0;
    // Lets the user choose a file; false when cancelled. `replace` is set
    // when a save request chose an existing file and the user agreed.
    virtual bool ChooseFile(const FileRequest& request, std::string& path, bool& replace) = 0;
    // Shows the movie's compression dialog; true on OK, with the dialog's
    // choice in it; false when cancelled.
    virtual bool ChooseCompression(CompressionDialog& dialog) = 0;
};

// The boxes of the host (Host::ShowMessage), no file chooser and no
// compression dialog (both answer as cancelled): what runs
// until the menu view puts in its own, and headless.
MenuDialogs& HostMenuDialogs();
// Never null.
extern MenuDialogs* g_menuDialogs;

MessageAnswer MenuMessage(const char* text, const char* caption, MessageStyle style);

// The tab under the mouse, -1 for none.
extern int32_t g_hoveredTab;
// Set by Quit and the window's close button; the message pump reports the
// quit message once it sees it.
extern bool g_quitPosted;

// The end of the tab bar's Run, the disk page's reset question and the
// snapshot page's "Load & Run": no tab lit, the menu closed, the machine running.
void LeaveMenuToRun();
void PostQuit();
