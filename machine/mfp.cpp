// MC68901 multi-function peripheral: timers and register handlers.
#include "machine/mfp.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "cpu/cpu.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"

namespace {

constexpr int32_t LargestTick = 6266600;
// The cycles of one frame of MFP time: below this a cycle's time needs no modulo.
constexpr int32_t CyclesPerFrameOfUnits = static_cast<int32_t>(MfpUnitsPerFrame / MfpTimeUnitsPerCycle);

// Timers C and D share TCDCR and take only 3-bit delay-mode values.
constexpr bool IsTimerCD(const MfpTimer& timer) { return &timer >= &g_mfpTimers[2]; }

int32_t ClampTo1To256(int32_t v) {
    if (v == 0) return 256;  // as a data-register write of 0
    if (v < 1) return 1;
    if (v > 256) return 256;
    return v;
}

// A snapshot can hand over any values; keep every record within the ranges
// this chip produces itself, so that an advance stays finite and its
// products stay small.
void SanitizeTimer(MfpTimer& timer) {
    timer.control &= IsTimerCD(timer) ? 0x07 : 0x0F;
    timer.counter = ClampTo1To256(timer.counter);
    timer.reload = ClampTo1To256(timer.reload);
    int64_t last = timer.lastUpdate % MfpUnitsPerFrame;
    if (last < 0) last += MfpUnitsPerFrame;
    timer.lastUpdate = static_cast<int32_t>(last);
    if (timer.remainder < 0 || timer.remainder >= LargestTick) timer.remainder = 0;
}

void SetPendingIfEnabled(const MfpTimer& timer) {
    g_mfpRegs[timer.pendingRegOffset] |= g_mfpRegs[timer.enableRegOffset] & timer.bitMask;
}

// The counter went to `counter` (0 or below): the reload is added until it
// is above 0, in one step, and the channel goes pending.
void Reload(MfpTimer& timer, int64_t counter) {
    const int64_t reload = timer.reload >= 1 ? timer.reload : 256;
    if (reload == 1)
        counter = 1;
    else if (-counter < reload)
        counter += reload;
    else
        counter += reload * (-counter / reload + 1);
    timer.counter = static_cast<int32_t>(counter);
    SetPendingIfEnabled(timer);
}

MfpTimer* DataRegisterTimer(uint32_t o) {
    switch (o) {
        case MfpReg::Tadr: return &g_mfpTimers[0];
        case MfpReg::Tbdr: return &g_mfpTimers[1];
        case MfpReg::Tcdr: return &g_mfpTimers[2];
        case MfpReg::Tddr: return &g_mfpTimers[3];
        default: return nullptr;
    }
}

bool IsRegisterOffset(uint32_t o) { return o <= MfpReg::Udr && (o & 1) != 0; }

// The slice boundary the scheduler last ran over, valid for the advance to
// g_skipEnd only; any other touch of the timers drops it.
bool g_skipNoted = false;
int32_t g_skipBoundary = 0;
int32_t g_skipEnd = 0;

}  // namespace

MfpTimer g_mfpTimers[4] = {
    {MfpReg::Iera, MfpReg::Ipra, MfpReg::Isra, 0x20, 0, 0, 0, 0, 0, 0},
    {MfpReg::Iera, MfpReg::Ipra, MfpReg::Isra, 0x01, 0, 0, 0, 0, 0, 0},
    {MfpReg::Ierb, MfpReg::Iprb, MfpReg::Isrb, 0x20, 0, 0, 0, 0, 0, 0},
    {MfpReg::Ierb, MfpReg::Iprb, MfpReg::Isrb, 0x10, 0, 0, 0, 0, 0, 0},
};

// Divisors 4, 10, 16, 50, 64, 100 and 200 times 31333 units per MFP clock.
const int32_t g_mfpPrescalerUnits[8] = {0, 125332, 313330, 501328, 1566650, 2005312, 3133300, LargestTick};

