// STAND-IN for the main window and the menu shell of the user interface: what
// the start-up and the main loop use of them. Delete with ui_stub.cpp when the
// window lands.
#pragma once

#include <cstdint>

class Host;

constexpr int MenuPageDisk = 1;
constexpr int MenuPageSnapshot = 3;

extern int32_t g_menuPage;    // the page shown when the menu opens
extern int32_t g_currentPage;  // the page shown now, -1 for none
extern Host* g_mainWindow;    // null until the main window exists
extern const char g_versionString[];

void CreateMainWindow(Host* instance);
bool PumpMessages();
void ShowMenuPage(int32_t page);  // -1 closes the menu
void CloseMenuDialogs();

