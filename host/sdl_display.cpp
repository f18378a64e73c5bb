// The graphics device on SDL.
#include "host/sdl_display.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Runs the display interface on an SDL renderer attached to a window it is given. CreateDevice
// sets up the window, the renderer and the texture format; textures are then filled through
// Upload, and DrawQuad, Clear or Present record a scene that DrawScene paints. The recorded scene
// lets a present with nothing new show the same picture again. After a render device reset,
// drawing and uploads are refused until Reset has remade the textures under their old ids.
int32_t FormatOf(Uint32 sdlFormat) {
    if (sdlFormat == SDL_PIXELFORMAT_RGB565) return DisplayFormat::R5G6B5;
    const int bits = SDL_BITSPERPIXEL(sdlFormat);
    // SDL counts the used bits, so a 32-bit pixel without alpha reports 24 and one with alpha 32;
    // both count as X8R8G8B8.
    if (!SDL_ISPIXELFORMAT_INDEXED(sdlFormat) && (bits == 24 || bits == 32)) return DisplayFormat::X8R8G8B8;
    return DisplayFormat::Unknown;
}

DisplayMode ModeOf(const SDL_DisplayMode& m) { return {m.w, m.h, m.refresh_rate, FormatOf(m.format)}; }

// The largest texture side a render driver makes; 0 in its info means no limit.
int32_t TextureLimit(int side) { return side == 0 ? 16384 : side; }

}  // namespace

// The window is not destroyed here; it belongs to whoever passed it in.
SdlDisplay::~SdlDisplay() { ReleaseDevice(); }

int SdlDisplay::AdapterCount() {
    const int n = SDL_GetNumVideoDisplays();
    // SDL reports an error as a negative number, which becomes an empty list.
    return n > 0 ? n : 0;
}

bool SdlDisplay::DesktopMode(int adapter, DisplayMode* mode) {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(adapter, &m) != 0) return false;
    *mode = ModeOf(m);
    return true;
}

bool SdlDisplay::Identifier(int adapter, AdapterIdentifier* id) {
    const char* name = SDL_GetDisplayName(adapter);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (name == nullptr) return false;
    *id = {};
    std::snprintf(id->driver, sizeof id->driver, "%s", driver != nullptr ? driver : "");
    std::snprintf(id->description, sizeof id->description, "%s (%s)", name, driver != nullptr ? driver : "");
    SDL_version v;
    SDL_GetVersion(&v);
    id->driverVersionHigh = v.major;
    // Minor version in the upper 16 bits, patch in the lower: minor 3 with patch 4 gives 0x30004.
    id->driverVersionLow = static_cast<uint32_t>(v.minor) << 16 | v.patch;
    return true;
}

int SdlDisplay::ModeCount(int adapter) {
    const int n = SDL_GetNumDisplayModes(adapter);
    return n > 0 ? n : 0;
}

bool SdlDisplay::ModeAt(int adapter, int index, DisplayMode* mode) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(adapter, index, &m) != 0) return false;
    *mode = ModeOf(m);
    return true;
}

// Any render driver draws on a 16 or 32-bit output; there is no reference device.
bool SdlDisplay::CheckDeviceType(int, DeviceType type, int32_t format, bool) {
    return type == DeviceType::Hardware && format != DisplayFormat::Unknown && SDL_GetNumRenderDrivers() > 0;
}

// The driver the renderer will be made with (the hint's, else any): every
// driver makes RGB565 streaming textures, converting where it must.
bool SdlDisplay::QueryTextureCaps(int, int32_t, TextureCaps* caps) {
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool found = false;
    *caps = {0, 0, true};
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
        // An empty hint counts as no hint, and names match without regard to case. If no driver
        // matches, the result is false and the sizes stay 0.
        if (wanted != nullptr && *wanted != '\0' && SDL_strcasecmp(wanted, info.name) != 0) continue;
        caps->maxTextureWidth = std::max(caps->maxTextureWidth, TextureLimit(info.max_texture_width));
        caps->maxTextureHeight = std::max(caps->maxTextureHeight, TextureLimit(info.max_texture_height));
        found = true;
    }
    return found;
}