MfpDeferredAdvances g_mfpDeferred{0, 0, 0, 0, 0, INT32_MIN, false, {}};
uint32_t g_mfpTimerStamp = 0;

namespace {

// One timer brought up to MFP time t (within the frame; a time below the
// last update counts as one frame later).
[[gnu::always_inline]] inline void AdvanceTo(MfpTimer& timer, int64_t t) {
    int64_t elapsed = t - timer.lastUpdate;
    if (elapsed < 0) elapsed += MfpUnitsPerFrame;  // the caller's time was rebased at a frame end
    if (elapsed == 0) return;
    timer.lastUpdate = static_cast<int32_t>(t);
    timer.hitZero = 0;
    if (elapsed < 0) {  // only a time outside the frame gets here: resynchronise
        ++g_mfpTimerStamp;
        return;
    }
    const int64_t tick = g_mfpPrescalerUnits[timer.control & 7];
    if (tick == 0) return;  // no event to move
    ++g_mfpTimerStamp;
    const int64_t s = elapsed + timer.remainder;
    int64_t ticks;
    if (s >= 0 && s <= UINT32_MAX) {
        // Within a frame the sum fits 32 bits: the cheaper division, and
        // mostly none at all, as most advances end before the next tick.
        const uint32_t s32 = static_cast<uint32_t>(s), tick32 = static_cast<uint32_t>(tick);
        if (s32 < tick32 && timer.counter > 0) {
            timer.remainder = static_cast<int32_t>(s32);
            return;
        }
        ticks = s32 / tick32;
        timer.remainder = static_cast<int32_t>(s32 % tick32);
    } else {
        ticks = s / tick;
        timer.remainder = static_cast<int32_t>(s % tick);
    }
    const int64_t counter = timer.counter - ticks;
    if (counter == 0) timer.hitZero = 1;
    if (counter > 0) {
        timer.counter = static_cast<int32_t>(counter);
        return;
    }
    Reload(timer, counter);
}

// The next slice end brings every timer up, and every timer's next event is
// worked out afresh.
void StopDeferring() {
    g_mfpDeferred.untilCycle = INT32_MIN;
    ++g_mfpTimerStamp;
}

void Predict(int i, int32_t cycle);

// A read brought timer i to `cycle`: a slice end before it, or one at the
// cycle of the last one noted, is not a plain step forward for that timer;
// and its underflows are foreseen from there, as a read at a time the slice
// ends have passed already counts a whole frame on.
void NoteAccess(int i, int32_t cycle) {
    MfpDeferredAdvances& d = g_mfpDeferred;
    const int32_t floor = cycle > d.lastCycle || d.lastCycle == INT32_MAX ? cycle : d.lastCycle + 1;
    if (floor > d.floorCycle) d.floorCycle = floor;
    Predict(i, cycle);
    if (d.timers[i].untilCycle < d.untilCycle) d.untilCycle = d.timers[i].untilCycle;
}

// The registers whose write reads or changes a timer's record or the
// enables that decide whether an underflow sets a pending bit.
bool TouchesTimers(uint32_t o) {
    switch (o) {
        case MfpReg::Iera:
        case MfpReg::Ierb:
        case MfpReg::Tacr:
        case MfpReg::Tbcr:
        case MfpReg::Tcdcr:
        case MfpReg::Tadr:
        case MfpReg::Tbdr:
        case MfpReg::Tcdr:
        case MfpReg::Tddr: return true;
        default: return false;
    }
}

// Timer i's record is at `cycle`, within the frame: where its underflow and
// its next event fall, and until when its advances may be put off. An
// advance over e units underflows once e reaches the span. A timer whose
// channel is disabled sets no pending bit: only the frame's end limits it.
void Predict(int i, int32_t cycle) {
    const MfpTimer& timer = g_mfpTimers[i];
    MfpDeferredAdvances::Timer& p = g_mfpDeferred.timers[i];
    const int64_t tick = g_mfpPrescalerUnits[timer.control & 7];
    p.untilCycle = CyclesPerFrameOfUnits;
    if (tick == 0) {
        p.underflowCycle = p.eventCycle = INT32_MAX;
        return;
    }
    ++g_mfpTimerStamp;
    const int64_t span = tick * timer.counter - timer.remainder;
    if (span <= 0) {
        p.underflowCycle = static_cast<int32_t>(int64_t{cycle} + 1);
        p.eventCycle = cycle;
    } else {
        p.underflowCycle = static_cast<int32_t>(cycle + (span + MfpTimeUnitsPerCycle - 1) / MfpTimeUnitsPerCycle);
        p.eventCycle = static_cast<int32_t>(cycle + span / MfpTimeUnitsPerCycle);
    }
    if ((g_mfpRegs[timer.enableRegOffset] & timer.bitMask) != 0 && p.underflowCycle < p.untilCycle)
        p.untilCycle = p.underflowCycle;
}

// A slice end that is not only noted: it is noted, and every timer that may
// not wait is brought up to it: all of them where the advances were not
// allowed to wait or a read came at or after it, else those whose underflow
// it reaches.
__attribute__((noinline)) void SliceEndBringingUp(int32_t cycle, bool mayDefer) {
    MfpDeferredAdvances& d = g_mfpDeferred;
    const int64_t t = Mfp68901::TimeOfCycle(cycle);
    const bool withinFrame = cycle >= 0 && cycle < CyclesPerFrameOfUnits;
    const bool waiting = mayDefer && withinFrame && d.untilCycle != INT32_MIN && cycle >= d.floorCycle;
    if (static_cast<int32_t>(t) != d.lastTime) {
        d.previousTime = d.lastTime;
        d.lastTime = static_cast<int32_t>(t);
        ++d.noted;
    }
    d.lastCycle = cycle;
    int32_t until = CyclesPerFrameOfUnits;
    for (int i = 0; i < 4; ++i) {
        MfpDeferredAdvances::Timer& p = d.timers[i];
        if (!waiting || p.untilCycle <= cycle) {
            Mfp68901::CatchUp(i);
            AdvanceTo(g_mfpTimers[i], t);
            if (withinFrame) Predict(i, cycle);
        }
        if (p.untilCycle < until) until = p.untilCycle;
    }
    d.untilCycle = INT32_MIN;
    if (!withinFrame) return;
    d.floorCycle = cycle;
    d.untilCycle = until;
}

// One slice end. Until an enabled timer's underflow is reached nothing but
// the records' counters and remainders would move, and the advances add up:
// the slice end is only noted. False when it may not be.
inline bool NoteOnly(int32_t cycle, bool mayDefer) {
    MfpDeferredAdvances& d = g_mfpDeferred;
    if (!mayDefer || cycle < d.floorCycle || cycle >= d.untilCycle) return false;
    const int32_t t = cycle * static_cast<int32_t>(MfpTimeUnitsPerCycle);
    if (t != d.lastTime) {
        d.previousTime = d.lastTime;
        d.lastTime = t;
        d.lastCycle = cycle;
        ++d.noted;
    }
    return true;
}

inline void SliceEnd(int32_t cycle, bool mayDefer) {
    if (!NoteOnly(cycle, mayDefer)) SliceEndBringingUp(cycle, mayDefer);
}

}  // namespace

