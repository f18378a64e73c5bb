// The display on a scripted graphics device: adapter and mode choice, the
// set-up's failures, the two surface forms, presents, clears, the wait for
// vertical blanks and the lost device.
#include <cstring>
#include <functional>
#include <string>

#include "config/settings.h"
#include "host/headless_host.h"
#include "tests/video/video_fixture.h"
#include "video/display.h"

namespace {

using VideoTest::VideoFixture;
using namespace DisplayFormat;

// Notes the boxes shown.
class BoxHost : public HeadlessHost {
public:
    std::string boxes;
    BoxHost() { CreateMainWindow(false, "test"); }
    MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons, MessageIcon) override {
        boxes += std::string(caption) + ": " + text + "\n";
        return MessageAnswer::Ok;
    }
};

class Display : public VideoFixture {
protected:
    BoxHost host;
    ScriptedDisplay& device = host.display;

    void SetUp() override {
        VideoFixture::SetUp();
        g_host = &host;
        bFullscreen = false;
        bForceDesktop = 0;
        VideoAdapter = 0;
        VideoRefresh = 0;
        ForceVBLSync = 0;
        FrameSkip = 1;
        bUseTextureFiltering = false;
        g_flipCounter = 0;
    }
    void TearDown() override {
        Display3D::Release();
        bUseTexture = 0;
        bFullscreen = false;
        g_host = nullptr;
        VideoFixture::TearDown();
    }
    // An adapter with one desktop mode, its mode list and a hardware device on
    // the given formats.
    static ScriptedDisplay::Adapter AdapterWith(DisplayMode desktop, std::vector<DisplayMode> modes,
                                                std::vector<int32_t> formats = {R5G6B5, X8R8G8B8}) {
        ScriptedDisplay::Adapter a;
        a.desktop = desktop;
        a.modes = std::move(modes);
        a.description = "adapter";
        a.hardwareFormats = std::move(formats);
        a.caps = {2048, 2048, true};
        return a;
    }
};

TEST_F(Display, FailsWithoutADevice) {
    HeadlessHost noWindow;  // no main window, so no device
    EXPECT_FALSE(Display3D::Init(&noWindow));
    EXPECT_FALSE(Display3D::Init(nullptr));
    int32_t pitch = -1;
    EXPECT_EQ(Display3D::LockForDrawing(&pitch), nullptr);
    EXPECT_EQ(pitch, -1);
    Display3D::Present();  // nothing to present on
    Display3D::Clear(true);
    EXPECT_EQ(g_flipCounter, 0);
}

// Each failing step shows its code's text under "Graphics Error" and leaves
// no device behind.
TEST_F(Display, SetUpFailuresShowTheirText) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDisplay&)> breakIt;
        bool fullscreen;
        int code;
    };
    const Case cases[] = {
        {"no adapter lists a rate", [](ScriptedDisplay& d) { d.adapters[0].modes.clear(); }, false,
         DisplayError::NoAdapter},
        {"identifier fails", [](ScriptedDisplay& d) { d.adapters[0].identifierFails = true; }, false,
         DisplayError::NoAdapter},
        {"no device type", [](ScriptedDisplay& d) { d.adapters[0].hardwareFormats.clear(); }, false,
         DisplayError::NoAdapter},
        {"device refused", [](ScriptedDisplay& d) { d.failCreateDevice = true; }, false, DisplayError::NoDevice},
        // A 32-bit desktop needs the texture path.
        {"32-bit desktop without textures",
         [](ScriptedDisplay& d) {
             d.adapters[0].desktop.format = X8R8G8B8;
             d.maxTextureWidth = 512;
         },
         false, DisplayError::NoTextures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.display = ScriptedDisplay();
        host.boxes.clear();
        c.breakIt(device);
        bFullscreen = c.fullscreen;
        EXPECT_FALSE(Display3D::Init(&host));
        EXPECT_EQ(host.boxes, std::string("Graphics Error: ") + DisplayErrorText(c.code) + "\n");
        EXPECT_EQ(g_d3dDevice, nullptr);
        EXPECT_FALSE(device.deviceExists);
        EXPECT_EQ(device.AliveTextures(), 0);
    }
    EXPECT_STREQ(DisplayErrorText(DisplayError::NoTextures),
                 "Your hardware does not support R5G6B5 textures.\nPlease use fullscreen or set a 16bits windowed "
                 "screen mode.");
    EXPECT_STREQ(DisplayErrorText(104), "");
}

