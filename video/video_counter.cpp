// The video address counter computed on demand from the line windows.
#include "video/video_counter.h"

#include <algorithm>
#include <iterator>

#include "video/shifter.h"

LineWindow g_lineWindows[LineWindowCount];
uint32_t g_videoCounterValue = 0;

namespace {

constexpr int64_t CyclesPerLine = 512;
// A read sees the fetches of the next 20 cycles.
constexpr int64_t ReadAhead = 20;
// From the start of line 310 the counter holds the next frame's base.
constexpr int64_t ReloadCycle = 310 * CyclesPerLine;
constexpr int32_t FirstLineClosed = 63, FirstLineOpen = 34;
constexpr int32_t EndLineClosed = 263, EndLineOpen = 310;

// Kept between reads of one frame, so that a program polling the counter
// pays for each line once.
struct CounterState {
    int64_t countedUpTo = 0x7FFFFFFF;  // minus the read-ahead
    uint32_t bytesCounted = 0;
    int32_t countLine = 0;
    int32_t firstCountedLine = FirstLineClosed;
    int32_t endCountedLine = EndLineClosed;
    bool restartPending = true;
};
CounterState g_counter;

// The windows hold their reset value from program start on.
[[maybe_unused]] const bool g_windowsReady = (VideoCounter::ResetLineWindows(), true);

}  // namespace

namespace VideoCounter {

void ResetLineWindows() {
    std::fill(std::begin(g_lineWindows), std::end(g_lineWindows), DefaultLineWindow);
    g_counter.restartPending = true;
}

// A read at or before the previous one starts again from cycle 0: that is
// how a new frame, whose cycles start again near 0, is recognised.
uint32_t Read(int32_t now) {
    CounterState& c = g_counter;
    const int64_t target = int64_t{now} + ReadAhead;
    int64_t from = c.countedUpTo + ReadAhead;
    if (target <= from || c.restartPending) {
        c.bytesCounted = 0;
        c.countLine = 0;
        c.firstCountedLine = FirstLineClosed;
        c.endCountedLine = EndLineClosed;
        c.restartPending = false;
        from = 0;
    }
    uint32_t base = static_cast<uint32_t>(g_videoCounter);
    if (target > from) {
        if (g_topBorderOpen) c.firstCountedLine = FirstLineOpen;
        if (g_bottomBorderOpen) c.endCountedLine = EndLineOpen;
        while (from < target) {
            const int64_t pos = from % CyclesPerLine;
            const int64_t step = std::min(CyclesPerLine - pos, target - from);
            if (c.countLine >= c.firstCountedLine && c.countLine < c.endCountedLine) {
                int64_t endPos = (from + step) % CyclesPerLine;
                if (endPos == 0) endPos = CyclesPerLine;
                const LineWindow& w = g_lineWindows[c.countLine];
                if (endPos > w.start && pos < w.end) {
                    const int64_t overlap = std::min<int64_t>(endPos, w.end) - std::max<int64_t>(pos, w.start);
                    // Windows narrowed past each other by repeated tricks fetch nothing.
                    if (overlap > 0) c.bytesCounted += static_cast<uint32_t>(overlap / 2) & ~1u;
                }
            }
            if (from >= ReloadCycle) {
                base = static_cast<uint32_t>(g_videoBase);
                c.bytesCounted = 0;
            }
            from += step;
            c.countLine = static_cast<int32_t>(from / CyclesPerLine);
        }
    }
    c.countedUpTo = from - ReadAhead;
    g_videoCounterValue = base + c.bytesCounted;
    return g_videoCounterValue;
}

}  // namespace VideoCounter