bool SdlDisplay::CreateDevice(int adapter, DeviceType, const PresentParams& params) {
    if (window_ == nullptr) return false;
    // SDL allows one renderer per window, so the old one must go before a new one is made. All
    // earlier texture ids end here.
    ReleaseDevice();
    Uint32 flags = 0;
    if (params.windowed) {
        // A windowed device is always 800 x 600, whatever back buffer size was asked for. Full
        // screen is left first so that the size applies to the window itself.
        outputWidth_ = 800;
        outputHeight_ = 600;
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, outputWidth_, outputHeight_);
    } else {
        outputWidth_ = params.backBufferWidth;
        outputHeight_ = params.backBufferHeight;
        SDL_DisplayMode want = {
            params.backBufferFormat == DisplayFormat::R5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888,
            outputWidth_, outputHeight_, params.refreshRate, nullptr};
        SDL_DisplayMode got;
        // If SDL finds no close mode, the window keeps the display mode it had. The output size
        // stays the requested one even when the mode found is larger.
        if (SDL_GetClosestDisplayMode(adapter, &want, &got) != nullptr) SDL_SetWindowDisplayMode(window_, &got);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(adapter),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(adapter));
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
        if (params.presentOnVerticalBlank) flags |= SDL_RENDERER_PRESENTVSYNC;
    }
    // An unknown rate counts as 60, which also keeps the divisor in GetRasterStatus above zero.
    refreshRate_ = params.refreshRate > 0 ? params.refreshRate : 60;
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        return false;
    }
    // Drawing code can keep to output coordinates; SDL scales them to the real size of the window
    // or screen.
    SDL_RenderSetLogicalSize(renderer_, outputWidth_, outputHeight_);
    textureFormat_ = SDL_PIXELFORMAT_RGB565;
    // An empty table tells Upload to pass pixels through, so the table and the texture format must
    // change together.
    convert_.clear();
    SDL_RendererInfo info;
    const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && SDL_strcmp(info.name, "software") == 0 &&
        SDL_BYTESPERPIXEL(windowFormat) == 4 && !SDL_ISPIXELFORMAT_ALPHA(windowFormat)) {
        // If this allocation fails, textures simply stay RGB565 with no table.
        if (SDL_PixelFormat* f = SDL_AllocFormat(windowFormat)) {
            textureFormat_ = windowFormat;
            convert_.resize(65536);
            for (uint32_t p = 0; p < 65536; ++p) {
                const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                // The top bits are repeated in the low ones so that full intensity reaches 255:
                // red 31 gives 248 | 7. For 0x8410, red 16, green 32 and blue 16 become 132, 130
                // and 132.
                convert_[p] = SDL_MapRGB(f, static_cast<Uint8>(r << 3 | r >> 2), static_cast<Uint8>(g << 2 | g >> 4),
                                         static_cast<Uint8>(b << 3 | b >> 2));
            }
            SDL_FreeFormat(f);
        }
    }
    state_ = DeviceState::Ok;
    scene_ = Scene::Nothing;
    drawnSincePresent_ = false;
    beamOrigin_ = SDL_GetPerformanceCounter();
    return true;
}

void SdlDisplay::ReleaseDevice() {
    // Textures go before the renderer, because destroying a renderer frees its textures and would
    // leave these pointers dangling.
    for (Texture& t : textures_)
        if (t.texture != nullptr) SDL_DestroyTexture(t.texture);
    textures_.clear();
    if (backTexture_ != nullptr) SDL_DestroyTexture(backTexture_);
    backTexture_ = nullptr;
    backWidth_ = backHeight_ = 0;
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    quadTexture_ = -1;
}

// The pool makes no difference here. The id is the index in the list and stays valid until the
// device is released or created again.
int SdlDisplay::CreateTexture(int32_t width, int32_t height, TexturePool) {
    if (renderer_ == nullptr) return -1;
    SDL_Texture* t = MakeTexture(width, height);
    if (t == nullptr) return -1;
    textures_.push_back({t, width, height});
    return static_cast<int>(textures_.size()) - 1;
}

SDL_Texture* SdlDisplay::MakeTexture(int32_t width, int32_t height) {
    return SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, width, height);
}

