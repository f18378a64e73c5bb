// The scripted graphics device.
#include "host/scripted_display.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Answers the display interface from public data and records what was asked, without touching a
// real screen. Adapter queries go through At, which turns a bad index into a refusal. A device
// must be created before textures can be made or quads, clears and presents accepted, and those
// last three also need the state to be Ok. Texture ids are indices into the texture list; a
// release only marks an entry dead, so other ids keep their meaning.
ScriptedDisplay::ScriptedDisplay() {
    using namespace DisplayFormat;
    Adapter a;
    a.desktop = {1024, 768, 0, R5G6B5};
    a.modes = {{800, 600, 0, R5G6B5}, {1024, 768, 0, R5G6B5}, {800, 600, 0, X8R8G8B8}, {1024, 768, 0, X8R8G8B8}};
    a.description = "Headless display";
    a.hardwareFormats = {R5G6B5, X8R8G8B8};
    a.caps = {2048, 2048, true};
    adapters.push_back(a);
}

// The pointer aims into the adapter list, so it must not be kept across a change to that list.
const ScriptedDisplay::Adapter* ScriptedDisplay::At(int adapter) const {
    return adapter >= 0 && adapter < static_cast<int>(adapters.size()) ? &adapters[adapter] : nullptr;
}

int ScriptedDisplay::AliveTextures() const {
    return static_cast<int>(std::count_if(textures.begin(), textures.end(), [](const Texture& t) { return t.alive; }));
}

int ScriptedDisplay::AdapterCount() { return static_cast<int>(adapters.size()); }

bool ScriptedDisplay::DesktopMode(int adapter, DisplayMode* mode) {
    const Adapter* a = At(adapter);
    if (a == nullptr) return false;
    *mode = a->desktop;
    return true;
}

bool ScriptedDisplay::Identifier(int adapter, AdapterIdentifier* id) {
    const Adapter* a = At(adapter);
    if (a == nullptr || a->identifierFails) return false;
    *id = {};
    std::snprintf(id->driver, sizeof id->driver, "%s", "scripted");
    // Both strings are cut to fit their fixed arrays, terminator included.
    std::snprintf(id->description, sizeof id->description, "%s", a->description.c_str());
    return true;
}

int ScriptedDisplay::ModeCount(int adapter) {
    const Adapter* a = At(adapter);
    return a == nullptr ? 0 : static_cast<int>(a->modes.size());
}

bool ScriptedDisplay::ModeAt(int adapter, int index, DisplayMode* mode) {
    const Adapter* a = At(adapter);
    if (a == nullptr || index < 0 || index >= static_cast<int>(a->modes.size())) return false;
    *mode = a->modes[index];
    return true;
}

