// STAND-IN for the display, the frame renderer and the line windows of the
// video subsystem: what the scheduler's frame end, the start-up and the reset
// use of them. Delete with video_stub.cpp when the video subsystem lands.
#pragma once

#include <cstdint>

class Host;

// One display line's window, in cycles within the line.
struct LineWindow {
    int32_t start;
    int32_t end;
};

constexpr int LineWindowCount = 313;
constexpr int ScreenCopyBytes = 0x10000;

extern LineWindow g_lineWindows[LineWindowCount];
extern int32_t g_displayEnabled;
extern int32_t g_topBorderOpen;
extern int32_t g_bottomBorderOpen;
extern int32_t g_frameIs50Hz;
extern uint8_t g_screenCopy[ScreenCopyBytes];  // stored (word-swapped) form

namespace Display3D {
bool Init(Host* window);
void Clear(bool bothBuffers);
uint8_t* LockForDrawing(int32_t* pitch);
void EndFrame();
void Present();
void Release();
}  // namespace Display3D

namespace FrameRenderer {
void RenderFrame(uint8_t* pixels, const uint8_t* screenCopy, int32_t pitch);
void Reset();
}  // namespace FrameRenderer

namespace VideoCounter {
void ResetLineWindows();
}

namespace Blitter {
void Reset();
}