void MfpTimer::Advance(MfpTimer& timer, int64_t t) { AdvanceTo(timer, t); }

void MfpTimer::SetControl(MfpTimer& timer, int32_t value, int64_t t) {
    const int32_t c = value & 0x0F;
    if (c == timer.control) return;
    ++g_mfpTimerStamp;
    if (c == 0) {
        const int32_t hitBefore = timer.hitZero;
        Advance(timer, t);
        if (hitBefore == 1 || timer.hitZero == 1) {
            // Stopped on the tick that reached zero: the counter then reads 0.
            timer.hitZero = 0;
            timer.counter = 256;
        }
        timer.control = 0;
    } else if (timer.control == 0) {
        timer.control = c;
        timer.lastUpdate = static_cast<int32_t>(t);
    } else {
        Advance(timer, t);
        timer.control = c;
    }
}

void MfpTimer::ApplyEnable(MfpTimer& timer, int32_t newEnable, int64_t t) {
    ++g_mfpTimerStamp;
    Advance(timer, t);
    if ((g_mfpRegs[timer.enableRegOffset] & timer.bitMask) != 0 && (newEnable & timer.bitMask) == 0)
        g_mfpRegs[timer.pendingRegOffset] &= static_cast<uint8_t>(~timer.bitMask);
}

