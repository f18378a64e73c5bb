// STAND-IN main window and menu (see ui_stub.h):
// the window and the message pump are the host's, the menu shows nothing.
#include "machine/stand_ins/ui_stub.h"

#include "config/settings.h"
#include "host/host.h"

int32_t g_menuPage = MenuPageDisk;
int32_t g_currentPage = -1;
Host* g_mainWindow = nullptr;
const char g_versionString[] = "Ostra v1.99g";

void CreateMainWindow(Host* instance) {
    if (instance && instance->CreateMainWindow(bFullscreen)) g_mainWindow = instance;
}

bool PumpMessages() { return g_host ? g_host->PumpMessages() : true; }

void ShowMenuPage(int32_t page) { g_currentPage = page; }

void CloseMenuDialogs() {}