// Copies RGB565 pixels into a texture, directly or through the conversion table. The pitch is in
// bytes, and the area must lie within both the source and the texture.
bool SdlDisplay::Upload(SDL_Texture* texture, const SDL_Rect& area, const uint16_t* pixels, int32_t pitch) {
    if (convert_.empty()) return SDL_UpdateTexture(texture, &area, pixels, pitch) == 0;
    void* target = nullptr;
    int targetPitch = 0;
    // The locked pointer already stands at the area's corner, and its row length may exceed the
    // area's width, so each side advances by its own pitch.
    if (SDL_LockTexture(texture, &area, &target, &targetPitch) != 0) return false;
    const uint32_t* table = convert_.data();
    for (int y = 0; y < area.h; ++y) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                               static_cast<ptrdiff_t>(y) * pitch);
        uint32_t* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + static_cast<ptrdiff_t>(y) * targetPitch);
        for (int x = 0; x < area.w; ++x) out[x] = table[in[x]];
    }
    SDL_UnlockTexture(texture);
    return true;
}

void SdlDisplay::ReleaseTexture(int texture) {
    if (texture < 0 || texture >= static_cast<int>(textures_.size())) return;
    if (textures_[texture].texture != nullptr) SDL_DestroyTexture(textures_[texture].texture);
    // The slot is kept empty rather than erased, so the ids of later textures do not shift.
    textures_[texture].texture = nullptr;
    // The recorded quad must not refer to a released texture when the scene is drawn again.
    if (quadTexture_ == texture) quadTexture_ = -1;
}

bool SdlDisplay::UpdateTexture(int texture, const PixelRect& source) {
    if (texture < 0 || texture >= static_cast<int>(textures_.size()) || state_ != DeviceState::Ok) return false;
    const Texture& t = textures_[texture];
    if (t.texture == nullptr) return false;
    // Clipping to the smaller size keeps a larger source from writing outside the texture.
    const SDL_Rect area = {0, 0, std::min(source.width, t.width), std::min(source.height, t.height)};
    return Upload(t.texture, area, source.pixels, source.pitch);
}

// The quad's texture coordinates carry half a texel that moves texel centres
// onto pixel centres; SDL's copies already sample at pixel centres, so the
// copy takes the whole texels the quad spans.
bool SdlDisplay::DrawQuad(int texture, const QuadVertex (&quad)[4], bool linearFilter) {
    if (texture < 0 || texture >= static_cast<int>(textures_.size()) || state_ != DeviceState::Ok) return false;
    const Texture& t = textures_[texture];
    if (t.texture == nullptr) return false;
    quadTexture_ = texture;
    // Corners 0 and 3 are opposite, and the half texel cancels in their difference: on a 1024-wide
    // texture, u from 0.5/1024 to 800.5/1024 spans 800 texels. Rounding absorbs float error that
    // truncation could turn into 799.
    quadSource_ = {0, 0, static_cast<int>(std::lround((quad[3].u - quad[0].u) * static_cast<float>(t.width))),
                   static_cast<int>(std::lround((quad[3].v - quad[0].v) * static_cast<float>(t.height)))};
    quadTarget_ = {static_cast<int>(quad[0].x), static_cast<int>(quad[0].y), static_cast<int>(quad[3].x - quad[0].x),
                   static_cast<int>(quad[3].y - quad[0].y)};
    quadLinear_ = linearFilter;
    // The quad is remembered as well as drawn, so a later present can repeat it.
    scene_ = Scene::Quad;
    DrawScene();
    drawnSincePresent_ = true;
    return true;
}

bool SdlDisplay::Clear() {
    if (renderer_ == nullptr || state_ != DeviceState::Ok) return false;
    // This replaces any recorded quad or back buffer, so a repeat shows black.
    scene_ = Scene::Cleared;
    DrawScene();
    drawnSincePresent_ = true;
    return true;
}

