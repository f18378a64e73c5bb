// The shifter's register handlers: image stores, the video base and counter,
// and the video events that carry every picture change to the renderer.
#include "video/shifter.h"

#include <cstring>

#include "config/settings.h"
#include "machine/io_registers.h"
#include "machine/timed_events.h"
#include "snapshot/snapshot_registry.h"
#include "video/frame_renderer.h"
#include "video/video_counter.h"

int32_t g_videoBase = 0;
int32_t g_videoCounter = 0;
int32_t g_displayEnabled = 0;
int32_t g_topBorderOpen = 0;
int32_t g_bottomBorderOpen = 0;

namespace {

constexpr int32_t CyclesPerLine = 512;

// The sync writes that open the borders: a 60 Hz switch from line 261
// position 292 to line 263 position 96 opens the bottom border, one from
// line 33 position 288 to line 34 position 16 the top border.
constexpr int32_t BottomOpenFirst = 133924;
constexpr int32_t BottomOpenLast = 134752;
constexpr int32_t TopOpenFirst = 17184;
constexpr int32_t TopOpenLast = 17424;
// The first line of the display with both borders closed.
constexpr int32_t FirstDisplayLine = 63;

// Window changes of the border tricks, in cycles.
constexpr int32_t RightBorderGain = 88;
constexpr int32_t SyncCutLoss = 4;
constexpr int32_t LeftBorderGain = 52;
constexpr int32_t HiresCutLoss = 212;

bool IsSte() { return (Machine & 1) != 0; }

void SetByte(int32_t& reg, int shift, uint32_t value) {
    const uint32_t r = (static_cast<uint32_t>(reg) & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
    reg = static_cast<int32_t>(r);
}

void Append(int32_t now, VideoEventType kind, int32_t value = 0, uint32_t high = 0) {
    TimedEvents::AppendVideo(now, static_cast<int32_t>((high << 16) | static_cast<uint32_t>(kind)), value);
}

int32_t LineOf(int32_t now) { return now / CyclesPerLine; }
int32_t PosOf(int32_t now) { return now % CyclesPerLine; }

// The window of the line the beam is in; null for a time outside the frame
// (the last instruction of a frame can run past its end).
LineWindow* WindowAt(int32_t now) {
    const int32_t line = LineOf(now);
    if (now < 0 || line >= LineWindowCount) return nullptr;
    return &g_lineWindows[line];
}

uint32_t ImageWord(uint32_t address) {
    const uint32_t o = address & 0xFE;
    return (uint32_t{g_shifterRegs[o]} << 8) | g_shifterRegs[o + 1];
}

// A colour as the renderer indexes it: the even-address byte low.
int32_t SwappedColour(uint32_t offset) {
    const uint32_t o = offset & 0xFE;
    return static_cast<int32_t>(g_shifterRegs[o] | (uint32_t{g_shifterRegs[o + 1]} << 8));
}

void CounterWritten(int32_t now) { Append(now, VideoEventType::VideoCounterWrite, g_videoCounter & 0x3FFFFF); }

}  // namespace

namespace ShifterRegisters {

uint32_t ReadImageByte(uint32_t address, const MemoryRegion*, int32_t) { return g_shifterRegs[address & 0xFF]; }

uint32_t ReadImageWord(uint32_t address, const MemoryRegion*, int32_t) { return ImageWord(address); }

uint32_t ReadSteByte(uint32_t address, const MemoryRegion*, int32_t) {
    return IsSte() ? g_shifterRegs[address & 0xFF] : 0xFF;
}

uint32_t ReadSteWord(uint32_t address, const MemoryRegion*, int32_t) { return IsSte() ? ImageWord(address) : 0xFFFF; }

uint32_t ReadCounterHigh(uint32_t, const MemoryRegion*, int32_t time) {
    return 0xFF00u | ((VideoCounter::Read(time) >> 16) & 0xFF);
}

uint32_t ReadCounterMid(uint32_t, const MemoryRegion*, int32_t time) {
    return 0xFF00u | (((VideoCounter::Read(time) + 10) >> 8) & 0xFF);
}

uint32_t ReadCounterLow(uint32_t, const MemoryRegion*, int32_t time) {
    return 0xFF00u | (VideoCounter::Read(time) & 0xFF);
}

void WriteBaseHigh(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
    g_shifterRegs[ShifterReg::BaseHigh] = static_cast<uint8_t>(value);
    SetByte(g_videoBase, 16, value);
}

void WriteBaseMid(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
    g_shifterRegs[ShifterReg::BaseMid] = static_cast<uint8_t>(value);
    SetByte(g_videoBase, 8, value);
}

void WriteBaseLow(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
    if (!IsSte()) return;
    g_shifterRegs[ShifterReg::BaseLow] = static_cast<uint8_t>(value);
    SetByte(g_videoBase, 0, value);
}

void WriteCounterHigh(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
    if (!IsSte()) return;
    SetByte(g_videoCounter, 16, value);
    CounterWritten(time);
}

void WriteCounterMid(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
    if (!IsSte()) return;
    SetByte(g_videoCounter, 8, value);
    CounterWritten(time);
}

void WriteCounterLow(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
    if (!IsSte()) return;
    SetByte(g_videoCounter, 0, value);
    CounterWritten(time);
}

void WriteLineOffset(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
    const uint32_t byte = value & 0xFF;
    g_shifterRegs[ShifterReg::LineOffset] = static_cast<uint8_t>(byte);
    Append(time, VideoEventType::LineOffsetWrite, 0, byte);
}

void WritePaletteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    const uint32_t o = address & 0xFE;
    g_shifterRegs[o] = static_cast<uint8_t>(value >> 8);
    g_shifterRegs[o + 1] = static_cast<uint8_t>(value);
    Append(time, static_cast<VideoEventType>(o & 0x1E), SwappedColour(o));
}

// The 68000 drives a byte write's value on both halves of the data bus, and
// the shifter, which does not see which half was meant, latches the whole
// word: move.b #7 to a colour register makes it 0x0707.
void WritePaletteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    const uint32_t byte = value & 0xFF;
    WritePaletteWord(address, byte << 8 | byte, region, time);
}

