// The graphics device on SDL: SDL's displays are the adapters, its display
// modes their modes (a 16-bit RGB565 mode counts as R5G6B5, a 24 or 32-bit
// one as X8R8G8B8); the device is an SDL renderer on the main window, in a
// window or full screen in the chosen mode, and every texture is an RGB565
// streaming texture. The lockable back buffer is the display's own memory: a
// present copies it into a texture of its size and draws that over the
// output.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "video/display_backend.h"

class SdlDisplay : public DisplayBackend {
public:
    explicit SdlDisplay(SDL_Window* window) : window_(window) {}
    ~SdlDisplay() override;

    SDL_Renderer* Renderer() const { return renderer_; }
    // SDL's render reset events: after a device reset every texture must be
    // made again, so the device reports NotReset until Reset.
    void OnRenderReset(bool deviceReset);
    // The output as 32-bit ARGB pixels (what was last drawn or presented).
    bool ReadPixels(std::vector<uint32_t>& argb, int* width, int* height);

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
    struct Texture {
        SDL_Texture* texture;
        int32_t width, height;
    };
    // What the back buffer holds since the last present, drawn again when a
    // present comes with nothing new (the flip chain's other buffer).
    enum class Scene { Nothing, Cleared, Quad, BackBuffer };

    void DrawScene();
    SDL_Texture* MakeTexture(int32_t width, int32_t height);
    bool Upload(SDL_Texture* texture, const SDL_Rect& area, const uint16_t* pixels, int32_t pitch);

    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;
    std::vector<Texture> textures_;
    SDL_Texture* backTexture_ = nullptr;
    int32_t backWidth_ = 0, backHeight_ = 0;
    int32_t outputWidth_ = 800, outputHeight_ = 600;
    int32_t refreshRate_ = 60;
    DeviceState state_ = DeviceState::Ok;
    Scene scene_ = Scene::Nothing;
    bool drawnSincePresent_ = false;
    int quadTexture_ = -1;
    SDL_Rect quadSource_ = {}, quadTarget_ = {};
    bool quadLinear_ = false;
    uint64_t beamOrigin_ = 0;
    // The software renderer blits a 16-bit texture onto a 32-bit window
    // through a slow converting stretch: there the textures take the window's
    // format and the upload converts through this table (RGB565 to it).
    Uint32 textureFormat_ = SDL_PIXELFORMAT_RGB565;
    std::vector<uint32_t> convert_;
};