TEST_F(Display, SetUpEndsTheFirstEventListAndResetsTheWindows) {
    g_lineWindows[100].end = 504;
    g_videoEvents[0].delta = 12;
    ASSERT_TRUE(Display3D::Init(&host));
    EXPECT_EQ(g_videoEvents[0].delta, VideoListEnd);
    EXPECT_EQ(g_lineWindows[100].end, 416);
    EXPECT_EQ(g_colourTable[0xFF0F], 0xF79Eu);  // white, swapped form of 0x0FFF
    EXPECT_EQ(host.boxes, "");
    // Windowed: the window's back buffer, one present per vertical blank only in full screen.
    EXPECT_TRUE(device.createdParams.windowed);
    EXPECT_EQ(device.createdParams.swapEffect, SwapEffect::Discard);
    EXPECT_EQ(device.createdParams.backBufferWidth, 0);
    EXPECT_EQ(device.createdParams.backBufferFormat, R5G6B5);
    EXPECT_TRUE(device.createdParams.lockableBackBuffer);
}

// VideoAdapter picks a usable record; out of range, or naming an unusable
// one, the first usable record is taken and its index written back.
TEST_F(Display, AdapterChoiceFallsBackAndWritesBack) {
    ScriptedDisplay::Adapter plain = AdapterWith({1024, 768, 60, R5G6B5}, {{1024, 768, 60, R5G6B5}});
    ScriptedDisplay::Adapter deep = AdapterWith({1024, 768, 60, X8R8G8B8}, {{1024, 768, 60, X8R8G8B8}});
    deep.texturesOnHardware = false;  // 32 bits and no textures: not usable
    struct Case {
        int32_t setting;
        int32_t chosen;
    };
    device.adapters = {deep, plain, plain};
    for (const Case c : {Case{5, 1}, Case{-1, 1}, Case{0, 1}, Case{2, 2}, Case{1, 1}}) {
        VideoAdapter = c.setting;
        ASSERT_TRUE(Display3D::Init(&host)) << c.setting;
        EXPECT_EQ(g_adapterCount, 3);
        EXPECT_EQ(g_adapter, &g_adapters[c.chosen]) << c.setting;
        EXPECT_EQ(VideoAdapter, c.chosen) << c.setting;
        EXPECT_EQ(device.createdAdapter, c.chosen);
        Display3D::Release();
    }
    // Nothing usable: none chosen.
    device.adapters = {deep};
    VideoAdapter = 0;
    EXPECT_FALSE(Display3D::Init(&host));
    EXPECT_NE(host.boxes.find(DisplayErrorText(DisplayError::NoAdapter)), std::string::npos);
}

// Modes whose rate the device does not know (0 Hz, as under a virtual X
// server) count at the default rate; a full-screen VideoRefresh that the
// record does not list becomes its first rate.
TEST_F(Display, RefreshRates) {
    device.adapters = {
        AdapterWith({1024, 768, 0, R5G6B5},
                    {{800, 600, 0, R5G6B5}, {1024, 768, 0, R5G6B5}, {800, 600, 75, R5G6B5}, {800, 600, 85, X8R8G8B8}})};
    ASSERT_TRUE(Display3D::Init(&host));
    EXPECT_EQ(g_adapter->refreshRate, DefaultRefreshRate);  // the desktop's, in a window
    EXPECT_EQ(g_adapter->refreshCount, 1);
    EXPECT_EQ(g_adapter->refreshRates[0], DefaultRefreshRate);
    Display3D::Release();

    bFullscreen = true;
    for (const auto& [setting, used] : {std::pair{75, 75}, std::pair{60, 60}, std::pair{85, 60}, std::pair{0, 60}}) {
        VideoRefresh = setting;
        ASSERT_TRUE(Display3D::Init(&host));
        EXPECT_EQ(g_adapter->width, 800);  // the first candidate
        EXPECT_EQ(g_adapter->refreshRate, 0);
        ASSERT_EQ(g_adapter->refreshCount, 2);
        EXPECT_EQ(VideoRefresh, used) << setting;
        EXPECT_EQ(device.createdParams.refreshRate, used);
        EXPECT_EQ(g_adapter->RefreshAt(1), 75);
        EXPECT_EQ(g_adapter->RefreshAt(2), DefaultRefreshRate);
        EXPECT_EQ(g_adapter->RefreshAt(-1), DefaultRefreshRate);
        Display3D::Release();
    }
}

