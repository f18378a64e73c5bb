// The menu's view on Dear ImGui over SDL's renderer: draws the open tab bar
// and page (g_tabBarWindow and g_pageWindow of ui/main_window.h), sees every
// SDL event of the window while the menu is open, and runs the modal loop
// of message boxes, the file chooser and other dialogs.
#pragma once

#include <SDL.h>

#include <functional>

namespace MenuView {

// Puts the menu's panels into the shell's factory tables and the view's
// message boxes and file chooser in place of the host's.
void Install();
void OnSdlEvent(const SDL_Event& event);
// Runs what the page asked for in the previous frame, then draws the whole
// menu; the caller presents.
void Paint(SDL_Renderer* renderer, int width, int height);

// One frame of a modal dialog: `done` ends the loop after this frame;
// `after` runs once the frame is on the screen (page code that may open a
// further dialog goes there, never into the frame itself).
struct ModalFrame {
    bool done = false;
    std::function<void()> after;
};
// Shows a modal dialog over the menu and returns when it is done: the body
// is called inside the dialog's ImGui window once per frame. The window's
// close button ends it too (and posts the quit message). False when there is
// no window to show it in (the body never ran).
bool RunModal(const std::function<void(ModalFrame&)>& body);

// The renderer the menu draws with; null before the first frame.
SDL_Renderer* Renderer();

}  // namespace MenuView
