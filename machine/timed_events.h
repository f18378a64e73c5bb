// Per-frame lists of timed register writes. The processor changes the
// shifter, the screen memory, the YM2149 and the DMA sound at any cycle of a
// frame, but picture and sound are produced once at the frame's end; every such
// write is appended here with its cycle and replayed there at its beam or
// sample position. Each list ends with a very large delta.
#pragma once

#include <cstdint>

struct TimedEvent {
    int32_t delta;  // cycles since the previous record (the first: since cycle 0)
    int32_t kind;   // what changed; the meaning depends on the list
    int32_t value;
};
static_assert(sizeof(TimedEvent) == 12);

// Room for records; every buffer has one more record for the end mark.
constexpr int VideoEventCapacity = 80128;  // one per 2 cycles of a frame
constexpr int YmEventCapacity = 20032;
constexpr int DmaSoundEventCapacity = 20032;

constexpr int32_t VideoListEnd = 0x7FFFFFFF;
constexpr int32_t YmListEnd = 0x7FFFFF;
constexpr int32_t DmaSoundListEnd = 0x7FFFFFFF;

extern TimedEvent g_videoEvents[VideoEventCapacity + 1];
extern TimedEvent* g_videoEventWrite;
extern int32_t g_videoEventLastCycle;

extern TimedEvent g_ymEvents[YmEventCapacity + 1];
extern TimedEvent* g_ymEventWrite;
extern int32_t g_ymEventLastCycle;

extern TimedEvent g_dmaSoundEvents[DmaSoundEventCapacity + 1];
extern TimedEvent* g_dmaSoundEventWrite;
extern int32_t g_dmaSoundEventLastCycle;

namespace TimedEvents {
// Write positions back to the first record and last cycles to 0.
void RestartVideoList();
void RestartYmList();
// Also ends the empty list at once: the DMA sound list is always ended.
void RestartDmaSoundList();
// End marks written at the frame's end, before the replay.
void EndVideoList();
void EndYmList();

// The append rule: {t - last cycle, kind, value}, then the last cycle grows by
// the delta. A full list keeps its records and drops the new one; the caller
// keeps its register image all the same.
inline bool AppendVideo(int32_t t, int32_t kind, int32_t value) {
    if (g_videoEventWrite >= g_videoEvents + VideoEventCapacity) return false;
    const int32_t delta = t - g_videoEventLastCycle;
    *g_videoEventWrite++ = {delta, kind, value};
    g_videoEventLastCycle += delta;
    return true;
}

inline bool AppendYm(int32_t t, int32_t reg, int32_t value) {
    if (g_ymEventWrite >= g_ymEvents + YmEventCapacity) return false;
    const int32_t delta = t - g_ymEventLastCycle;
    *g_ymEventWrite++ = {delta, reg, value};
    g_ymEventLastCycle += delta;
    return true;
}

// Also ends the list after the new record.
inline bool AppendDmaSound(int32_t t, int32_t offset, int32_t value) {
    if (g_dmaSoundEventWrite >= g_dmaSoundEvents + DmaSoundEventCapacity) return false;
    const int32_t delta = t - g_dmaSoundEventLastCycle;
    *g_dmaSoundEventWrite++ = {delta, offset, value};
    g_dmaSoundEventLastCycle += delta;
    g_dmaSoundEventWrite->delta = DmaSoundListEnd;
    return true;
}
}  // namespace TimedEvents
