// STAND-IN main window, menu, on-screen lines and profilers (see ui_stub.h):
// the window and the message pump are the host's, the menu shows nothing.
#include "machine/stand_ins/ui_stub.h"

#include <cstdio>

#include "config/settings.h"
#include "host/host.h"

// Forwards window creation and message pumping to the host and keeps the on-screen lines as plain
// records. Osd::AddLine returns an index into g_osdLines, which SetLineText and RemoveLine take
// back; both ignore an index out of range.
int32_t g_menuPage = MenuPageDisk;
Host* g_mainWindow = nullptr;
const char g_versionString[] = "Ostra v1.99g";
OsdLine g_osdLines[OsdLineCount];

void CreateMainWindow(Host* instance) {
    if (instance && instance->CreateMainWindow(bFullscreen)) g_mainWindow = instance;
}

bool PumpMessages() { return g_host ? g_host->PumpMessages() : true; }

void ShowMenuPage(int32_t) {}

void CloseMenuDialogs() {}

void CalibrateTscClock() {}

namespace Osd {

int AddLine(const char* text, int32_t durationMs, bool blink) {
    // With all eight lines active the search finds nothing, line stays 0 and the first line is
    // overwritten.
    int line = 0;
    for (int i = 0; i < OsdLineCount; ++i) {
        if (!g_osdLines[i].active) {
            line = i;
            break;
        }
    }
    OsdLine& l = g_osdLines[line];
    // Longer text is cut to 127 characters plus the terminating zero.
    std::snprintf(l.text, sizeof l.text, "%s", text);
    l.permanent = durationMs < 0;
    // A negative duration makes the line permanent with expiry 0; otherwise 3000 ms added at host
    // time 10000 gives 13000.
    l.expiry = l.permanent ? 0 : (g_host ? g_host->TimeMs() : 0) + static_cast<uint32_t>(durationMs);
    l.blink = blink;
    l.active = true;
    return line;
}

void SetLineText(int line, const char* text) {
    if (line >= 0 && line < OsdLineCount) std::snprintf(g_osdLines[line].text, OsdTextCapacity, "%s", text);
}

void RemoveLine(int line) {
    if (line >= 0 && line < OsdLineCount) g_osdLines[line].active = false;
}

void Draw(uint8_t*, int32_t) {}

}  // namespace Osd

SectionProfiler::SectionProfiler() = default;
void SectionProfiler::Start() {}
void SectionProfiler::Stop() {}
