// The graphics device under the display, as the display code sees it: the
// adapters with their desktop and full-screen modes, a device on the main
// window with 16-bit textures, drawing one textured quad, presenting, the
// beam's raster status and the lost-device protocol. The window-system
// implementation lives in host/ (on SDL); the headless host has a scripted
// one. The picture memory itself (the lockable back buffer and the textures'
// pixels) belongs to the display code, so what a lock returns never depends
// on the device.
#pragma once

#include <cstdint>

// Pixel formats of display modes and surfaces, with the numbers the settings
// and the options page know them by.
namespace DisplayFormat {
constexpr int32_t Unknown = 0;
constexpr int32_t X8R8G8B8 = 22;  // 24 and 32-bit desktops
constexpr int32_t R5G6B5 = 23;
}  // namespace DisplayFormat

// 1 hardware, 2 reference.
enum class DeviceType : int32_t { Hardware = 1, Reference = 2 };

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t refreshRate;  // Hz; 0 when the device does not know it
    int32_t format;       // a DisplayFormat
};

struct AdapterIdentifier {
    char driver[512];
    char description[512];
    uint32_t driverVersionHigh;
    uint32_t driverVersionLow;
    uint32_t vendorId;
    uint32_t deviceId;
};

// What a device on an adapter's mode offers for 16-bit textures.
struct TextureCaps {
    int32_t maxTextureWidth;
    int32_t maxTextureHeight;
    bool dynamicTextures;  // textures the processor rewrites every frame without a copy
};

enum class SwapEffect : int32_t { Discard = 1, Flip = 2 };

struct PresentParams {
    int32_t backBufferWidth;  // 0 x 0 in a window: the window's client area
    int32_t backBufferHeight;
    int32_t backBufferFormat;  // a DisplayFormat
    int32_t backBufferCount;
    bool lockableBackBuffer;
    bool windowed;
    SwapEffect swapEffect;
    int32_t refreshRate;          // full screen only
    bool presentOnVerticalBlank;  // full screen: one present per vertical blank
};

// Where a texture lives: rewritten in place every frame, in the device's
// own memory (filled by copies), or in system memory (copied from).
enum class TexturePool : int32_t { Dynamic, Device, System };

// The beam position as far as presenting cares.
struct RasterStatus {
    bool inVerticalBlank;
    int32_t scanLine;
};

enum class DeviceState : int32_t { Ok, Lost, NotReset };

// One of the four vertices {x, y, z, rhw, diffuse colour, u, v} of the quad
// that stretches the texture over the output.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 28, "the vertex layout of the screen quad");

// A picture in memory: 16-bit RGB565 pixels, rows `pitch` bytes apart.
struct PixelRect {
    const uint16_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Adapters and their modes.
    virtual int AdapterCount() = 0;
    virtual bool DesktopMode(int adapter, DisplayMode* mode) = 0;
    virtual bool Identifier(int adapter, AdapterIdentifier* id) = 0;
    virtual int ModeCount(int adapter) = 0;
    virtual bool ModeAt(int adapter, int index, DisplayMode* mode) = 0;
    // A device of this type can run on the format (as display and back buffer).
    virtual bool CheckDeviceType(int adapter, DeviceType type, int32_t format, bool windowed) = 0;
    // False when the device cannot make R5G6B5 textures on this format.
    virtual bool QueryTextureCaps(int adapter, int32_t format, TextureCaps* caps) = 0;

    // The device on the main window; false when it cannot be made.
    virtual bool CreateDevice(int adapter, DeviceType type, const PresentParams& params) = 0;
    // Releases the device and every texture.
    virtual void ReleaseDevice() = 0;

    // An R5G6B5 texture; a handle of 0 or more, or -1 when the size or pool is refused.
    virtual int CreateTexture(int32_t width, int32_t height, TexturePool pool) = 0;
    virtual void ReleaseTexture(int texture) = 0;
    // Copies pixels into the top-left corner of a texture.
    virtual bool UpdateTexture(int texture, const PixelRect& source) = 0;
    // Draws the quad (indices {0, 1, 3, 0, 3, 2}) with the texture on it into
    // the back buffer, filtered linearly or by the nearest texel.
    virtual bool DrawQuad(int texture, const QuadVertex (&quad)[4], bool linearFilter) = 0;

    // Clears the device's back buffer to black.
    virtual bool Clear() = 0;
    // Shows the back buffer. With a picture, that picture is the back buffer
    // (the lockable one in memory); without, what was drawn into the device.
    // False when the device is lost.
    virtual bool Present(const PixelRect* backBuffer) = 0;
    virtual bool GetRasterStatus(RasterStatus* status) = 0;

    // After a lost device: Lost while it cannot be used, NotReset once Reset may
    // bring it back. Reset restores the device and its textures, under the same
    // handles.
    virtual DeviceState TestCooperativeLevel() = 0;
    virtual bool Reset(const PresentParams& params) = 0;
};