// Full screen tries 800 x 600 and 1024 x 768 in 16 bits, then in 32 bits; with
// bForceDesktop the desktop's mode is used.
TEST_F(Display, FullScreenCandidates) {
    bFullscreen = true;
    struct Case {
        std::vector<DisplayMode> modes;
        int32_t forceDesktop;
        DisplayMode chosen;
    };
    const Case cases[] = {
        {{{1024, 768, 70, R5G6B5}, {800, 600, 70, X8R8G8B8}}, 0, {1024, 768, 0, R5G6B5}},
        {{{800, 600, 70, X8R8G8B8}, {1024, 768, 70, X8R8G8B8}}, 0, {800, 600, 0, X8R8G8B8}},
        {{{1280, 1024, 70, X8R8G8B8}}, 1, {1280, 1024, 70, X8R8G8B8}},
    };
    for (const Case& c : cases) {
        device.adapters = {AdapterWith({1280, 1024, 70, X8R8G8B8}, c.modes)};
        bForceDesktop = c.forceDesktop;
        ASSERT_TRUE(Display3D::Init(&host));
        EXPECT_EQ(g_adapter->width, c.chosen.width);
        EXPECT_EQ(g_adapter->height, c.chosen.height);
        EXPECT_EQ(g_adapter->format, c.chosen.format);
        EXPECT_EQ(g_adapter->refreshRate, c.chosen.refreshRate);
        EXPECT_EQ(g_adapter->desktopWidth, 1280);
        EXPECT_FALSE(device.createdParams.windowed);
        EXPECT_EQ(device.createdParams.swapEffect, SwapEffect::Flip);
        EXPECT_EQ(device.createdParams.backBufferWidth, c.chosen.width);
        EXPECT_TRUE(device.createdParams.presentOnVerticalBlank);
        Display3D::Release();
    }
}

// A 32-bit desktop with textures forces texture mode; a 16-bit one leaves
// the setting alone, and clears it when there are no textures.
TEST_F(Display, TextureModeFromTheDesktop) {
    struct Case {
        int32_t format;
        int32_t maxTexture;
        int32_t setting;
        int32_t after;
    };
    for (const Case c :
         {Case{X8R8G8B8, 2048, 0, 1}, Case{R5G6B5, 2048, 0, 0}, Case{R5G6B5, 2048, 1, 1}, Case{R5G6B5, 512, 1, 0}}) {
        device.adapters[0].desktop.format = c.format;
        device.maxTextureWidth = device.maxTextureHeight = c.maxTexture;
        bUseTexture = c.setting;
        ASSERT_TRUE(Display3D::Init(&host));
        EXPECT_EQ(bUseTexture, c.after);
        EXPECT_EQ(g_texturesReady, c.maxTexture >= 1024);
        Display3D::Release();
    }
}

