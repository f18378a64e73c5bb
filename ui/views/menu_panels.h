// The tab bar and the pages as panels the view draws, and their entry into
// the shell's factory tables.
#pragma once

// Sets g_tabBarFactory and the factories of the pages.
void InstallMenuPanels();

class MenuPanel;
// Each panel's maker (one file per panel).
MenuPanel* MakeTabBarPanel();
MenuPanel* MakeDiskPagePanel();
MenuPanel* MakeOptionsPagePanel();
MenuPanel* MakeSnapshotPagePanel();
// Also puts the view's address and count dialogs in place.
MenuPanel* MakeDebuggerPagePanel();

// The page's ImGui window over the page's area; every page view draws in it.
bool BeginPageWindow(const char* name);
void EndPageWindow();
