// The main window and its message pump, and the menu shell that opens,
// switches and closes the menu's tab bar and pages in it. The window itself
// is the host's (Host::CreateMainWindow); this is its window procedure and
// what the main loop calls of it.
#pragma once

#include <cstdint>

#include "ui/menu_panel.h"

class Host;

// The window title, the disk page's version text and the caption of
// several message boxes.
extern const char g_versionString[];

extern Host* g_mainWindow;         // null until the main window exists
extern int32_t g_currentPage;      // the MenuPage shown now
extern int32_t g_menuPage;         // the MenuPage to show when the menu opens
extern MenuPanel* g_tabBarWindow;  // null when not shown
extern MenuPanel* g_pageWindow;    // null when not shown

// Creates the main window (full screen when bFullscreen is set) on the
// host and stores it in g_mainWindow; a window that cannot be made leaves it null.
void CreateMainWindow(Host* instance);
// What the window does with an event that no panel took.
void MainWindowProc(const HostEvent& event);
// Runs every pending window event: mouse events over the tab bar go to it,
// other key and mouse events to the page while one is shown; then restores
// a lost display device and paints the open menu. True when the quit
// message came.
bool PumpMessages();
// Shows a page under the tab bar, or closes the menu with MenuClosed;
// nothing happens when the page is already shown.
void ShowMenuPage(int32_t page);
// Destroys the tab bar and the page when they exist.
void CloseMenuDialogs();
