// The display: puts the emulated picture on the host screen in a window or
// full screen, through a graphics device (DisplayBackend). It chooses an
// adapter and display mode, creates the device, and offers the frame
// renderer and the screenshot a locked 16-bit surface: either the back
// buffer, which the renderer fills as 600 rows of 800 pixels (in full screen
// an 800 x 600 area centred in the mode), or an 800 x 300 RGB565 texture that
// a quad stretches over the output (the lock then hands out half the
// texture's pitch, so that the renderer's two-row step lands on the next
// texture row). Both surfaces are memory of our own, at least 800 x 600 for
// the back buffer, so what a lock returns never depends on the device.
#pragma once

#include <cstdint>

#include "video/display_backend.h"

class Host;

constexpr int DisplayWidth = 800;
constexpr int DisplayHeight = 600;
constexpr int TextureHeight = 300;
// The rate given to a display mode whose refresh rate the device does not know.
constexpr int32_t DefaultRefreshRate = 60;

// One usable adapter with its device type and display mode.
struct AdapterRecord {
    int32_t adapterIndex;
    DeviceType deviceType;
    // The mode used: a full-screen candidate (refreshRate left 0) or the desktop mode.
    int32_t width, height, refreshRate, format;
    int32_t desktopWidth, desktopHeight;
    AdapterIdentifier identifier;
    // The refresh rates listed for exactly this width, height and format.
    int32_t refreshCount;
    int32_t refreshRates[32];
    bool isR5G6B5;
    bool textureSupport;  // R5G6B5 textures of at least 1024 x 512 on a hardware device
    bool dynamicTextures;

    bool Usable() const { return isR5G6B5 || textureSupport; }
    // The rate when listed, else the first rate.
    int32_t FindRefresh(int32_t rate) const;
    // The rate at the index, the first rate when the index is out of range.
    int32_t RefreshAt(int32_t index) const;
};

constexpr int AdapterCapacity = 8;
extern AdapterRecord g_adapters[AdapterCapacity];
extern int32_t g_adapterCount;
extern AdapterRecord* g_adapter;  // the chosen one

extern DisplayBackend* g_d3dDevice;  // the device, null when none exists
extern PresentParams g_presentParams;
// Texture handles of the device, -1 when absent: the one drawn into, and
// device copies used in turn when the device has no dynamic textures.
extern int g_outputTexture;
extern int g_drawTextures[2];
extern int32_t g_textureWidth, g_textureHeight;
extern bool g_texturesReady;   // the texture path exists
extern int32_t g_flipCounter;  // toggled by every successful present
extern QuadVertex g_screenQuad[4];

// The failures of the set-up, with the texts the box shows.
namespace DisplayError {
constexpr int NoInterface = 100;
constexpr int NoDevice = 101;
constexpr int NoTextures = 102;
constexpr int NoAdapter = 103;
}  // namespace DisplayError
const char* DisplayErrorText(int code);

namespace Display3D {

// The whole set-up on the main window's device. False, after a box under
// "Graphics Error", when it fails; nothing is left created then.
bool Init(Host* window);
void EnumerateAdapters(DisplayBackend* device);
// The record that the setting indexes when it is usable, else the first usable
// one, whose index is written back; null when none is usable.
AdapterRecord* ChooseAdapter(int32_t* adapterSetting);
void Release();

// Texture mode: the texture exists and bUseTexture is set.
bool TextureMode();

// The pixels and the row pitch in bytes; null (pitch untouched) when there is
// no device or it is lost.
uint8_t* LockForDrawing(int32_t* pitch);
uint8_t* LockForReading(int32_t* pitch);
uint8_t* Lock(int32_t* pitch, bool readOnly);
void Unlock();
// After the renderer: ends the drawing lock; in texture mode hands the
// texture to the device and draws the quad.
void EndFrame();

// Presents; in full screen with ForceVBLSync and FrameSkip of 2 or more,
// then waits for FrameSkip vertical blanks.
void Present();
// Clears the back buffer to black and presents, once more with `twice`.
void Clear(bool twice);
// Presents until the flip counter is back at 0; gives up after two presents
// (a lost device fails them all).
void FlushFlips();
// Asks a lost device whether it can be reset, and resets it when it can.
void RestoreLostDevice();

}  // namespace Display3D