// A device that takes no 800 x 300 texture gets the next size; without
// dynamic textures, a system-memory texture is copied into two device
// textures used in turn, so the one shown was filled a frame earlier.
TEST_F(Display, TextureSizesAndCopies) {
    device.powerOfTwoTexturesOnly = true;
    device.adapters[0].caps.dynamicTextures = false;
    bUseTexture = 1;
    ASSERT_TRUE(Display3D::Init(&host));
    EXPECT_EQ(g_textureWidth, 1024);
    EXPECT_EQ(g_textureHeight, 512);
    ASSERT_EQ(device.textures.size(), 3u);
    EXPECT_EQ(device.textures[g_outputTexture].pool, TexturePool::System);
    const int first = g_drawTextures[0], second = g_drawTextures[1];
    ASSERT_GE(second, 0);

    int32_t pitch = 0;
    uint16_t* p = reinterpret_cast<uint16_t*>(Display3D::LockForDrawing(&pitch));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pitch, 1024);  // half the texture's pitch
    p[0] = 0x1234;
    p[pitch + 799] = 0x4321;  // texture row 1 is two lock rows down
    Display3D::EndFrame();
    EXPECT_EQ(device.textures[first].pixels[0], 0x1234);
    EXPECT_EQ(device.textures[first].pixels[1024 + 799], 0x4321);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].texture, second);  // filled one frame earlier
    Display3D::EndFrame();
    EXPECT_EQ(device.textures[second].updates, 1);
    EXPECT_EQ(device.draws[1].texture, first);

    // The quad covers the window and the 800 x 300 corner of the texture,
    // moved half a texel.
    const QuadVertex* q = device.draws[1].quad;
    const float e = 0.5f / 1024;
    EXPECT_FLOAT_EQ(q[3].x, 800);
    EXPECT_FLOAT_EQ(q[3].y, 600);
    EXPECT_FLOAT_EQ(q[0].u, e);
    EXPECT_FLOAT_EQ(q[3].u, 800.0f / 1024 + e);
    EXPECT_FLOAT_EQ(q[3].v, 300.0f / 512 + e);
    EXPECT_EQ(q[1].diffuse, 0xFFFFFFFFu);
    EXPECT_FALSE(device.draws[1].linear);
    bUseTextureFiltering = true;
    Display3D::EndFrame();
    EXPECT_TRUE(device.draws[2].linear);

    // Release frees every texture.
    Display3D::Release();
    EXPECT_EQ(device.AliveTextures(), 0);
}

// The back buffer is 600 rows of 1600 bytes in a window; in texture mode the
// renderer gets half the texture's pitch. In full screen the lock points at
// an 800 x 600 area centred in the mode, and a mode smaller than that still
// gets a whole 800 x 600 back buffer.
TEST_F(Display, SurfaceFormsAndOffsets) {
    ASSERT_TRUE(Display3D::Init(&host));
    int32_t pitch = 0;
    uint8_t* back = Display3D::LockForDrawing(&pitch);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pitch, 1600);
    EXPECT_EQ(Display3D::LockForReading(&pitch), back);
    bUseTexture = 1;
    uint8_t* texture = Display3D::LockForDrawing(&pitch);
    EXPECT_EQ(pitch, 800);
    EXPECT_NE(texture, back);
    EXPECT_TRUE(Display3D::TextureMode());
    bUseTexture = 0;
    Display3D::Release();
    EXPECT_EQ(Display3D::LockForReading(&pitch), nullptr);
    EXPECT_FALSE(Display3D::TextureMode());

    bFullscreen = true;
    struct Case {
        DisplayMode mode;
        int32_t pitch, rows, pixels, width, height;
    };
    for (const Case c :
         {Case{{1024, 768, 60, R5G6B5}, 2048, 84, 112, 1024, 768}, Case{{640, 480, 60, R5G6B5}, 1600, 0, 0, 800, 600},
          Case{{800, 480, 60, R5G6B5}, 1600, 0, 0, 800, 600}}) {
        device.adapters = {AdapterWith(c.mode, {c.mode})};
        bForceDesktop = 1;
        ASSERT_TRUE(Display3D::Init(&host));
        back = Display3D::LockForDrawing(&pitch);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(pitch, c.pitch);
        // The whole 800 x 600 area is written and lands inside the back buffer.
        for (int y = 0; y < 600; ++y) std::memset(back + y * pitch, 0xFF, 1600);
        Display3D::Present();
        ASSERT_EQ(device.lastBackBufferWidth, c.width);
        ASSERT_EQ(device.lastBackBufferHeight, c.height);
        const auto at = [&](int x, int y) { return device.lastBackBuffer[static_cast<size_t>(y) * c.width + x]; };
        EXPECT_EQ(at(c.pixels, c.rows), 0xFFFF);
        EXPECT_EQ(at(c.pixels + 799, c.rows + 599), 0xFFFF);
        if (c.rows > 0) {
            EXPECT_EQ(at(c.pixels - 1, c.rows), 0);
            EXPECT_EQ(at(c.pixels, c.rows - 1), 0);
            EXPECT_EQ(at(c.pixels + 800, c.rows + 599), 0);
        }
        Display3D::Release();
    }
}

