// STAND-IN for the main window, the menu, the on-screen lines and the section
// profilers of the user interface: what the start-up, the main loop and the
// frame end use of them. Delete with ui_stub.cpp when the user interface lands.
#pragma once

#include <cstdint>

class Host;

constexpr int MenuPageDisk = 1;
constexpr int MenuPageSnapshot = 3;

extern int32_t g_menuPage;    // the page shown when the menu opens
extern Host* g_mainWindow;    // null until the main window exists
extern const char g_versionString[];

void CreateMainWindow(Host* instance);
bool PumpMessages();
void ShowMenuPage(int32_t page);  // -1 closes the menu
void CloseMenuDialogs();
void CalibrateTscClock();

constexpr int OsdLineCount = 8;
constexpr int OsdTextCapacity = 128;

struct OsdLine {
    char text[OsdTextCapacity];
    uint32_t expiry;  // milliseconds
    bool permanent;
    bool blink;
    bool active;
};

extern OsdLine g_osdLines[OsdLineCount];

namespace Osd {
int AddLine(const char* text, int32_t durationMs, bool blink);
void SetLineText(int line, const char* text);
void RemoveLine(int line);
void Draw(uint8_t* pixels, int32_t halfPitch);
}  // namespace Osd

class SectionProfiler {
public:
    SectionProfiler();
    void Start();
    void Stop();
    double AverageMs() const { return average_; }

private:
    double average_ = 0;
};
