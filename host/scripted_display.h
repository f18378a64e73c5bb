// A graphics device with no window system behind it, for the headless host
// and the display tests: its adapters, modes and capabilities are data that a
// test can change before the display is set up, it can refuse devices and
// textures, it keeps what it was asked to do (presents, clears, quads,
// texture copies), and its beam and lost state follow a script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "video/display_backend.h"

class ScriptedDisplay : public DisplayBackend {
public:
    struct Adapter {
        DisplayMode desktop;
        std::vector<DisplayMode> modes;
        std::string description;
        bool identifierFails = false;
        // Formats a hardware or reference device takes; empty: none.
        std::vector<int32_t> hardwareFormats;
        std::vector<int32_t> referenceFormats;
        bool texturesOnHardware = true;  // R5G6B5 textures exist on every hardware format
        TextureCaps caps;
    };

    // One adapter with a 1024 x 768 16-bit desktop at an unknown rate (as SDL
    // reports under a virtual X server), its 800 x 600 and 1024 x 768 modes in
    // 16 and 32 bits, a hardware device on both formats, dynamic textures of
    // up to 2048 x 2048.
    ScriptedDisplay();

    std::vector<Adapter> adapters;
    bool failCreateDevice = false;
    // The largest texture the device makes; bigger ones are refused.
    int32_t maxTextureWidth = 2048, maxTextureHeight = 2048;
    bool powerOfTwoTexturesOnly = false;
    bool refuseSystemTextures = false;
    // Beam: a frame of `beamLines` lines, the last `blankLines` of them in the
    // vertical blank; every raster status read moves it one line on.
    bool rasterStatusFails = false;
    int32_t beamLines = 100, blankLines = 10;
    DeviceState state = DeviceState::Ok;
    // Called with "release display" when the device is released.
    std::function<void(const std::string&)> log;

    // What was asked of the device.
    bool deviceExists = false;
    int createdAdapter = -1;
    DeviceType createdType = DeviceType::Hardware;
    PresentParams createdParams = {};
    int presents = 0;
    int clears = 0;
    int resets = 0;
    int verticalBlanks = 0;  // blanks the beam has entered
    int32_t beamLine = 0;
    struct Texture {
        int32_t width, height;
        TexturePool pool;
        bool alive;
        std::vector<uint16_t> pixels;  // what the last copy put there
        int updates;
    };
    std::vector<Texture> textures;
    struct Draw {
        int texture;
        QuadVertex quad[4];
        bool linear;
    };
    std::vector<Draw> draws;
    // The picture of the last present: the back buffer given, or black after
    // a clear, or the last quad's texture.
    std::vector<uint16_t> lastBackBuffer;
    int32_t lastBackBufferWidth = 0, lastBackBufferHeight = 0;
    // Whether a present copies the back buffer into lastBackBuffer. A program
    // that reads the back buffer itself (the headless tools) turns it off and
    // saves a copy of the whole picture every frame.
    bool keepPresentedPicture = true;

    int AliveTextures() const;

    int AdapterCount() override;
    bool DesktopMode(int adapter, DisplayMode* mode) override;
    bool Identifier(int adapter, AdapterIdentifier* id) override;
    int ModeCount(int adapter) override;
    bool ModeAt(int adapter, int index, DisplayMode* mode) override;
    bool CheckDeviceType(int adapter, DeviceType type, int32_t format, bool windowed) override;
    bool QueryTextureCaps(int adapter, int32_t format, TextureCaps* caps) override;
    bool CreateDevice(int adapter, DeviceType type, const PresentParams& params) override;
    void ReleaseDevice() override;
    int CreateTexture(int32_t width, int32_t height, TexturePool pool) override;
    void ReleaseTexture(int texture) override;
    bool UpdateTexture(int texture, const PixelRect& source) override;
    bool DrawQuad(int texture, const QuadVertex (&quad)[4], bool linearFilter) override;
    bool Clear() override;
    bool Present(const PixelRect* backBuffer) override;
    bool GetRasterStatus(RasterStatus* status) override;
    DeviceState TestCooperativeLevel() override;
    bool Reset(const PresentParams& params) override;

private:
    const Adapter* At(int adapter) const;
};
