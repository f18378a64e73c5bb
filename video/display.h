// The display as a surface in memory: what the frame renderer draws into and
// the screenshot reads from, with no window system behind it. A back buffer
// of 600 rows of 800 RGB565 pixels takes the renderer's 300 lines doubled or
// drawn in place; in texture mode an 800 x 300 texture takes them one row
// each (the lock then hands out half the texture's pitch, so that the
// renderer's two-row step lands on the next texture row). The host's own
// display is set up, presented and released with it.
#pragma once

#include <cstdint>

class Host;

constexpr int DisplayWidth = 800;
constexpr int DisplayHeight = 600;
constexpr int TextureHeight = 300;

extern int32_t g_flipCounter;   // toggled by every present
extern bool g_texturesReady;    // the texture path exists

namespace Display3D {

// Sets the host's display and the surfaces up, builds the renderer's
// tables, resets the line windows and ends the first frame's empty event
// list. False, after a message box under "Graphics Error", when the host has
// no display.
bool Init(Host* window);
void Release();

// Texture mode: the texture exists and bUseTexture is set.
bool TextureMode();

// The pixels and the row pitch in bytes; null when there is no display.
uint8_t* LockForDrawing(int32_t* pitch);
uint8_t* LockForReading(int32_t* pitch);
void Unlock();
// After the renderer: ends the drawing lock.
void EndFrame();

void Present();
// Clears the back buffer to black and presents, once more with `twice`.
void Clear(bool twice);
// Presents until the flip counter is back at 0 (two presents at most).
void FlushFlips();

}  // namespace Display3D
