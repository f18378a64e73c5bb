// The display: adapter and mode choice, the device, the picture surfaces,
// presenting.
#include "video/display.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "host/host.h"
#include "machine/timed_events.h"
#include "video/frame_renderer.h"
#include "video/video_counter.h"

// Brings up the host's graphics device and carries finished 16-bit pictures to it. Init comes
// first: it lists the adapters, picks one, creates the device and, where supported, the textures,
// and leaves the results in globals that the other functions read. For a frame, the caller locks a
// surface, draws into it, then calls EndFrame and Present. The pixels go one of two ways: from
// g_backBuffer straight into Present, or from g_texturePixels through a device texture and a quad
// in EndFrame. While g_d3dDevice is null, locks return null and the frame calls do nothing.
AdapterRecord g_adapters[AdapterCapacity];
int32_t g_adapterCount = 0;
AdapterRecord* g_adapter = nullptr;
DisplayBackend* g_d3dDevice = nullptr;
PresentParams g_presentParams = {};
int g_outputTexture = -1;
int g_drawTextures[2] = {-1, -1};
int32_t g_textureWidth = 0, g_textureHeight = 0;
bool g_texturesReady = false;
int32_t g_flipCounter = 0;
QuadVertex g_screenQuad[4] = {};

const char* DisplayErrorText(int code) {
    switch (code) {
        case DisplayError::NoInterface: return "Unable to create a DirectX8.1 Interface. (Maybe not installed)";
        case DisplayError::NoDevice:
            return "Unable to create a D3DDevice8.\nCheck your DirectX8.1 install or your hardware video card "
                   "support.";
        case DisplayError::NoTextures:
            return "Your hardware does not support R5G6B5 textures.\nPlease use fullscreen or set a 16bits "
                   "windowed screen mode.";
        case DisplayError::NoAdapter: return "Could not find any Video Adapter Ostra compatible.";
        default: return "";
    }
}

// Entry 0 is a real rate for any counted record, because EnumerateAdapters counts a record only
// once it has listed at least one rate.
int32_t AdapterRecord::FindRefresh(int32_t rate) const {
    for (int32_t i = 0; i < refreshCount; ++i)
        if (refreshRates[i] == rate) return rate;
    return refreshRates[0];
}

int32_t AdapterRecord::RefreshAt(int32_t index) const {
    return index >= 0 && index < refreshCount ? refreshRates[index] : refreshRates[0];
}

