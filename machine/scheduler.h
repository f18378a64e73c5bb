// The event scheduler: everything in the machine that happens by itself in
// time (the end of each display line, the MFP's timers and its floppy and
// serial channels, the keyboard processor's catch-up, the vertical and the
// horizontal blank) is looked at between two processor slices, at most one
// interrupt is raised per call, and the frame of 313 lines of 512 cycles is
// closed by the end-of-frame pipeline that hands picture and sound on and
// rebases every frame-relative time.
#pragma once

#include <cstdint>

constexpr int32_t CpuClockHz = 8021248;
constexpr int32_t CyclesPerLine = 512;
constexpr int32_t LinesPerFrame = 313;
constexpr int32_t CyclesPerFrame = CyclesPerLine * LinesPerFrame;  // 160256, at 50 and at 60 Hz
static_assert(CyclesPerFrame == 160256);

// Processor cycles per keyboard-processor cycle, and one frame in the keyboard
// processor's own time units (1/32 of its cycles).
constexpr double CpuCyclesPerKeyboardCycle = 8.021247;
constexpr int32_t KeyboardUnitsPerFrame = 639326;
constexpr int32_t VblCycle = 80;
constexpr int32_t HblFirstCycle = 16;
constexpr int32_t SamplesPerFrame50Hz = 882;
constexpr int32_t SamplesPerFrame60Hz = 735;

// Event kinds as plain ints (g_lastEventKind indexes the debugger's flags).
struct EventKind {
    enum : int32_t {
        Vbl = 0,
        Hbl = 1,
        TimerA = 2,
        TimerB = 3,  // also the end-of-line event, which clocks timer B
        TimerC = 4,
        TimerD = 5,
        Acia = 6,
        Fdc = 7,
        FrameEnd = 8,
    };
};

constexpr int LineJitterCount = 33;
extern const int32_t g_lineTimeJitter[LineJitterCount];

// Scheduler state; the "IT! " snapshot chunk saves and restores all but the
// toggle and the raised flag. No machine reset changes it.
extern int32_t g_lastEventKind;      // raised by the last call, else the earliest pending kind
extern int32_t g_keyboardEventTime;  // next keyboard-processor catch-up
extern int32_t g_vblTime;
extern int32_t g_hblTime;
extern int32_t g_frameNumber;
extern int32_t g_scanLine;        // line whose end-of-line event comes next, 0-313
extern int32_t g_nextLineTime;    // base cycle of the next end-of-line event
extern int32_t g_timingReserved;  // kept for the snapshot chunk, unused here
extern uint8_t g_startRowToggle;
// Set by a call that raised an interrupt and returned 0; clear after every
// other call. A 0 result alone also comes back when the keyboard processor is
// still behind, with no interrupt raised.
extern bool g_interruptRaised;
// On: an idle processor's slice runs over events that provably change
// nothing. Off (for tests): every event ends a slice of its own.
extern bool g_schedulerShortcuts;

namespace EventScheduler {
// -1: the frame ended (EndOfFrame has run); 0: an interrupt was raised, or
// the next event is already due; otherwise the cycles to the earliest pending
// event rounded up to a multiple of 4 (0 or negative when an event just moved
// forward is still due).
int32_t Next();
// The in-service level of the MFP: 1 + the highest channel in service, 0 when none.
int InServiceLevel();
// The cycle of line L's end-of-line event in the current frame.
int32_t LineEventTime(int32_t line);
// The samples of this frame's mix, and whether the output waits for room,
// which paces the emulation to real time.
int32_t ChooseSampleCount(bool& wait);
}  // namespace EventScheduler

// The end-of-frame pipeline; run only by EventScheduler::Next.
void EndOfFrame();

class SnapshotStream;
// The "IT! " chunk: version 1, then g_lastEventKind, g_keyboardEventTime,
// g_vblTime, g_scanLine, the reserved word, g_hblTime, g_nextLineTime,
// g_frameNumber. Loading takes any version; it refuses an event kind or scan
// line outside their ranges and times far outside the frame.
constexpr uint32_t TimingChunkVersion = 1;
constexpr uint32_t TimingChunkBytes = 36;
bool SaveTimingChunk(SnapshotStream& stream);
bool LoadTimingChunk(SnapshotStream& stream);