bool ScriptedDisplay::CheckDeviceType(int adapter, DeviceType type, int32_t format, bool) {
    const Adapter* a = At(adapter);
    if (a == nullptr) return false;
    // Reference formats are empty by default, so a reference device is refused for every format
    // until a test adds some.
    const std::vector<int32_t>& formats = type == DeviceType::Hardware ? a->hardwareFormats : a->referenceFormats;
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool ScriptedDisplay::QueryTextureCaps(int adapter, int32_t, TextureCaps* caps) {
    const Adapter* a = At(adapter);
    if (a == nullptr || !a->texturesOnHardware) return false;
    *caps = a->caps;
    return true;
}

bool ScriptedDisplay::CreateDevice(int adapter, DeviceType type, const PresentParams& params) {
    // A refusal leaves the record of the previous device as it was.
    if (failCreateDevice || At(adapter) == nullptr) return false;
    deviceExists = true;
    createdAdapter = adapter;
    createdType = type;
    createdParams = params;
    return true;
}

void ScriptedDisplay::ReleaseDevice() {
    // Entries stay in the list with their pixels and update counts, so they can still be read
    // after the release. A later device's first texture gets the next index, not 0.
    for (Texture& t : textures) t.alive = false;
    deviceExists = false;
    if (log) log("release display");
}

int ScriptedDisplay::CreateTexture(int32_t width, int32_t height, TexturePool pool) {
    if (!deviceExists || width > maxTextureWidth || height > maxTextureHeight) return -1;
    if (pool == TexturePool::System && refuseSystemTextures) return -1;
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 800 & 799 is
    // 768, so 800 is refused.
    const auto powerOfTwo = [](int32_t n) { return n > 0 && (n & (n - 1)) == 0; };
    if (powerOfTwoTexturesOnly && !(powerOfTwo(width) && powerOfTwo(height))) return -1;
    // The pixels start as zeros, packed with no padding between rows.
    textures.push_back({width, height, pool, true, std::vector<uint16_t>(static_cast<size_t>(width) * height), 0});
    return static_cast<int>(textures.size()) - 1;
}

void ScriptedDisplay::ReleaseTexture(int texture) {
    if (texture >= 0 && texture < static_cast<int>(textures.size())) textures[texture].alive = false;
}

bool ScriptedDisplay::UpdateTexture(int texture, const PixelRect& source) {
    // Only the texture is checked here, not the device state, so a copy succeeds even while the
    // device is lost.
    if (texture < 0 || texture >= static_cast<int>(textures.size()) || !textures[texture].alive) return false;
    Texture& t = textures[texture];
    // The copy is clipped to the smaller of source and texture; texels outside it keep their
    // earlier values. Texture rows advance by width in texels, source rows by pitch in bytes.
    const int32_t w = std::min(source.width, t.width), h = std::min(source.height, t.height);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&t.pixels[static_cast<size_t>(y) * t.width],
                    reinterpret_cast<const uint8_t*>(source.pixels) + static_cast<ptrdiff_t>(y) * source.pitch,
                    static_cast<size_t>(w) * 2);
    ++t.updates;
    return true;
}

bool ScriptedDisplay::DrawQuad(int texture, const QuadVertex (&quad)[4], bool linearFilter) {
    if (!deviceExists || state != DeviceState::Ok) return false;
    Draw d{texture, {}, linearFilter};
    std::copy(std::begin(quad), std::end(quad), d.quad);
    draws.push_back(d);
    return true;
}

bool ScriptedDisplay::Clear() {
    if (!deviceExists || state != DeviceState::Ok) return false;
    ++clears;
    return true;
}

bool ScriptedDisplay::Present(const PixelRect* backBuffer) {
    // Refused presents are not counted.
    if (!deviceExists || state != DeviceState::Ok) return false;
    ++presents;
    // A present without a back buffer still counts but leaves the last kept picture unchanged.
    if (backBuffer != nullptr && keepPresentedPicture) {
        lastBackBufferWidth = backBuffer->width;
        lastBackBufferHeight = backBuffer->height;
        // The picture is stored packed, so the source's row padding is dropped.
        lastBackBuffer.resize(static_cast<size_t>(backBuffer->width) * backBuffer->height);
        for (int32_t y = 0; y < backBuffer->height; ++y)
            std::memcpy(
                &lastBackBuffer[static_cast<size_t>(y) * backBuffer->width],
                reinterpret_cast<const uint8_t*>(backBuffer->pixels) + static_cast<ptrdiff_t>(y) * backBuffer->pitch,
                static_cast<size_t>(backBuffer->width) * 2);
    }
    return true;
}

bool ScriptedDisplay::GetRasterStatus(RasterStatus* status) {
    // A failed read does not move the beam.
    if (rasterStatusFails) return false;
    beamLine = (beamLine + 1) % beamLines;
    const bool blank = beamLine >= beamLines - blankLines;
    // Counted only on the first blank line, here 90, so one pass through the blank adds one
    // however many reads fall in it.
    if (beamLine == beamLines - blankLines) ++verticalBlanks;
    *status = {blank, beamLine};
    return true;
}

DeviceState ScriptedDisplay::TestCooperativeLevel() { return state; }

bool ScriptedDisplay::Reset(const PresentParams& params) {
    // Only NotReset can be left this way; a reset while Lost or Ok is refused and not counted.
    // Textures are left as they are.
    if (state != DeviceState::NotReset) return false;
    ++resets;
    createdParams = params;
    state = DeviceState::Ok;
    return true;
}