namespace {

// TextureSizes uses this type too, with a format of 0 that CreateTexture never reads.
struct Candidate {
    int32_t width, height, format;
};
// Full-screen modes, in the order they are tried.
constexpr Candidate Candidates[] = {
    {800, 600, DisplayFormat::R5G6B5},
    {1024, 768, DisplayFormat::R5G6B5},
    {800, 600, DisplayFormat::X8R8G8B8},
    {1024, 768, DisplayFormat::X8R8G8B8},
};

// Texture sizes tried in turn; the first the device accepts is kept.
constexpr Candidate TextureSizes[] = {{800, 300, 0}, {1024, 512, 0}, {1024, 1024, 0}};

// A bounded wait: polls of the raster status before a wait for the beam
// gives up (far more than one refresh period takes).
constexpr int RasterPollLimit = 1 << 22;

// The lockable back buffer: the window's 800 x 600, or the full-screen mode,
// never smaller than 800 x 600 so that the centred area always fits.
std::vector<uint16_t> g_backBuffer;
int32_t g_backBufferWidth = 0, g_backBufferHeight = 0;
// The pixels of g_outputTexture.
std::vector<uint16_t> g_texturePixels;

int32_t RateOrDefault(int32_t rate) { return rate > 0 ? rate : DefaultRefreshRate; }

// The accepted size goes into g_textureWidth and g_textureHeight, from which the lock pitch, the
// upload pitch and the quad's u and v are all derived. When every size is refused, both keep their
// old values.
int CreateTexture(TexturePool pool) {
    for (const Candidate& size : TextureSizes) {
        const int texture = g_d3dDevice->CreateTexture(size.width, size.height, pool);
        if (texture >= 0) {
            g_textureWidth = size.width;
            g_textureHeight = size.height;
            return texture;
        }
    }
    return -1;
}

// Needs g_d3dDevice still set to hand the textures back; with a null device it only forgets the
// handles.
void ReleaseTextures() {
    for (int* t : {&g_outputTexture, &g_drawTextures[0], &g_drawTextures[1]}) {
        if (*t >= 0 && g_d3dDevice != nullptr) g_d3dDevice->ReleaseTexture(*t);
        *t = -1;
    }
    g_texturesReady = false;
}

// With dynamic textures one texture is both filled and drawn. Otherwise a system-memory texture is
// paired with one or two device copies, and only the copies are uploaded to and drawn.
bool CreateTextures() {
    if (g_adapter->dynamicTextures) {
        g_outputTexture = CreateTexture(TexturePool::Dynamic);
    } else {
        g_outputTexture = CreateTexture(TexturePool::System);
        g_drawTextures[0] = CreateTexture(TexturePool::Device);
        // Either of the two may have been made, so both go through ReleaseTextures, which skips
        // handles of -1.
        if (g_outputTexture < 0 || g_drawTextures[0] < 0) {
            ReleaseTextures();
            return false;
        }
        // This copy is optional: if it is refused the handle stays -1, and EndFrame uploads to and
        // draws the first copy alone.
        g_drawTextures[1] = CreateTexture(TexturePool::Device);
    }
    if (g_outputTexture < 0) return false;
    g_texturePixels.assign(static_cast<size_t>(g_textureWidth) * g_textureHeight, 0);
    return true;
}

bool DeviceUsable() { return g_d3dDevice != nullptr && g_d3dDevice->TestCooperativeLevel() == DeviceState::Ok; }

PixelRect BackBufferRect() {
    return {g_backBuffer.data(), g_backBufferWidth, g_backBufferHeight, g_backBufferWidth * 2};
}

// Only the 800 x 300 picture is uploaded, but the pitch spans the whole texture row: 2048 bytes
// for a texture 1024 wide, of which 1600 hold picture.
PixelRect TextureArea() { return {g_texturePixels.data(), DisplayWidth, TextureHeight, g_textureWidth * 2}; }

void DrawScreenQuad() {
    const float w = bFullscreen ? static_cast<float>(g_adapter->width) : DisplayWidth;
    const float h = bFullscreen ? static_cast<float>(g_adapter->height) : DisplayHeight;
    // Half a texel moves the texel centres onto the pixel centres.
    const float e = 0.5f / static_cast<float>(g_textureWidth);
    // The picture may fill only part of the texture, so u stops at its edge: with a width of 1024,
    // 800 / 1024 = 0.78125 plus e, about 0.00049.
    const float u = static_cast<float>(DisplayWidth) / static_cast<float>(g_textureWidth) + e;
    const float v = static_cast<float>(TextureHeight) / static_cast<float>(g_textureHeight) + e;
    // Corners run top left, top right, bottom left, bottom right, the order that DrawQuad's
    // indices {0, 1, 3, 0, 3, 2} expect.
    const float xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    const float us[4] = {e, u, e, u}, vs[4] = {e, e, v, v};
    for (int i = 0; i < 4; ++i) g_screenQuad[i] = {xs[i], ys[i], 0.5f, 0.5f, 0xFFFFFFFFu, us[i], vs[i]};
    int texture = g_outputTexture;
    // With two copies the quad shows the one uploaded by the previous EndFrame, since the current
    // upload went to entry 0 and the swap comes after drawing.
    if (g_drawTextures[0] >= 0) texture = g_drawTextures[1] >= 0 ? g_drawTextures[1] : g_drawTextures[0];
    g_d3dDevice->DrawQuad(texture, g_screenQuad, bUseTextureFiltering);
}

// Waits until the beam is (or is not) in the vertical blank; false when the
// status cannot be read or the beam never gets there.
bool WaitForBlank(bool inBlank) {
    RasterStatus status;
    for (int i = 0; i < RasterPollLimit; ++i) {
        if (!g_d3dDevice->GetRasterStatus(&status)) return false;
        if (status.inVerticalBlank == inBlank) return true;
    }
    return false;
}

// Each round waits for a blank to begin and then to end. If the beam is already in a blank at the
// start, that blank counts as the first. An unreadable status or an exhausted poll limit abandons
// the remaining rounds.
void WaitForVerticalBlanks(int32_t count) {
    RasterStatus status;
    if (!g_d3dDevice->GetRasterStatus(&status)) return;
    for (int32_t i = 0; i < count; ++i) {
        if ((i > 0 || !status.inVerticalBlank) && !WaitForBlank(true)) return;
        if (!WaitForBlank(false)) return;
    }
}

// Releases before showing the box, so no half-made device is held while the message waits. Without
// a window the box goes through g_host, and without either there is none.
void OnInitError(Host* window, int code) {
    Display3D::Release();
    if (window != nullptr)
        window->ShowMessage(DisplayErrorText(code), "Graphics Error", MessageButtons::Ok, MessageIcon::None);
    else if (g_host != nullptr)
        g_host->ShowMessage(DisplayErrorText(code), "Graphics Error", MessageButtons::Ok, MessageIcon::None);
}

}  // namespace

