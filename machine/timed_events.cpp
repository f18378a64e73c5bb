// Per-frame lists of timed register writes: buffers, restart and end marks.
#include "machine/timed_events.h"

// Holds the three event buffers with their write positions and last cycles. Restarting rewinds the
// position and leaves old records in place, so the end mark alone tells a replay where to stop.
TimedEvent g_videoEvents[VideoEventCapacity + 1];
TimedEvent* g_videoEventWrite = g_videoEvents;
int32_t g_videoEventLastCycle = 0;

TimedEvent g_ymEvents[YmEventCapacity + 1];
TimedEvent* g_ymEventWrite = g_ymEvents;
int32_t g_ymEventLastCycle = 0;

// Ended from the start, so the list can be read before the first restart.
TimedEvent g_dmaSoundEvents[DmaSoundEventCapacity + 1] = {{DmaSoundListEnd, 0, 0}};
TimedEvent* g_dmaSoundEventWrite = g_dmaSoundEvents;
int32_t g_dmaSoundEventLastCycle = 0;

namespace TimedEvents {

void RestartVideoList() {
    g_videoEventWrite = g_videoEvents;
    g_videoEventLastCycle = 0;
}

void RestartYmList() {
    g_ymEventWrite = g_ymEvents;
    g_ymEventLastCycle = 0;
}

void RestartDmaSoundList() {
    g_dmaSoundEventWrite = g_dmaSoundEvents;
    g_dmaSoundEventLastCycle = 0;
    g_dmaSoundEventWrite->delta = DmaSoundListEnd;
}

// The write position doesn't advance, so later appends overwrite the mark. The extra record leaves
// room for it in a full list.
void EndVideoList() { g_videoEventWrite->delta = VideoListEnd; }

void EndYmList() { g_ymEventWrite->delta = YmListEnd; }

}  // namespace TimedEvents
