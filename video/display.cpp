// The in-memory display surfaces.
#include "video/display.h"

#include <algorithm>
#include <iterator>

#include "config/settings.h"
#include "host/host.h"
#include "machine/timed_events.h"
#include "video/frame_renderer.h"
#include "video/video_counter.h"

int32_t g_flipCounter = 0;
bool g_texturesReady = false;

namespace {

constexpr int32_t BackBufferPitch = DisplayWidth * 2;
// The texture's own pitch is 1600 bytes; the renderer is handed half of it.
constexpr int32_t TextureLockPitch = DisplayWidth;

// Word arrays, so the renderer's 32-bit stores are aligned.
alignas(64) uint32_t g_backBuffer[DisplayHeight * DisplayWidth / 2];
alignas(64) uint32_t g_texture[TextureHeight * DisplayWidth / 2];
bool g_ready = false;
// The host's display, presented with every frame.
Host* g_window = nullptr;

uint8_t* Lock(int32_t* pitch) {
  if (!g_ready) return nullptr;
  if (Display3D::TextureMode()) {
    *pitch = TextureLockPitch;
    return reinterpret_cast<uint8_t*>(g_texture);
  }
  *pitch = BackBufferPitch;
  return reinterpret_cast<uint8_t*>(g_backBuffer);
}

}  // namespace

namespace Display3D {

bool Init(Host* window) {
  if (window == nullptr || !window->InitDisplay()) {
    if (g_host) g_host->ShowMessage("Unable to set up the display", "Graphics Error", MessageButtons::Ok,
                                    MessageIcon::Warning);
    return false;
  }
  g_window = window;
  g_ready = true;
  g_texturesReady = true;
  Clear(true);
  FrameRenderer::BuildColourTable();
  FrameRenderer::BuildPlaneTables();
  VideoCounter::ResetLineWindows();
  g_videoEvents[0].delta = VideoListEnd;
  return true;
}

void Release() {
  if (g_window) g_window->ReleaseDisplay();
  g_window = nullptr;
  g_ready = false;
  g_texturesReady = false;
}

bool TextureMode() { return g_texturesReady && bUseTexture != 0; }

uint8_t* LockForDrawing(int32_t* pitch) { return Lock(pitch); }
uint8_t* LockForReading(int32_t* pitch) { return Lock(pitch); }
void Unlock() {}
void EndFrame() {}

void Present() {
  if (!g_ready) return;
  g_window->Present();
  g_flipCounter ^= 1;
}

void Clear(bool twice) {
  if (!g_ready) return;
  std::fill(std::begin(g_backBuffer), std::end(g_backBuffer), 0u);
  Present();
  if (twice) Present();
}

void FlushFlips() {
  for (int i = 0; i < 2 && g_flipCounter != 0; ++i) Present();
}

}  // namespace Display3D
