// The video address counter and the per-line fetch windows. The counter is
// not moved while the beam runs: a read computes it from the frame cycle of
// the access, the frame's start address and, for each line crossed since the
// previous read, the cycles of that line during which the shifter fetches
// screen memory. The same windows give the scheduler each line's end of
// display, and the border tricks of the shifter widen or narrow them.
#pragma once

#include <cstdint>

constexpr int LineWindowCount = 313;  // one per line of the frame

// The first and the last-plus-one cycle of a line, counted from the line's
// start, during which screen memory is fetched (2 bytes per 4 cycles).
struct LineWindow {
    int32_t start;
    int32_t end;
};
constexpr LineWindow DefaultLineWindow = {96, 416};

extern LineWindow g_lineWindows[LineWindowCount];
extern uint32_t g_videoCounterValue;  // the last value VideoCounter::Read returned

namespace VideoCounter {
// The counter at frame cycle `now`: the fetches up to now + 20 counted from
// the frame's start address; from the start of line 310 it reloads from the
// video base for the next frame.
uint32_t Read(int32_t now);
// All windows back to {96, 416}, and the next read counts from cycle 0.
void ResetLineWindows();
}  // namespace VideoCounter