TEST_F(Display, ClearBlanksAndPresentsBothBuffers) {
    ASSERT_TRUE(Display3D::Init(&host));
    int32_t pitch = 0;
    uint8_t* p = Display3D::LockForDrawing(&pitch);
    std::memset(p, 0x5A, 600 * 1600);
    const int presents = host.Presents(), clears = device.clears;
    const int32_t flips = g_flipCounter;
    Display3D::Clear(true);
    EXPECT_EQ(host.Presents(), presents + 2);
    EXPECT_EQ(device.clears, clears + 2);
    EXPECT_EQ(g_flipCounter, flips);
    for (int i = 0; i < 600 * 1600; ++i) ASSERT_EQ(p[i], 0) << i;
    Display3D::Clear(false);
    EXPECT_NE(g_flipCounter, flips);
    Display3D::FlushFlips();
    EXPECT_EQ(g_flipCounter, 0);
    EXPECT_EQ(host.Presents(), presents + 4);
    Display3D::FlushFlips();  // nothing pending
    EXPECT_EQ(host.Presents(), presents + 4);
}

// In full screen with ForceVBLSync, a FrameSkip of 2 or more waits for that
// many vertical blanks after each present; otherwise nothing waits. A beam
// whose status cannot be read is not waited for.
TEST_F(Display, FrameSkipWaitsForVerticalBlanks) {
    struct Case {
        bool fullscreen;
        int32_t vblSync, frameSkip;
        bool rasterFails;
        int blanks;
    };
    for (const Case c : {Case{true, 1, 3, false, 3}, Case{true, 1, 2, false, 2}, Case{true, 1, 1, false, 0},
                         Case{true, 0, 3, false, 0}, Case{false, 1, 3, false, 0}, Case{true, 1, 3, true, 0}}) {
        bFullscreen = c.fullscreen;
        ForceVBLSync = c.vblSync;
        FrameSkip = c.frameSkip;
        host.display = ScriptedDisplay();
        device.rasterStatusFails = c.rasterFails;
        ASSERT_TRUE(Display3D::Init(&host));
        const int before = device.verticalBlanks;
        Display3D::Present();
        EXPECT_EQ(device.verticalBlanks - before, c.blanks) << c.fullscreen << c.vblSync << c.frameSkip;
        // The wait ends with the beam out of the blank.
        if (c.blanks > 0) {
            EXPECT_LT(device.beamLine, device.beamLines - device.blankLines);
        }
        Display3D::Release();
    }
    // A beam that never reaches the blank does not hang the present.
    bFullscreen = true;
    ForceVBLSync = 1;
    FrameSkip = 2;
    host.display = ScriptedDisplay();
    device.blankLines = 0;
    ASSERT_TRUE(Display3D::Init(&host));
    Display3D::Present();
    EXPECT_EQ(device.verticalBlanks, 0);
}

// While the device is lost, locks and presents fail and the flip counter
// stays; the pump's check resets it once it can be reset, and FlushFlips
// gives up.
TEST_F(Display, LostDevice) {
    ASSERT_TRUE(Display3D::Init(&host));
    Display3D::Present();
    ASSERT_EQ(g_flipCounter, 1);
    device.state = DeviceState::Lost;
    int32_t pitch = 0;
    EXPECT_EQ(Display3D::LockForDrawing(&pitch), nullptr);
    const int presents = device.presents;
    Display3D::Present();
    Display3D::FlushFlips();
    EXPECT_EQ(g_flipCounter, 1);
    EXPECT_EQ(device.presents, presents);
    Display3D::RestoreLostDevice();
    EXPECT_EQ(device.resets, 0);  // not yet resettable
    device.state = DeviceState::NotReset;
    Display3D::RestoreLostDevice();
    EXPECT_EQ(device.resets, 1);
    EXPECT_TRUE(device.createdParams.windowed);  // reset with the set-up's parameters
    EXPECT_NE(Display3D::LockForDrawing(&pitch), nullptr);
    Display3D::FlushFlips();
    EXPECT_EQ(g_flipCounter, 0);
}

}  // namespace
