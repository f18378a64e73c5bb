// The menu's view: draws the open tab bar and page (g_tabBarWindow and
// g_pageWindow of ui/main_window.h) with the main window's renderer, and
// sees every SDL event of the window while the menu is open (for a
// toolkit that reads SDL's events itself).
#pragma once

#include <SDL.h>

namespace MenuView {
void OnSdlEvent(const SDL_Event& event);
// Draws the whole menu; the caller presents.
void Paint(SDL_Renderer* renderer, int width, int height);
}  // namespace MenuView