void MfpTimer::SetData(MfpTimer& timer, int32_t value) {
    int32_t r = value & 0xFF;
    if (r == 0) r = 256;
    ++g_mfpTimerStamp;
    timer.reload = r;
    if (timer.control == 0) {
        timer.counter = r;
        timer.remainder = 0;
    }
}

void MfpTimer::CountEvent(int index) {
    MfpTimer& timer = g_mfpTimers[index & 3];
    if ((timer.control & 8) == 0) return;
    Mfp68901::CatchUp(index);
    // A count brings a timer that also runs on its prescaler nearer its underflow.
    if (g_mfpPrescalerUnits[timer.control & 7] != 0) {
        StopDeferring();
    }
    timer.counter -= 1;
    if (timer.counter <= 0) {
        timer.counter = timer.reload;
        SetPendingIfEnabled(timer);
    }
}

namespace Mfp68901 {

int64_t TimeOfCycle(int32_t cycle) {
    if (cycle >= 0 && cycle < CyclesPerFrameOfUnits) return static_cast<int64_t>(cycle) * MfpTimeUnitsPerCycle;
    int64_t t = (static_cast<int64_t>(cycle) * MfpTimeUnitsPerCycle) % MfpUnitsPerFrame;
    if (t < 0) t += MfpUnitsPerFrame;
    return t;
}

void NoteSkippedBoundary(int32_t boundary, int32_t end) {
    g_skipNoted = true;
    g_skipBoundary = boundary;
    g_skipEnd = end;
}

void CatchUp(int index) {
    MfpDeferredAdvances& d = g_mfpDeferred;
    uint32_t& included = d.timers[index & 3].included;
    const uint32_t missed = d.noted - included;
    if (missed == 0) return;
    MfpTimer& timer = g_mfpTimers[index & 3];
    // Only an advance's last step decides whether it left a counter at 0
    // (hitZero); the steps before it add up to one.
    if (missed >= 2) AdvanceTo(timer, d.previousTime);
    AdvanceTo(timer, d.lastTime);
    included = d.noted;
}

void CatchUpAll() {
    for (int i = 0; i < 4; ++i) CatchUp(i);
}

namespace {

__attribute__((noinline)) void SliceEndsOfACall(int32_t cycle, bool mayDefer) {
    if (g_skipNoted) {
        g_skipNoted = false;
        if (cycle == g_skipEnd) SliceEnd(g_skipBoundary, mayDefer);
    }
    SliceEnd(cycle, mayDefer);
}

}  // namespace

void AdvanceTimers(int32_t cycle) {
    const bool mayDefer = g_mfpDeferred.allowed;
    g_mfpDeferred.allowed = false;
    // Mostly a slice end that is only noted, and the only one of the call.
    if (!g_skipNoted && NoteOnly(cycle, mayDefer)) return;
    SliceEndsOfACall(cycle, mayDefer);
}

void WriteRegister(uint32_t offset, uint32_t value, int32_t cycle) {
    g_skipNoted = false;
    const uint32_t o = offset & 0xFF;
    const uint8_t v = static_cast<uint8_t>(value);
    const int64_t t = TimeOfCycle(cycle);
    if (IsRegisterOffset(o)) {
        if (TouchesTimers(o)) {
            CatchUpAll();
            StopDeferring();
        }
        switch (o) {
            case MfpReg::Iera:
                MfpTimer::ApplyEnable(g_mfpTimers[0], v, t);
                MfpTimer::ApplyEnable(g_mfpTimers[1], v, t);
                g_mfpRegs[o] = v;
                break;
            case MfpReg::Ierb:
                MfpTimer::ApplyEnable(g_mfpTimers[2], v, t);
                MfpTimer::ApplyEnable(g_mfpTimers[3], v, t);
                g_mfpRegs[o] = v;
                break;
            case MfpReg::Ipra:
            case MfpReg::Iprb:
            case MfpReg::Isra:
            case MfpReg::Isrb:
                // Pending and in-service bits can only be cleared by the processor.
                g_mfpRegs[o] &= v;
                break;
            case MfpReg::Vr:
                g_mfpRegs[o] = v;
                if ((v & 0x08) == 0) g_mfpRegs[MfpReg::Isra] = g_mfpRegs[MfpReg::Isrb] = 0;
                break;
            case MfpReg::Tacr:
                g_mfpRegs[o] = v;
                MfpTimer::SetControl(g_mfpTimers[0], v & 0x0F, t);
                break;
            case MfpReg::Tbcr:
                g_mfpRegs[o] = v;
                MfpTimer::SetControl(g_mfpTimers[1], v & 0x0F, t);
                break;
            case MfpReg::Tcdcr:
                g_mfpRegs[o] = v;
                MfpTimer::SetControl(g_mfpTimers[2], (v >> 4) & 7, t);
                MfpTimer::SetControl(g_mfpTimers[3], v & 7, t);
                break;
            default:
                g_mfpRegs[o] = v;
                if (MfpTimer* timer = DataRegisterTimer(o)) MfpTimer::SetData(*timer, v);
                break;
        }
    }
    // Let the scheduler look at the interrupt state again after this instruction.
    Cpu::EndTimeSlice();
}

uint32_t ReadRegister(uint32_t offset, int32_t cycle) {
    const uint32_t o = offset & 0xFF;
    if (!IsRegisterOffset(o)) return 0xFF;
    if (o == MfpReg::Gpip) return g_mfpRegs[o] | 0x80u;
    if (MfpTimer* timer = DataRegisterTimer(o)) {
        g_skipNoted = false;
        const int i = static_cast<int>(timer - g_mfpTimers);
        CatchUp(i);
        MfpTimer::Advance(*timer, TimeOfCycle(cycle));
        NoteAccess(i, cycle);
        return static_cast<uint32_t>(timer->counter) & 0xFF;
    }
    return g_mfpRegs[o];
}

void WriteWord(uint32_t offset, uint32_t value, int32_t cycle) {
    if ((offset & 0xFF) < 0x40)
        WriteRegister(offset + 1, value, cycle);
    else
        Cpu::RequestBusError();
}

uint32_t ReadWord(uint32_t offset, int32_t cycle) { return ReadRegister(offset + 1, cycle) | 0xFF00u; }

void ResetRegisterImage() {
    // The enables change: the underflows before this are counted with the old ones.
    CatchUpAll();
    StopDeferring();
    g_mfpRegs[MfpReg::Iera] = 0xFF;
    g_mfpRegs[MfpReg::Ierb] = 0xFF;
    for (int o : {MfpReg::Ipra, MfpReg::Iprb, MfpReg::Isra, MfpReg::Isrb, MfpReg::Imra, MfpReg::Imrb, MfpReg::Tacr,
                  MfpReg::Tbcr, MfpReg::Tcdcr})
        g_mfpRegs[o] = 0;
    g_mfpRegs[MfpReg::Vr] = 0x08;  // software end of interrupt, vector base 0
}

void Reset() {
    g_skipNoted = false;
    CatchUpAll();  // a flag the reset keeps (hitZero) is as the advances left it
    StopDeferring();
    g_mfpDeferred.allowed = false;
    for (MfpTimer& timer : g_mfpTimers) {
        timer.control = 0;
        timer.counter = 255;
        timer.reload = 255;
        timer.lastUpdate = 0;
        timer.remainder = 0;
    }
    ResetRegisterImage();
}

void AcknowledgeTimer(int index) {
    const MfpTimer& timer = g_mfpTimers[index & 3];
    g_mfpRegs[timer.pendingRegOffset] &= static_cast<uint8_t>(~timer.bitMask);
    if (g_mfpRegs[MfpReg::Vr] & 0x08) g_mfpRegs[timer.inServiceRegOffset] |= static_cast<uint8_t>(timer.bitMask);
}

bool SerializeTimers(SnapshotStream& file, bool save) {
    static_assert(TimerBodyBytes == 4 + 4 * 5 * 4, "version word, then five fields of four timers");
    if (save) {
        CatchUpAll();
        SnapshotStream::WriteU32(file, 1);
        for (const MfpTimer& timer : g_mfpTimers)
            for (int32_t v : {timer.control, timer.counter, timer.reload, timer.lastUpdate, timer.remainder})
                SnapshotStream::WriteU32(file, static_cast<uint32_t>(v));
        return true;
    }
    if (SnapshotStream::ReadU32(file) != 1) return false;
    g_skipNoted = false;
    CatchUpAll();
    StopDeferring();
    for (MfpTimer& timer : g_mfpTimers) {
        for (int32_t* field : {&timer.control, &timer.counter, &timer.reload, &timer.lastUpdate, &timer.remainder})
            *field = static_cast<int32_t>(SnapshotStream::ReadU32(file));
        SanitizeTimer(timer);
    }
    return true;
}

}  // namespace Mfp68901

