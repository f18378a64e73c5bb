// The menu's view while the pages are placeholders: a black area with the
// tab bar's strip across the top.
#include "host/menu_view.h"

#include "ui/main_window.h"
#include "ui/menu_pages.h"

namespace MenuView {

void OnSdlEvent(const SDL_Event&) {}

void Paint(SDL_Renderer* renderer, int, int) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (g_tabBarWindow == nullptr) return;
    // The open page's box filled.
    SDL_SetRenderDrawColor(renderer, 200, 200, 255, 255);
    for (int i = 0; i < PlaceholderTabBar::Boxes; ++i) {
        const PlaceholderTabBar::Box b = PlaceholderTabBar::BoxAt(i);
        const SDL_Rect box = {b.x, b.y, b.width, b.height};
        if (i == g_currentPage)
            SDL_RenderFillRect(renderer, &box);
        else
            SDL_RenderDrawRect(renderer, &box);
    }
}

}  // namespace MenuView
