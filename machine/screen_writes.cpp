// Screen-write monitoring. The frame is drawn once, at its end, from a copy of
// the 64 KB it displays taken at its start; so every processor write into that
// window is also logged with its cycle, and the renderer patches its copy at
// the logged beam position.
#include <cstring>

#include "machine/io_bus.h"
#include "machine/memory.h"
#include "video/shifter.h"
#include "machine/timed_events.h"

namespace {

constexpr uint32_t RamAddressMask = 0x3FFFFF;

// Two writes at the same cycle must not share a beam position, so a delta of
// 0 or less is placed 4 cycles on. A full list drops the record; the write
// itself is stored all the same.
void LogScreenWrite(VideoEventType kind, uint32_t value, uint32_t a, int32_t time) {
    if (g_videoEventWrite >= g_videoEvents + VideoEventCapacity) return;
    int32_t delta = time - g_videoEventLastCycle;
    if (delta <= 0) delta = 4;
    *g_videoEventWrite++ = {delta, static_cast<int32_t>((value << 16) | static_cast<uint32_t>(kind)),
                            static_cast<int32_t>(a)};
    g_videoEventLastCycle += delta;
}

}  // namespace

namespace IoBus {

// A window that reaches past 4 MB wraps to the start of RAM.
void ScreenWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    const uint32_t a = address & RamAddressMask;
    value &= 0xFF;
    SetStByte(g_ramBase, a, static_cast<uint8_t>(value));
    LogScreenWrite(VideoEventType::ScreenByteWrite, value, a, time);
}

void ScreenWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    const uint32_t a = address & RamAddressMask & ~1u;
    value &= 0xFFFF;
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(g_ramBase + a, &word, sizeof word);
    LogScreenWrite(VideoEventType::ScreenWordWrite, value, a, time);
}

}  // namespace IoBus