namespace {

// A stored timer record {control, counter, reload, last update, remainder}
// as this chip leaves it.
bool TimerFieldsInRange(int index, const int32_t f[5]) {
    const int32_t controlMask = index >= 2 ? 0x07 : 0x0F;
    return (f[0] & ~controlMask) == 0 && f[1] >= 1 && f[1] <= 256 && f[2] >= 1 && f[2] <= 256 && f[3] >= 0 &&
           f[3] < MfpUnitsPerFrame && f[4] >= 0 && f[4] < LargestTick;
}

}  // namespace

bool SaveMfpChunk(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, MfpChunkVersion);
    SnapshotStream::WriteBytes(s, g_mfpRegs.data(), g_mfpRegs.size());
    return Mfp68901::SerializeTimers(s, true) && !s.Failed();
}

bool LoadMfpChunk(SnapshotStream& s) {
    const uint32_t version = SnapshotStream::ReadU32(s);
    IoImage regs;
    SnapshotStream::ReadBytes(s, regs.data(), regs.size());
    const uint64_t timersAt = s.Position();
    if (version <= 2) {
        if (!SnapshotStream::Skip(s, version == 2 ? 56 : 52)) return false;
    } else {
        if (SnapshotStream::ReadU32(s) != 1) return false;
        for (int i = 0; i < 4; ++i) {
            int32_t f[5];
            for (int32_t& v : f) v = static_cast<int32_t>(SnapshotStream::ReadU32(s));
            if (!TimerFieldsInRange(i, f)) return false;
        }
    }
    if (s.Failed()) return false;
    if (g_snapshotTrial) return true;
    // The timers' underflows so far are counted with the enables they had.
    Mfp68901::CatchUpAll();
    StopDeferring();
    g_mfpRegs = regs;
    if (version > 2) {
        const uint64_t end = s.Position();
        s.Seek(timersAt);
        Mfp68901::SerializeTimers(s, false);
        if (s.Position() != end) return false;
    }
    return !s.Failed();
}
