// The ImGui views under SDL's dummy video driver: each page draws with its
// tab lit, and the modal loop answers a box and the compression dialog from
// the keyboard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "tests/ui/menu_fixture.h"
#include "ui/compression_dialog.h"
#include "ui/main_window.h"
#include "ui/tab_bar.h"
#include "ui/views/menu_view.h"

namespace {

class MenuViewTest : public MenuTest::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        if (window_ == nullptr) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            window_ = SDL_CreateWindow("menu", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
            ASSERT_NE(window_, nullptr) << SDL_GetError();
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        }
        MenuView::Install();
    }
    // The window and the renderer live for the whole run, as the program's do.
    void TearDown() override {
        CloseMenuDialogs();
        g_currentPage = MenuClosed;
        MenuFixture::TearDown();
    }
    std::vector<uint32_t> Frame() {
        MenuView::Paint(renderer_, 800, 600);
        std::vector<uint32_t> pixels(800 * 600);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 800 * 4);
        SDL_RenderPresent(renderer_);
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[y * 800 + x] & 0xFFFFFF; }
    // A key pressed and released at once, as a quick tap arrives.
    static void Tap(SDL_Scancode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(key);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }

    static SDL_Window* window_;
    static SDL_Renderer* renderer_;
};

SDL_Window* MenuViewTest::window_ = nullptr;
SDL_Renderer* MenuViewTest::renderer_ = nullptr;

TEST_F(MenuViewTest, EachPageDrawsUnderItsLitTab) {
    const uint32_t light = 0xC8C8FF;
    for (int page : {MenuPageDisk, MenuPageOptions, MenuPageSnapshot}) {
        SCOPED_TRACE(page);
        ShowMenuPage(page);
        Frame();
        const std::vector<uint32_t> p = Frame();
        for (int b = TabDisk; b <= TabSnapshot; ++b) {
            const Rect r = TabBar::ButtonRect(b);
            EXPECT_EQ(At(p, r.x + 3, r.y + 3), b == page ? light : 0u) << "tab " << b;
            EXPECT_EQ(At(p, r.x, r.y + 3), light) << "the outline of tab " << b;
        }
        int text = 0;
        for (int y = PageRect.y; y < 600; ++y)
            for (int x = 0; x < 800; ++x) text += At(p, x, y) == light;
        EXPECT_GT(text, 2000) << "the page's texts";
    }
}

TEST_F(MenuViewTest, BoxesAnswerFromTheKeyboard) {
    ShowMenuPage(MenuPageDisk);
    Frame();
    // Keys pressed and released between two frames still count, the first
    // one first: Return answers Yes though Escape follows in the same frame.
    Tap(SDL_SCANCODE_RETURN);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(MenuMessage("Question?", "Caption", MessageStyle::YesNo), MessageAnswer::Yes);
    Tap(SDL_SCANCODE_ESCAPE);
    Frame();  // the menu's frame between two boxes sees the keys up again
    EXPECT_EQ(MenuMessage("Question?", "Caption", MessageStyle::QuestionYesNo), MessageAnswer::No);
    Frame();
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(MenuMessage("Done.", "Caption", MessageStyle::Warning), MessageAnswer::Ok);
    Frame();
}

// Escape cancels; Down then Return takes the entry below the MPEG-4 one.
TEST_F(MenuViewTest, CompressionDialogAnswersFromTheKeyboard) {
    ShowMenuPage(MenuPageSnapshot);
    Frame();
    CompressOptions divx;
    divx.handler = MakeFourCc("divx");
    CompressionDialog cancelled(LibavEncoders(), divx);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(g_menuDialogs->ChooseCompression(cancelled));
    Frame();

    CompressionDialog dialog(LibavEncoders(), divx);
    ASSERT_GE(dialog.Entries().size(), 3u);
    ASSERT_EQ(dialog.Selected(), 1);
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(g_menuDialogs->ChooseCompression(dialog));
    EXPECT_EQ(dialog.Selected(), 2);
    Frame();
}

}  // namespace