// A switch to 60 Hz (bit 1 clear) is what every sync trick is made of.
void WriteSync(uint32_t, uint32_t value, const MemoryRegion*, int32_t now) {
    const uint32_t v = value & 3;
    g_shifterRegs[ShifterReg::Sync] = static_cast<uint8_t>(v);
    if (v & 2) return;
    if (now >= BottomOpenFirst && now <= BottomOpenLast) {
        g_displayEnabled = 1;
        g_bottomBorderOpen = 1;
    }
    if (now >= TopOpenFirst && now <= TopOpenLast) {
        g_displayEnabled = 1;
        g_topBorderOpen = 1;
    }
    if (LineOf(now) == FirstDisplayLine) g_displayEnabled = 1;
    if (g_displayEnabled != 1 || v != 0) return;

    LineWindow* window = WindowAt(now);
    const int32_t pos = PosOf(now);
    if (pos == 40) {
        Append(now, VideoEventType::BlankLine);
    } else if (pos == 388 || pos == 392) {
        if (window) window->end += RightBorderGain;
        Append(now, VideoEventType::RightBorderOpen);
    } else if (pos >= 160 && pos <= 384) {
        if (window) window->end -= SyncCutLoss;
        Append(now, VideoEventType::SyncLineCut);
    }
}

// Inside the display, a switch at a known position is a trick and its event
// takes the place of the resolution change: after a recognised high
// resolution switch the renderer's resolution does not change.
void WriteResolution(uint32_t, uint32_t value, const MemoryRegion*, int32_t now) {
    const int32_t v = static_cast<int32_t>(value & 3);
    g_shifterRegs[ShifterReg::Resolution] = static_cast<uint8_t>(v);
    if (LineOf(now) == FirstDisplayLine) g_displayEnabled = 1;
    if (g_displayEnabled != 1) {
        Append(now, VideoEventType::ResolutionWrite, v);
        return;
    }
    LineWindow* window = WindowAt(now);
    const int32_t pos = PosOf(now);
    if (v == 1) {
        if (pos == 24)
            Append(now, VideoEventType::MediumResolutionMark, 1);
        else
            Append(now, VideoEventType::ResolutionWrite, v);
    } else if (v == 0) {
        if (pos == 32 || pos == 36 || pos == 40 || pos == 44)
            Append(now, VideoEventType::LowResolutionShift, pos - 32);
        else
            Append(now, VideoEventType::ResolutionWrite, v);
    } else if (pos == 8 || pos == 12 || pos == 16) {
        if (window) window->start -= LeftBorderGain;
        Append(now, VideoEventType::LeftBorderOpen);
    } else if (pos == 164 || pos == 168 || pos == 172 || pos == 176) {
        if (window) window->end -= HiresCutLoss;
        Append(now, VideoEventType::HiresLineCut);
    } else {
        Append(now, VideoEventType::ResolutionWrite, v);
    }
}

}  // namespace ShifterRegisters

bool SaveShifterChunk(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, ShifterChunkVersion);
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(g_videoCounter));
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(g_videoBase));
    for (uint32_t entry : g_renderPalette) SnapshotStream::WriteU32(s, entry);
    SnapshotStream::WriteBytes(s, g_shifterRegs.data(), g_shifterRegs.size());
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(g_renderResolution));
    return !s.Failed();
}

bool LoadShifterChunk(SnapshotStream& s) {
    const uint32_t version = SnapshotStream::ReadU32(s);
    const uint32_t counter = SnapshotStream::ReadU32(s);
    const uint32_t base = SnapshotStream::ReadU32(s);
    uint32_t palette[16];
    for (uint32_t& entry : palette) entry = SnapshotStream::ReadU32(s);
    IoImage regs;
    SnapshotStream::ReadBytes(s, regs.data(), regs.size());
    const uint32_t resolution = version >= 2 ? SnapshotStream::ReadU32(s) : 0;
    if (s.Failed() || counter > 0xFFFFFF || base > 0xFFFFFF || resolution > 3) return false;
    if (g_snapshotTrial) return true;
    g_videoCounter = static_cast<int32_t>(counter);
    g_videoBase = static_cast<int32_t>(base);
    std::memcpy(g_renderPalette, palette, sizeof palette);
    std::memcpy(g_renderPaletteLatched, palette, sizeof palette);
    g_shifterRegs = regs;
    if (version >= 2) g_renderResolution = static_cast<int32_t>(resolution);
    return true;
}