namespace Display3D {

void EnumerateAdapters(DisplayBackend* device) {
    g_adapterCount = 0;
    const int adapters = device->AdapterCount();
    // Adapters beyond the eighth usable one are ignored.
    for (int ordinal = 0; ordinal < adapters && g_adapterCount < AdapterCapacity; ++ordinal) {
        // The record is built in place, and the count grows only when a mode is accepted, so the
        // next adapter overwrites the slot of a rejected one.
        AdapterRecord& r = g_adapters[g_adapterCount];
        r = {};
        r.adapterIndex = ordinal;
        DisplayMode desktop = {};
        if (!device->DesktopMode(ordinal, &desktop)) continue;
        r.desktopWidth = desktop.width;
        r.desktopHeight = desktop.height;
        if (!device->Identifier(ordinal, &r.identifier)) continue;

        for (const Candidate& c : Candidates) {
            // In a window, or with bForceDesktop, every pass of this loop tests the same desktop
            // mode; the candidates matter only for a real full-screen mode change.
            const bool candidateMode = bFullscreen && !bForceDesktop;
            const DisplayMode mode = candidateMode ? DisplayMode{c.width, c.height, 0, c.format}
                                                   : DisplayMode{desktop.width, desktop.height,
                                                                 RateOrDefault(desktop.refreshRate), desktop.format};
            if (mode.format == DisplayFormat::Unknown) continue;
            r.width = mode.width;
            r.height = mode.height;
            r.refreshRate = mode.refreshRate;
            r.format = mode.format;
            r.isR5G6B5 = mode.format == DisplayFormat::R5G6B5;
            // These fields may hold the results of a candidate that failed just before, so they
            // start over for each one.
            r.textureSupport = false;
            r.dynamicTextures = false;
            r.refreshCount = 0;

            const bool windowed = !bFullscreen;
            if (device->CheckDeviceType(ordinal, DeviceType::Hardware, mode.format, windowed))
                r.deviceType = DeviceType::Hardware;
            else if (device->CheckDeviceType(ordinal, DeviceType::Reference, mode.format, windowed))
                r.deviceType = DeviceType::Reference;
            else
                continue;

            TextureCaps caps = {};
            // A reference device never gets textureSupport, so it is usable only when its mode is
            // R5G6B5.
            if (r.deviceType == DeviceType::Hardware && device->QueryTextureCaps(ordinal, mode.format, &caps)) {
                r.dynamicTextures = caps.dynamicTextures;
                r.textureSupport = caps.maxTextureWidth >= 1024 && caps.maxTextureHeight >= 512;
            }

            const int modes = device->ModeCount(ordinal);
            // 32 is the length of refreshRates; further matching modes are dropped.
            for (int i = 0; i < modes && r.refreshCount < 32; ++i) {
                DisplayMode m;
                if (!device->ModeAt(ordinal, i, &m)) continue;
                if (m.width == r.width && m.height == r.height && m.format == r.format)
                    r.refreshRates[r.refreshCount++] = RateOrDefault(m.refreshRate);
            }
            // The first candidate with a listed mode settles the adapter, even if the record turns
            // out not to be Usable; ChooseAdapter sorts that out. A desktop mode missing from the
            // mode list leaves the adapter out.
            if (r.refreshCount > 0) {
                ++g_adapterCount;
                break;
            }
        }
    }
}

// The setting counts records in g_adapters, not device ordinals. If ordinal 0 is skipped, ordinal
// 1 becomes record 0, which is why Init passes adapterIndex to CreateDevice.
AdapterRecord* ChooseAdapter(int32_t* adapterSetting) {
    const int32_t wanted = *adapterSetting;
    if (wanted >= 0 && wanted < g_adapterCount && g_adapters[wanted].Usable()) return &g_adapters[wanted];
    for (int32_t i = 0; i < g_adapterCount; ++i) {
        if (g_adapters[i].Usable()) {
            *adapterSetting = i;
            return &g_adapters[i];
        }
    }
    return nullptr;
}

bool Init(Host* window) {
    // The set-up steps throw the code of the step that failed.
    try {
        DisplayBackend* device = window != nullptr ? window->Display() : nullptr;
        if (device == nullptr) throw DisplayError::NoInterface;
        EnumerateAdapters(device);
        g_adapter = ChooseAdapter(&VideoAdapter);
        if (g_adapter == nullptr) throw DisplayError::NoAdapter;
        // Full-screen candidates carry a refreshRate of 0, so the rate requested from the device
        // comes from here, and the setting is corrected to a listed one.
        if (bFullscreen) VideoRefresh = g_adapter->FindRefresh(VideoRefresh);

        g_presentParams = {};
        g_presentParams.backBufferCount = 1;
        g_presentParams.lockableBackBuffer = true;
        g_presentParams.backBufferFormat = g_adapter->format;
        g_presentParams.windowed = !bFullscreen;
        if (bFullscreen) {
            g_presentParams.swapEffect = SwapEffect::Flip;
            g_presentParams.backBufferWidth = g_adapter->width;
            g_presentParams.backBufferHeight = g_adapter->height;
            g_presentParams.refreshRate = VideoRefresh;
            g_presentParams.presentOnVerticalBlank = true;
        } else {
            // Size and refresh rate stay 0 from the reset above, which in a window means the
            // client area.
            g_presentParams.swapEffect = SwapEffect::Discard;
        }
        if (!device->CreateDevice(g_adapter->adapterIndex, g_adapter->deviceType, g_presentParams))
            throw DisplayError::NoDevice;
        // Set only once creation has succeeded, so that the error path's Release does not release
        // a device that was never made.
        g_d3dDevice = device;
        g_backBufferWidth = bFullscreen ? std::max(g_adapter->width, DisplayWidth) : DisplayWidth;
        g_backBufferHeight = bFullscreen ? std::max(g_adapter->height, DisplayHeight) : DisplayHeight;
        g_backBuffer.assign(static_cast<size_t>(g_backBufferWidth) * g_backBufferHeight, 0);

        g_texturesReady = false;
        if (g_adapter->textureSupport) g_texturesReady = CreateTextures();
        // The renderer's SelectOutputMode looks at bUseTexture alone, so the setting must not stay
        // on when there is no texture to lock.
        if (bUseTexture && !g_texturesReady) bUseTexture = 0;
        // The 16-bit back buffer matches only an R5G6B5 mode; any other format has to go through
        // the texture, whatever the user chose.
        if (!g_adapter->isR5G6B5) {
            if (!g_texturesReady) throw DisplayError::NoTextures;
            bUseTexture = 1;
        }
    } catch (int code) {
        OnInitError(window, code);
        return false;
    }
    // Two presents blacken both the shown picture and the single back buffer, and bring
    // g_flipCounter back to its earlier value when both succeed.
    Clear(true);
    FrameRenderer::BuildColourTable();
    FrameRenderer::BuildPlaneTables();
    VideoCounter::ResetLineWindows();
    // Marks the event list as empty, so a walk over it stops at its first record.
    g_videoEvents[0].delta = VideoListEnd;
    return true;
}

// Textures go first, while the device pointer is still there to release them. A second call finds
// nothing left and only resets the handles.
void Release() {
    if (g_texturesReady) ReleaseTextures();
    if (g_d3dDevice != nullptr) g_d3dDevice->ReleaseDevice();
    g_d3dDevice = nullptr;
    g_outputTexture = g_drawTextures[0] = g_drawTextures[1] = -1;
    g_texturesReady = false;
}

bool TextureMode() { return g_texturesReady && bUseTexture != 0; }

uint8_t* Lock(int32_t* pitch, bool) {
    if (!DeviceUsable()) return nullptr;
    // A texture 800 wide has rows of 1600 bytes but is handed out with a pitch of 800. This suits
    // only an emitter that writes one row and then steps twice the pitch, which is what
    // SelectOutputMode picks when bUseTexture is set.
    if (TextureMode()) {
        *pitch = g_textureWidth;  // half the texture's pitch
        return reinterpret_cast<uint8_t*>(g_texturePixels.data());
    }
    *pitch = g_backBufferWidth * 2;
    uint8_t* p = reinterpret_cast<uint8_t*>(g_backBuffer.data());
    if (bFullscreen) {
        // Centres the 800 x 600 area: in 1024 x 768 this skips 84 rows of 2048 bytes, then 112
        // pixels or 224 bytes, 172256 bytes in all.
        p += static_cast<ptrdiff_t>((g_backBufferHeight - DisplayHeight) / 2) * *pitch;
        p += static_cast<ptrdiff_t>((g_backBufferWidth - DisplayWidth) / 2) * 2;
    }
    return p;
}

uint8_t* LockForDrawing(int32_t* pitch) { return Lock(pitch, false); }
uint8_t* LockForReading(int32_t* pitch) { return Lock(pitch, true); }

// The surfaces are our own memory: a lock holds nothing of the device.
void Unlock() {}

void EndFrame() {
    if (g_d3dDevice == nullptr || !TextureMode()) return;
    if (g_drawTextures[0] >= 0)
        g_d3dDevice->UpdateTexture(g_drawTextures[0], TextureArea());
    else
        g_d3dDevice->UpdateTexture(g_outputTexture, TextureArea());
    DrawScreenQuad();
    // Must follow the draw: the copy just drawn becomes the next upload target, and the copy just
    // filled is drawn next time.
    if (g_drawTextures[1] >= 0) std::swap(g_drawTextures[0], g_drawTextures[1]);
}

void Present() {
    if (g_d3dDevice == nullptr) return;
    const PixelRect backBuffer = BackBufferRect();
    // In texture mode the quad is already in the device's back buffer, so no picture is passed. A
    // failed present leaves the flip counter alone and skips the wait.
    if (!g_d3dDevice->Present(TextureMode() ? nullptr : &backBuffer)) return;
    g_flipCounter ^= 1;
    // The settings load and the options page keep FrameSkip in its range; a
    // value set from anywhere else still never waits longer than that.
    if (bFullscreen && ForceVBLSync && FrameSkip >= 2) WaitForVerticalBlanks(std::min(FrameSkip, FrameSkipMax));
}

// Blackens both the memory buffer and the device's own, because the current mode decides which of
// them Present shows.
void Clear(bool twice) {
    if (g_d3dDevice == nullptr) return;
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        std::fill(g_backBuffer.begin(), g_backBuffer.end(), uint16_t{0});
        g_d3dDevice->Clear();
        Present();
    }
}

// The counter is only ever 0 or 1, so one successful present is enough; the second pass is a retry
// after a failure.
void FlushFlips() {
    for (int i = 0; i < 2 && g_flipCounter != 0; ++i) Present();
}

// Does nothing while the device is still Lost, so the caller has to ask again later. The reset
// reuses the parameters Init stored, and the texture handles stay valid across it.
void RestoreLostDevice() {
    if (g_d3dDevice != nullptr && g_d3dDevice->TestCooperativeLevel() == DeviceState::NotReset)
        g_d3dDevice->Reset(g_presentParams);
}

}  // namespace Display3D
