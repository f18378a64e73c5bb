// The frame renderer: once per frame, after the processor has run it, turns
// the 64 KB screen copy taken at the frame's start and the frame's video
// event list into 300 output lines of 400 32-bit words (two RGB565 pixels
// each, the left one in the low half; one word per beam cycle). The walk
// replays the events in cycle order at their beam positions, so palette,
// resolution, border and screen-memory changes take effect at the pixel where
// the program made them. Line emitters route the lines into the surface:
// drawn in place, doubled, or with a half-bright scanline below.
#pragma once

#include <cstdint>

#include "machine/timed_events.h"
#include "video/shifter.h"

constexpr int ScreenCopyBytes = 0x10000;
constexpr int OutputLines = 300;
constexpr int OutputLineWords = 400;
// The walk starts at the first cycle of scan line 21.
constexpr int32_t RenderStartCycle = 10752;

// The 64 KB displayed, copied from RAM at every frame end, word-swapped like
// the emulated memory (the ST byte at offset a is at a ^ 1); the screen-write
// events patch it while the frame is drawn.
extern uint8_t g_screenCopy[ScreenCopyBytes];

// RGB565 by swapped colour word (the even-address byte low).
extern uint16_t g_colourTable[65536];
// The palette as doubled pixels (colour x 0x10001), and the copy that the
// first word of every low-resolution and border run still shows.
extern uint32_t g_renderPalette[16];
extern uint32_t g_renderPaletteLatched[16];
// Bit 0 set: the medium-resolution decode; clear: the low-resolution one
// (so 2 is drawn as low and 3 as medium resolution).
extern int32_t g_renderResolution;

// One byte of a plane word spread out: bit 7-j to bit 4j (low resolution) or
// to bit 2j (medium, plane 0; plane 1 one bit higher).
extern uint32_t g_planeTableLow[256];
extern uint32_t g_planeTableMedium0[256];
extern uint32_t g_planeTableMedium1[256];

// Bit 1 of the sync register (2 or 0) after the last frame drawn: a frame
// drawn at 60 Hz has 508-cycle display lines and 735 samples.
extern int32_t g_frameIs50Hz;
// Some display line of the last frame was drawn in medium resolution.
extern int32_t g_frameHasMediumRes;

// The renderer's handler of each VideoEventType, by kind / 2.
using VideoEventHandler = void (*)(const TimedEvent& record);
extern const VideoEventHandler g_videoEventHandlers[VideoEventKindCount];

namespace FrameRenderer {

// Draws the frame from `screenCopy` (g_screenCopy) and the ended video event
// list. `pitch` is the byte distance between two output rows; output line k
// lands at surface + 2 k pitch.
void RenderFrame(uint8_t* surface, const uint8_t* screenCopy, int32_t pitch);

// Moves the walk on by k cycles from a countdown to the next record, firing
// every record the walk has passed; returns the new countdown.
int32_t ReplayEvents(int32_t countdown, int32_t k);

// Line routing from the settings: in place (texture, or line modes 1 and 2),
// with scanlines (mode 3), else doubled.
void SelectOutputMode(uint8_t* surface);
void EmitLineDirect();
void EmitLineDoubled();
void EmitLineScanlines();

void OnPalette(const TimedEvent& record);
void OnVideoCounterWrite(const TimedEvent& record);
void OnResolutionWrite(const TimedEvent& record);
void OnRightBorderOpen(const TimedEvent& record);
void OnLeftBorderOpen(const TimedEvent& record);
void OnHiresLineCut(const TimedEvent& record);
void OnSyncLineCut(const TimedEvent& record);
void OnLineOffsetWrite(const TimedEvent& record);
void OnScreenByteWrite(const TimedEvent& record);
void OnScreenWordWrite(const TimedEvent& record);
void OnMediumResolutionMark(const TimedEvent& record);
void OnLowResolutionShift(const TimedEvent& record);
void OnBlankLine(const TimedEvent& record);

// The video part of a machine reset: the STE line offset, the video base
// and counter, and the base bytes of the register image.
void Reset();

void BuildColourTable();
// Drops the lines kept from a still picture, so that the next frame is
// decoded in full.
void ForgetStillFrame();
// Whether a still picture's kept lines may go out in 32-byte moves (they do
// only where the processor has them); off, they go out as on any processor.
void AllowWideCopies(bool allowed);
void BuildPlaneTables();

}  // namespace FrameRenderer
