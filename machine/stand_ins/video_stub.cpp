// STAND-IN display, renderer and line windows (see video_stub.h): the picture
// surface comes from the host and nothing is drawn into it.
#include "machine/stand_ins/video_stub.h"

#include "host/host.h"
#include "machine/io_registers.h"
#include "machine/stand_ins/video.h"

// Connects the frame end to the host's picture surface and resets the video state. Display3D::Init
// stores the host in g_display once its display is up, and the other Display3D functions do
// nothing or return null until then. A surface from LockForDrawing is given back by EndFrame
// before Present shows it. The reset functions act on registers and addresses shared with the
// register handlers.
LineWindow g_lineWindows[LineWindowCount];
int32_t g_displayEnabled = 0;
int32_t g_topBorderOpen = 0;
int32_t g_bottomBorderOpen = 0;
int32_t g_frameIs50Hz = 1;
uint8_t g_screenCopy[ScreenCopyBytes];

namespace {
Host* g_display = nullptr;
}

namespace Display3D {

bool Init(Host* window) {
    if (window == nullptr || !window->InitDisplay()) {
        if (g_host) g_host->ShowMessage("Unable to set up the display", "Graphics Error", MessageButtons::Ok,
                                        MessageIcon::Warning);
        return false;
    }
    g_display = window;
    // g_lineWindows is all zeros until this call fills it.
    VideoCounter::ResetLineWindows();
    return true;
}

void Clear(bool bothBuffers) {
    if (g_display == nullptr) return;
    int32_t pitch = 0;
    // Unlocking happens just when the lock gave a surface; the Present calls follow either way, a
    // second one for the other buffer.
    if (uint8_t* p = g_display->LockSurface(&pitch)) {
        (void)p;
        g_display->UnlockSurface();
    }
    g_display->Present();
    if (bothBuffers) g_display->Present();
}

uint8_t* LockForDrawing(int32_t* pitch) { return g_display ? g_display->LockSurface(pitch) : nullptr; }

void EndFrame() {
    if (g_display) g_display->UnlockSurface();
}

void Present() {
    if (g_display) g_display->Present();
}

void Release() {
    if (g_display) g_display->ReleaseDisplay();
    g_display = nullptr;
}

}  // namespace Display3D

namespace FrameRenderer {

// Takes the frame rate from bit 1 of the sync byte: 0x02 gives 1, 0x00 gives 0.
void RenderFrame(uint8_t*, const uint8_t*, int32_t) { g_frameIs50Hz = (g_shifterRegs[0x0a] & 2) ? 1 : 0; }

void Reset() {
    g_shifterRegs[0x0f] = 0;
    // The joined address and its three image bytes are cleared together, or reads would disagree
    // with g_videoBase.
    g_videoBase = 0;
    g_videoCounter = 0;
    g_shifterRegs[0x01] = 0;
    g_shifterRegs[0x03] = 0;
    g_shifterRegs[0x0d] = 0;
}

}  // namespace FrameRenderer

namespace VideoCounter {

void ResetLineWindows() {
    // Every line gets the same window, 416 - 96 = 320 cycles long.
    for (LineWindow& w : g_lineWindows) w = {96, 416};
}

}  // namespace VideoCounter

namespace Blitter {
void Reset() {
    for (int o = 0; o < 0x40; ++o) g_blitterRegs[o] = 0;
}
}  // namespace Blitter
