// The SDL host under SDL's dummy video driver: the picture a video test
// program leaves is what the window shows (read back from the renderer),
// the render-reset events bring the device back, and message boxes that
// cannot be shown go to standard error with their stand-in answers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/sdl_host.h"
#include "tests/host/sdl_fixture.h"
#include "video/display.h"

namespace {

class SdlDisplayTest : public SdlFixture {
protected:
    // The window's 800 x 600 pixels as RGB565 and the last frame's 300 lines.
    void ExpectWindowShowsTheFrameDoubled() {
        int w = 0, h = 0;
        std::vector<uint32_t> argb;
        ASSERT_TRUE(sdl.Device()->ReadPixels(argb, &w, &h));
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 600);
        int32_t pitch = 0;
        const uint8_t* frame = Display3D::LockForReading(&pitch);
        ASSERT_NE(frame, nullptr);
        int differing = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                uint16_t p;
                std::memcpy(&p, frame + 2 * (y / 2) * pitch + 2 * x, 2);
                const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                const uint32_t got = argb[static_cast<size_t>(y) * w + x];
                const uint32_t gr = (got >> 19) & 31, gg = (got >> 10) & 63, gb = (got >> 3) & 31;
                if ((gr != r || gg != g || gb != b) && differing++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " for " << p;
            }
        EXPECT_EQ(differing, 0);
        Display3D::Unlock();
    }
};

TEST_F(SdlDisplayTest, WindowShowsTheFrameDoubledAndSurvivesADeviceReset) {
    SKIP_WITHOUT_INSTRUCTIONS("pattern_low");
    ScratchDir::Write("run.ini", FrameTest::SettingsText(FrameTest::RomPath("pattern_low")));
    ASSERT_FALSE(Start("-autorun run.ini", &sdl).has_value());
    // The dummy driver's desktop is 32-bit: the texture path, the nearest texel.
    EXPECT_TRUE(Display3D::TextureMode());
    EXPECT_EQ(g_adapter->refreshRate, DefaultRefreshRate);  // it reports 0 Hz
    EXPECT_STREQ(SDL_GetWindowTitle(sdl.Window()), "Ostra v1.99g");
    ASSERT_TRUE(Turns(8));
    ASSERT_EQ(Long(Mailbox), 0x600Du) << "the test program did not get through its set-up";
    ExpectWindowShowsTheFrameDoubled();

    // A device reset: the pump resets the device and the textures come back.
    SDL_Event reset = {};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    int32_t pitch = 0;
    ASSERT_TRUE(Turns(1));
    EXPECT_EQ(sdl.Device()->TestCooperativeLevel(), DeviceState::Ok);
    EXPECT_NE(Display3D::LockForDrawing(&pitch), nullptr);
    ASSERT_TRUE(Turns(2));
    ExpectWindowShowsTheFrameDoubled();
}

TEST_F(SdlDisplayTest, BoxesThatCannotBeShownGoToStandardError) {
    // No window yet.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sdl.ShowMessage("Do you want to run Ostra in fullscreen ?", "Ostra v1.99g", MessageButtons::YesNo,
                              MessageIcon::None),
              MessageAnswer::No);
    EXPECT_EQ(
        sdl.ShowMessage("Insufficient RAM to run Ostra!", "Memory Error...", MessageButtons::Ok, MessageIcon::Warning),
        MessageAnswer::Ok);
    ASSERT_TRUE(sdl.CreateMainWindow(false, "Ostra v1.99g"));
    EXPECT_EQ(sdl.ShowMessage("text", "caption", MessageButtons::Ok, MessageIcon::None), MessageAnswer::Ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Ostra v1.99g: Do you want to run Ostra in fullscreen ?\n"
              "Memory Error...: Insufficient RAM to run Ostra!\n"
              "caption: text\n");
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl.Window(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

// The keys the main loop reads, in the codes it reads them by.
TEST_F(SdlDisplayTest, KeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        uint8_t key;
    };
    for (const Case c : {Case{SDL_SCANCODE_F11, HostKey::F11}, Case{SDL_SCANCODE_F12, HostKey::F12},
                         Case{SDL_SCANCODE_LSHIFT, HostKey::LeftShift}, Case{SDL_SCANCODE_RSHIFT, HostKey::RightShift},
                         Case{SDL_SCANCODE_RCTRL, HostKey::RightControl}, Case{SDL_SCANCODE_PAUSE, HostKey::Pause},
                         Case{SDL_SCANCODE_A, 0x1E}, Case{SDL_SCANCODE_UP, 0xC8}, Case{SDL_SCANCODE_F13, 0}})
        EXPECT_EQ(SdlHost::KeyCode(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
}

}  // namespace
