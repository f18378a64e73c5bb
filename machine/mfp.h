// MC68901 multi-function peripheral: register image, the four timers on a
// fixed-point time base advanced on demand, and the register handlers the I/O
// bus reaches at 0xfffa00-0xfffa3f. The interrupt hand-over to the processor is
// the scheduler's; this chip only keeps enable, pending, in-service and mask
// registers and sets pending bits when a timer underflows. The USART registers
// only store what is written.
#pragma once

#include <cstdint>

#include "machine/io_registers.h"

class SnapshotStream;

// MFP time: 9600 units per processor cycle. One 2457600 Hz MFP clock is then
// exactly 31333 units (8021248 * 9600 / 2457600), so every prescaler is an
// exact number of units and the two clocks never drift apart.
constexpr int64_t MfpTimeUnitsPerCycle = 9600;
constexpr int64_t MfpUnitsPerFrame = 160256 * MfpTimeUnitsPerCycle;  // 0x5BB30000

// Register offsets in the page 0xfffa00 (the low byte of the ST address).
namespace MfpReg {
constexpr int Gpip = 0x01, Aer = 0x03, Ddr = 0x05, Iera = 0x07, Ierb = 0x09, Ipra = 0x0b, Iprb = 0x0d, Isra = 0x0f,
              Isrb = 0x11, Imra = 0x13, Imrb = 0x15, Vr = 0x17, Tacr = 0x19, Tbcr = 0x1b, Tcdcr = 0x1d, Tadr = 0x1f,
              Tbdr = 0x21, Tcdr = 0x23, Tddr = 0x25, Scr = 0x27, Ucr = 0x29, Rsr = 0x2b, Tsr = 0x2d, Udr = 0x2f;
}

// g_mfpRegs, the image of page 0xfffa00 (byte o = register at 0xfffa00 + o),
// lives with the other I/O register images.

struct MfpTimer {
    int32_t enableRegOffset;     // IERA or IERB
    int32_t pendingRegOffset;    // IPRA or IPRB
    int32_t inServiceRegOffset;  // ISRA or ISRB
    int32_t bitMask;             // the channel's bit in those registers
    int32_t control;             // bits 0-2 prescaler (0: no time base), bit 3 event count
    int32_t counter;             // 1..256, 256 reads as 0
    int32_t reload;              // 1..256, a written 0 means 256
    int32_t lastUpdate;          // MFP time of the last advance, within one frame
    int32_t remainder;           // MFP units carried toward the next prescaler tick
    int32_t hitZero;             // the last advance that moved time left the counter at 0

    static void Advance(MfpTimer& timer, int64_t t);
    static void SetControl(MfpTimer& timer, int32_t value, int64_t t);
    static void ApplyEnable(MfpTimer& timer, int32_t newEnable, int64_t t);
    static void SetData(MfpTimer& timer, int32_t value);
    // Cycle of the timer's next underflow as of its last advance, at least 4
    // cycles after `cycle`; 0x7FFFFFFF when it has no time base.
    static inline int32_t NextEvent(int index, int32_t cycle);
    // The same for a timer known to have a time base (control bits 0-2 not 0).
    static inline int32_t NextEventWithTimeBase(int index, int32_t cycle);
    // One external event on the timer's input (event-count mode only).
    static void CountEvent(int index);
};

// Timers A, B, C and D.
extern MfpTimer g_mfpTimers[4];

// Slice ends whose advance is put off (see Mfp68901::AdvanceTimers). A timer
// whose record includes fewer slice ends than were noted is brought up to
// date by advancing it to the last two of them, as the advances at every
// slice end would have left it: the steps before the last add up to one.
struct MfpDeferredAdvances {
    // Per timer, as of the cycle its record was last brought to a slice end.
    struct Timer {
        uint32_t included;       // the slice ends its record includes
        int32_t underflowCycle;  // the first slice end that reaches its underflow
        int32_t eventCycle;      // the cycle its next event was due at then
        int32_t untilCycle;      // the slice end from which it must be brought up
    };
    uint32_t noted;        // slice ends noted so far
    int32_t previousTime;  // MFP time of the slice end before the last
    int32_t lastTime;      // MFP time of the last slice end noted
    int32_t lastCycle;     // its cycle
    int32_t floorCycle;    // a slice end before this cycle is not only noted
    int32_t untilCycle;    // ... nor one at or after this one
    bool allowed;          // the scheduler allows the next slice end to be only noted
    Timer timers[4];
};
extern MfpDeferredAdvances g_mfpDeferred;

// Units per timer tick by control bits 0-2.
extern const int32_t g_mfpPrescalerUnits[8];