void SdlDisplay::DrawScene() {
    // Each scene starts from black, which is also all that Nothing and Cleared show.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The slot can be empty if remaking the texture failed in Reset; the output then stays black.
    if (scene_ == Scene::Quad && quadTexture_ >= 0 && textures_[quadTexture_].texture != nullptr) {
        SDL_Texture* t = textures_[quadTexture_].texture;
        SDL_SetTextureScaleMode(t, quadLinear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(renderer_, t, &quadSource_, &quadTarget_);
    } else if (scene_ == Scene::BackBuffer && backTexture_ != nullptr) {
        SDL_SetTextureScaleMode(backTexture_, SDL_ScaleModeNearest);
        const SDL_Rect target = {0, 0, outputWidth_, outputHeight_};
        SDL_RenderCopy(renderer_, backTexture_, nullptr, &target);
    }
}

bool SdlDisplay::Present(const PixelRect* backBuffer) {
    if (renderer_ == nullptr || state_ != DeviceState::Ok) return false;
    if (backBuffer != nullptr) {
        // The texture is reused from frame to frame and remade only when the back buffer changes
        // size.
        if (backTexture_ == nullptr || backWidth_ != backBuffer->width || backHeight_ != backBuffer->height) {
            if (backTexture_ != nullptr) SDL_DestroyTexture(backTexture_);
            backTexture_ = MakeTexture(backBuffer->width, backBuffer->height);
            backWidth_ = backBuffer->width;
            backHeight_ = backBuffer->height;
        }
        // The new size is already stored by now, but the null test above makes the next present
        // try again.
        if (backTexture_ == nullptr) return false;
        Upload(backTexture_, {0, 0, backBuffer->width, backBuffer->height}, backBuffer->pixels, backBuffer->pitch);
        scene_ = Scene::BackBuffer;
        DrawScene();
    } else if (!drawnSincePresent_) {
        // SDL does not promise to keep the picture after a present, so the last scene has to be
        // painted again before the next one.
        DrawScene();
    }
    SDL_RenderPresent(renderer_);
    drawnSincePresent_ = false;
    return true;
}

// SDL shows no beam: it is modelled from the refresh rate, the last
// twentieth of each refresh period counting as the vertical blank.
bool SdlDisplay::GetRasterStatus(RasterStatus* status) {
    if (renderer_ == nullptr) return false;
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t period = frequency / static_cast<uint64_t>(refreshRate_);
    if (period == 0) return false;
    // Time since the device was created, reduced to the position within the current refresh.
    const uint64_t phase = (SDL_GetPerformanceCounter() - beamOrigin_) % period;
    const int32_t lines = outputHeight_ + outputHeight_ / 19;
    const int32_t line = static_cast<int32_t>(phase * static_cast<uint64_t>(lines) / period);
    *status = {line >= outputHeight_, line};
    return true;
}

void SdlDisplay::OnRenderReset(bool deviceReset) {
    if (renderer_ == nullptr) return;
    // Other render resets do not cost the streaming textures their contents, so only a device
    // reset changes the state.
    if (deviceReset) state_ = DeviceState::NotReset;
}

// Without a renderer the device counts as Lost, whatever state was last stored.
DeviceState SdlDisplay::TestCooperativeLevel() { return renderer_ == nullptr ? DeviceState::Lost : state_; }

// Works only after a device reset and ignores the new parameters; output size and renderer stay as
// they were.
bool SdlDisplay::Reset(const PresentParams&) {
    if (renderer_ == nullptr || state_ != DeviceState::NotReset) return false;
    for (Texture& t : textures_) {
        if (t.texture == nullptr) continue;
        SDL_DestroyTexture(t.texture);
        // The texture is remade in the same slot, so callers keep their ids but must upload the
        // pixels again. A failure leaves the slot empty, and later uploads and quads on it are
        // refused.
        t.texture = MakeTexture(t.width, t.height);
    }
    if (backTexture_ != nullptr) SDL_DestroyTexture(backTexture_);
    // The next present with a back buffer makes this texture anew.
    backTexture_ = nullptr;
    backWidth_ = backHeight_ = 0;
    scene_ = Scene::Nothing;
    state_ = DeviceState::Ok;
    return true;
}

bool SdlDisplay::ReadPixels(std::vector<uint32_t>& argb, int* width, int* height) {
    if (renderer_ == nullptr) return false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
    // The buffer takes the real output size, which can differ from the logical one.
    argb.assign(static_cast<size_t>(w) * h, 0);
    const SDL_Rect all = {0, 0, w, h};
    // Logical scaling is switched off so that the rectangle means real output pixels, and put back
    // whether or not the read succeeds.
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    const int result = SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4);
    SDL_RenderSetLogicalSize(renderer_, outputWidth_, outputHeight_);
    *width = w;
    *height = h;
    return result == 0;
}
