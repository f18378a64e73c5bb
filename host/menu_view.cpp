// The menu's view while the pages are placeholders: a black area with the
// tab bar's strip across the top.
#include "host/menu_view.h"

#include "ui/main_window.h"

namespace MenuView {

void OnSdlEvent(const SDL_Event&) {}

void Paint(SDL_Renderer* renderer, int width, int) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (g_tabBarWindow == nullptr) return;
    // One box per page and one for Run; the open page's box filled.
    constexpr int Boxes = MenuPageCount + 1, Height = 24, Gap = 8;
    const int boxWidth = (width - (Boxes + 1) * Gap) / Boxes;
    SDL_SetRenderDrawColor(renderer, 200, 200, 255, 255);
    for (int i = 0; i < Boxes; ++i) {
        const SDL_Rect box = {Gap + i * (boxWidth + Gap), 4, boxWidth, Height};
        if (i == g_currentPage)
            SDL_RenderFillRect(renderer, &box);
        else
            SDL_RenderDrawRect(renderer, &box);
    }
}

}  // namespace MenuView