// Moves on whenever a timer's record, its foreseen underflow or its control
// changes, or an enable register is written: a timer's next event worked
// out before still holds while it stays (and while the last slice end noted
// stays the cycle it was worked out at).
extern uint32_t g_mfpTimerStamp;

namespace Mfp68901 {
// Brings one timer's record up to the last slice end noted.
void CatchUp(int index);
}  // namespace Mfp68901

inline int32_t MfpTimer::NextEventWithTimeBase(int index, int32_t cycle) {
    const int i = index & 3;
    const MfpDeferredAdvances::Timer& deferred = g_mfpDeferred.timers[i];
    constexpr int32_t FourCycles = 4 * MfpTimeUnitsPerCycle;
    uint32_t d;
    if (deferred.included != g_mfpDeferred.noted && g_mfpDeferred.lastCycle < deferred.underflowCycle) {
        // No underflow since: the record at the last slice end would put the
        // event where it was due before, the span having shrunk by the time.
        const int32_t ahead = deferred.eventCycle - g_mfpDeferred.lastCycle;
        d = ahead < 4 ? 4 : static_cast<uint32_t>(ahead);
    } else {
        if (deferred.included != g_mfpDeferred.noted) Mfp68901::CatchUp(i);
        const MfpTimer& timer = g_mfpTimers[i];
        // At most 6266600 x 256 units: the span fits 32 bits. A remainder left by
        // a slower prescaler can pass the span: the underflow is due at once.
        const int32_t span = g_mfpPrescalerUnits[timer.control & 7] * timer.counter - timer.remainder;
        d = span < FourCycles ? 4 : static_cast<uint32_t>(span) / MfpTimeUnitsPerCycle;
    }
    const int64_t at = static_cast<int64_t>(cycle) + d;
    return at > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(at);
}

inline int32_t MfpTimer::NextEvent(int index, int32_t cycle) {
    if ((g_mfpTimers[index & 3].control & 7) == 0) return 0x7FFFFFFF;
    return NextEventWithTimeBase(index, cycle);
}

namespace Mfp68901 {
// MFP time of a processor cycle, kept within one frame: the timers are never
// rebased, and a time below the last advance counts as one frame later.
int64_t TimeOfCycle(int32_t cycle);

// Brings every timer up to the cycle. After a slice that ran over boundaries
// of an idle processor's slices (NoteSkippedBoundary), the timers are first
// brought to the last of them, as the shorter slices would have left them.
// A slice end that the scheduler allowed (AllowDeferredAdvance) and that no
// enabled timer's underflow reaches is only noted: the timers' records are
// brought up to it when something reads or changes them, at the latest at
// the frame's end.
void AdvanceTimers(int32_t cycle);
// Called by the scheduler between two slices: the next AdvanceTimers is a
// slice end, and nothing but the chip's own functions reads the timers'
// records before the scheduler's next call.
inline void AllowDeferredAdvance() { g_mfpDeferred.allowed = true; }
// Brings every timer's record up to the last slice end noted.
void CatchUpAll();
// The scheduler ran the stopped processor from one call to cycle `end`
// across the slice boundary `boundary` (the last one skipped).
void NoteSkippedBoundary(int32_t boundary, int32_t end);
void WriteRegister(uint32_t offset, uint32_t value, int32_t cycle);
uint32_t ReadRegister(uint32_t offset, int32_t cycle);
void WriteWord(uint32_t offset, uint32_t value, int32_t cycle);
uint32_t ReadWord(uint32_t offset, int32_t cycle);
void Reset();
// The MFP side of handing a timer's interrupt to the processor.
void AcknowledgeTimer(int index);
// The register values that both the machine reset and the RESET instruction
// write into the image (enable all channels, clear the rest, VR = 8).
void ResetRegisterImage();
// The timer body of the "MFP!" snapshot chunk: version 1, then control,
// counter, reload, lastUpdate and remainder of timers A to D as 32-bit
// little-endian integers. A loaded record is brought into the ranges the chip
// produces itself, so that no advance can loop without end.
bool SerializeTimers(SnapshotStream& file, bool save);
constexpr uint32_t TimerBodyBytes = 84;
}  // namespace Mfp68901

// The "MFP!" chunk: version 3, the register image, the timer body.
constexpr uint32_t MfpChunkVersion = 3;
constexpr uint32_t MfpChunkBytes = 4 + 256 + Mfp68901::TimerBodyBytes;
static_assert(MfpChunkBytes == 344);
bool SaveMfpChunk(SnapshotStream& stream);
// Versions up to 2 hold an older timer layout (52 bytes, 56 for version 2)
// that is skipped, the timers keeping their state. A timer body with fields
// outside the ranges the chip itself produces is refused.
bool LoadMfpChunk(SnapshotStream& stream);
