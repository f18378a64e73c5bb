// Test bench for the whole machine on the SDL host under SDL's dummy video
// and audio drivers: a window that no one sees, drawn by SDL's software
// renderer, read back from the renderer.
#pragma once

#include <cstdlib>

#include "host/sdl_host.h"
#include "tests/machine/frame_fixture.h"
#include "ui/main_window.h"

class SdlFixture : public FrameTest::FrameFixture {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The dummy driver draws only through the software renderer.
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
    }
    void TearDown() override {
        FrameFixture::TearDown();
        g_mainWindow = nullptr;
    }
    // Outlives the shutdown in TearDown.
    SdlHost sdl;
};
