// The event scheduler and the end-of-frame pipeline.
#include "machine/scheduler.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "cpu/cpu.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "floppy/fdc.h"
#include "floppy/pasti_bridge.h"
#include "input/keyboard_processor.h"
#include "input/host_input.h"
#include "recorders/avi_recorder.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "sound/audio_out.h"
#include "ui/osd.h"
#include "ui/section_profiler.h"
#include "machine/timed_events.h"
#include "snapshot/snapshot_registry.h"
#include "sound/audio_mixer.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "video/display.h"
#include "video/frame_renderer.h"
#include "video/video_counter.h"

// The end-of-line event wanders by 0 or 4 cycles from line to line and from
// frame to frame, as the shifter's and the processor's clocks meet.
const int32_t g_lineTimeJitter[LineJitterCount] = {0, 0, 0, 0, 4, 0, 4, 0, 0, 4, 0, 4, 0, 4, 0, 0, 4,
                                                   0, 4, 0, 4, 0, 0, 4, 0, 4, 0, 4, 0, 0, 4, 0, 4};

int32_t g_lastEventKind = 0;
int32_t g_keyboardEventTime = 5013;
int32_t g_vblTime = VblCycle;
int32_t g_hblTime = HblFirstCycle;
int32_t g_frameNumber = 330;
int32_t g_scanLine = 0;
int32_t g_nextLineTime = 0;
int32_t g_timingReserved = 0;
uint8_t g_startRowToggle = 0;
bool g_interruptRaised = false;
bool g_schedulerShortcuts = true;

namespace {

// The 400 x 300 RGB picture handed to the movie recorder.
uint8_t g_movieFrame[MovieFrameBytes];

constexpr int32_t Fired = 0;  // the result of a call that raised an interrupt

uint8_t& Mfp(int offset) { return g_mfpRegs[offset]; }

// The jitter table's entry for an index of any sign.
int32_t JitterIndex(int64_t index) {
    return static_cast<int32_t>(((index % LineJitterCount) + LineJitterCount) % LineJitterCount);
}

int Jitter(int64_t index) { return g_lineTimeJitter[JitterIndex(index)]; }

// The index of the next line's jitter: (frame - line) goes down by one.
int32_t NextLineJitterIndex(int32_t index) { return index == 0 ? LineJitterCount - 1 : index - 1; }

// The jitter index is (frame - line) modulo the table. The lines are asked
// for in turn: the index of the last one asked is kept.
struct KnownJitter {
    int32_t frame, line, index;
};
KnownJitter g_knownJitter{0, 0, 0};

// The cycle of line L's end-of-line event with the given line base.
inline __attribute__((always_inline)) int32_t LineTimeAt(int32_t line, int32_t lineBase) {
    if (line < 0) line = 0;
    if (line >= LineWindowCount) line = LineWindowCount - 1;
    KnownJitter& k = g_knownJitter;
    if (line == k.line && g_frameNumber == k.frame) {
        // the line asked for last
    } else if (line == k.line + 1 && g_frameNumber == k.frame) {
        k.index = NextLineJitterIndex(k.index);
        k.line = line;
    } else {
        k = {g_frameNumber, line, JitterIndex(static_cast<int64_t>(g_frameNumber) - line)};
    }
    return g_lineWindows[line].end + g_lineTimeJitter[k.index] + lineBase;
}

// The earliest pending event of a call; among equal times the first offered keeps it.
struct Candidate {
    int32_t time;
    int32_t kind;
    void Offer(int32_t t, int32_t k) {
        if (t < time) {
            time = t;
            kind = k;
        }
    }
};

// One of the MFP's six interrupt sources that the machine uses.
struct MfpChannel {
    int enableReg, pendingReg, inServiceReg, maskReg;
    uint8_t bit;
    int channel;
    int levelLimit;  // handed over only while the in-service level is below this
    bool processorMaskTest;
    int timer;  // timer index, -1 for the GPIP lines
    int32_t kind;
};

using namespace MfpReg;
// The timers' limit is 9 whatever their own channel: any channel 8-15 in
// service holds all four, while the GPIP lines use their own channel + 1.
constexpr MfpChannel TimerBChannel{Iera, Ipra, Isra, Imra, 0x01, 8, 9, true, 1, EventKind::TimerB};
constexpr MfpChannel TimerAChannel{Iera, Ipra, Isra, Imra, 0x20, 13, 9, true, 0, EventKind::TimerA};
constexpr MfpChannel FloppyChannel{Ierb, Iprb, Isrb, Imrb, 0x80, 7, 8, false, -1, EventKind::Fdc};
constexpr MfpChannel SerialChannel{Ierb, Iprb, Isrb, Imrb, 0x40, 6, 7, false, -1, EventKind::Acia};
constexpr MfpChannel TimerCChannel{Ierb, Iprb, Isrb, Imrb, 0x20, 5, 9, true, 2, EventKind::TimerC};
constexpr MfpChannel TimerDChannel{Ierb, Iprb, Isrb, Imrb, 0x10, 4, 9, true, 3, EventKind::TimerD};

int MfpVector(int channel) { return (Mfp(Vr) & 0xF0) | channel; }
bool SoftwareEndOfInterrupt() { return (Mfp(Vr) & 0x08) != 0; }

// Hands a pending, enabled and unmasked channel to the processor; the MFP
// side acknowledges it at once when the processor accepts. True when raised.
bool HandOver(const MfpChannel& c, int level);
inline __attribute__((always_inline)) bool ChannelStep(const MfpChannel& c, int level) {
    // The usual case, nothing pending on the channel, costs no call.
    if ((Mfp(c.enableReg) & Mfp(c.pendingReg) & Mfp(c.maskReg) & c.bit) == 0) return false;
    return HandOver(c, level);
}
bool HandOver(const MfpChannel& c, int level) {
    if (level >= c.levelLimit) return false;
    if (c.processorMaskTest && ((g_cpu.sr >> 8) & 7) > 5) return false;
    if (Cpu::RequestInterrupt(6, MfpVector(c.channel)) != 0) return false;
    if (c.timer >= 0) {
        Mfp68901::AcknowledgeTimer(c.timer);
    } else {
        Mfp(c.pendingReg) &= static_cast<uint8_t>(~c.bit);
        if (SoftwareEndOfInterrupt()) Mfp(c.inServiceReg) |= c.bit;
    }
    g_lastEventKind = c.kind;
    return true;
}

// The floppy controller's interrupt line has fallen: channel 7 goes to the
// processor when it is enabled, unmasked and not held, else it is latched
// pending (when enabled). True when raised.
bool FloppyLineFell(int level) {
    if ((Mfp(Ierb) & 0x80) == 0) return false;
    if ((Mfp(Imrb) & 0x80) != 0 && level < 8 && Cpu::RequestInterrupt(6, MfpVector(7)) == 0) {
        if (SoftwareEndOfInterrupt()) Mfp(Isrb) |= 0x80;
        g_lastEventKind = EventKind::Fdc;
        return true;
    }
    Mfp(Iprb) |= 0x80;
    return false;
}

bool DriveAHoldsStx() { return g_driveA.loaded != 0 && g_driveA.format == DiskImageStx; }

// The outside STX library reports the controller's line through
// g_pastiIrqPending; runs only in a call whose end-of-line event fired.
__attribute__((noinline)) bool StxInterruptStep(int level) {
    if ((Mfp(Ierb) & Mfp(Iprb) & Mfp(Imrb) & 0x80) != 0 && level < 8) {
        g_pastiIrqPending = 0;
        if (Cpu::RequestInterrupt(6, MfpVector(7)) == 0) {
            Mfp(Iprb) &= 0x7F;
            if (SoftwareEndOfInterrupt()) Mfp(Isrb) |= 0x80;
            g_lastEventKind = EventKind::Fdc;
            return true;
        }
    }
    if (g_pastiIrqPending) {
        g_pastiIrqPending = 0;
        return FloppyLineFell(level);
    }
    return false;
}

// The floppy controller's pending event, due now. True when it raised an interrupt.
__attribute__((noinline)) bool FloppyEventDue(int32_t now, int level) {
    if (g_fdcPendingDmaAddress != -1) {
        g_fdc.dmaAddress = g_fdcPendingDmaAddress;
        g_fdcPendingDmaAddress = -1;
    }
    switch (g_fdc.pendingEvent) {
        case FdcEventDone:
            g_fdc.status = g_fdc.completionStatus;
            g_fdc.pendingEvent = FdcEventMotorOff;
            g_fdc.pendingTime = now + FdcTiming::MotorOffDelay;
            Mfp(Gpip) &= static_cast<uint8_t>(~0x20);  // the line is active low
            return FloppyLineFell(level);
        case FdcEventNextSector: Fdc::ContinueRead(g_fdc.pendingTime); return false;
        case FdcEventMotorOff:
            g_fdc.pendingEvent = FdcEventNone;
            g_fdc.motorOn = 0;
            g_fdc.status = 0;
            g_driveNoiseChunk = &g_driveNoiseStop;
            Mfp(Iprb) &= 0x7F;
            return false;
        default: return false;
    }
}

// A timer's underflow needs an event of its own only when it can set its
// pending bit (its channel is enabled), or while some channel is pending,
// enabled and unmasked but held back (by the in-service level or the
// processor's mask): then every call may be the one that hands it over.
// Otherwise the underflow changes nothing but the counter, which a read
// computes on demand, so the processor's slice need not end there.
bool TimerNeedsEvent(const MfpChannel& c, bool channelHeld) { return channelHeld || (Mfp(c.enableReg) & c.bit) != 0; }

// A timer's next underflow among the candidates. One without a time base
// never underflows by itself: its event (0x7FFFFFFF) would not be taken.
inline __attribute__((always_inline)) void OfferTimer(Candidate& next, const MfpChannel& c, bool held, int32_t now) {
    if ((g_mfpTimers[c.timer].control & 7) == 0 || !TimerNeedsEvent(c, held)) return;
    next.Offer(MfpTimer::NextEventWithTimeBase(c.timer, now), c.kind);
}

// The channels that are pending, enabled and unmasked: IERA's side in the
// low byte, IERB's in the high one.
uint32_t HeldChannels() {
    return (Mfp(Iera) & Mfp(Ipra) & Mfp(Imra)) | static_cast<uint32_t>(Mfp(Ierb) & Mfp(Iprb) & Mfp(Imrb)) << 8;
}
// The timers' next events as a call with no channel held offers them,
// timers B then A and timers C then D, kept from call to call while
// nothing they come from changes: the timers' records, foreseen underflows,
// controls and enables (g_mfpTimerStamp), and the last slice end, which a
// call follows at once but for a debugger's step. An event sooner than 4
// cycles ahead is asked for again, as the timers then give the call's cycle
// plus 4.
struct QuickTimerOffers {
    uint32_t stamp;  // the timers' stamp they were worked out at; one below it when they may not be kept
    bool none;       // no timer offered an event: none has a time base and an enabled channel
    Candidate ab, cd;
};
QuickTimerOffers g_quickTimerOffers{~0u, false, {}, {}};

// `ab` and `cd` start as {CyclesPerFrame, FrameEnd}.
inline __attribute__((always_inline)) void OfferTimersOfAQuickCall(Candidate& ab, Candidate& cd, int32_t now) {
    QuickTimerOffers& q = g_quickTimerOffers;
    if (q.stamp == g_mfpTimerStamp) {
        if (q.none) return;
        if (g_mfpDeferred.lastCycle == now && (q.ab.time < q.cd.time ? q.ab.time : q.cd.time) - 4 >= now) {
            ab = q.ab;
            cd = q.cd;
            return;
        }
    }
    bool none = true;
    const auto Offer = [&none, now](Candidate& c, const MfpChannel& channel) {
        if ((g_mfpTimers[channel.timer].control & 7) == 0 || !TimerNeedsEvent(channel, false)) return;
        none = false;
        c.Offer(MfpTimer::NextEventWithTimeBase(channel.timer, now), channel.kind);
    };
    Offer(ab, TimerBChannel);
    Offer(ab, TimerAChannel);
    Offer(cd, TimerCChannel);
    Offer(cd, TimerDChannel);
    const bool keep = g_mfpDeferred.lastCycle == now && g_schedulerShortcuts;
    q = {g_mfpTimerStamp - (keep ? 0 : 1), none, ab, cd};
}

bool AnyChannelHeld() { return HeldChannels() != 0; }

// The keyboard processor's catch-up to the current cycle: the cycles from
// its event time to the next one.
int32_t KeyboardCatchUp() {
    const int r = KeyboardProcessor::RunUntil();
    return static_cast<int32_t>(r * CpuCyclesPerKeyboardCycle);
}

// A stopped processor's serial channel, enabled, unmasked and not pending,
// that would be held back once the ACIA raises its line: by the in-service
// level, or by a level-6 request the processor holds already.
bool SerialMayBeHeldBack() {
    return (Mfp(Ierb) & Mfp(Imrb) & ~Mfp(Iprb) & 0x40) != 0 &&
           (EventScheduler::InServiceLevel() >= SerialChannel.levelLimit || (g_cpu.stopAndPending & (1u << 6)) != 0);
}

// The earliest event of a call at `now` among every source but the line's
// end, the blank and the keyboard processor, as the call offers them.
int32_t EarliestButKeyboard(int32_t now, bool held) {
    Candidate next{CyclesPerFrame, EventKind::FrameEnd};
    OfferTimer(next, TimerBChannel, held, now);
    OfferTimer(next, TimerAChannel, held, now);
    if (g_fdc.pendingEvent != FdcEventNone) next.Offer(g_fdc.pendingTime, EventKind::Fdc);
    OfferTimer(next, TimerCChannel, held, now);
    OfferTimer(next, TimerDChannel, held, now);
    next.Offer(g_vblTime, EventKind::Vbl);
    return next.time;
}

int32_t Raised() {
    g_interruptRaised = true;
    return Fired;
}

// The end of a line's display window: the border and display flags and the
// next line.
void LineEnded(int32_t line) {
    g_nextLineTime += CyclesPerLine;
    if (line <= 33) g_topBorderOpen = (g_shifterRegs[0x0a] & 2) ? 0 : 1;
    if ((line == 34 && g_topBorderOpen == 1) || line == 63) g_displayEnabled = 1;
    g_scanLine = line + 1;
    if (g_scanLine >= (g_bottomBorderOpen ? 311 : 264)) g_displayEnabled = 0;
}

// The ends of `count` lines from `first` on, as LineEnded line by line
// leaves them while nothing they read changes: every line up to 33 sets the
// top border flag alike, and the display flag's changes come in line order,
// the two that enable it (lines 34 and 63) before those that disable it.
void LinesEnded(int32_t first, int32_t count) {
    if (count <= 0) return;
    const int32_t last = first + count - 1;
    g_nextLineTime += CyclesPerLine * count;
    if (first <= 33) g_topBorderOpen = (g_shifterRegs[0x0a] & 2) ? 0 : 1;
    g_scanLine = last + 1;
    if (g_scanLine >= (g_bottomBorderOpen ? 311 : 264))
        g_displayEnabled = 0;
    else if ((first <= 34 && last >= 34 && g_topBorderOpen == 1) || (first <= 63 && last >= 63))
        g_displayEnabled = 1;
}

// What the calls that an idle run went over would have left (see IdleRun),
// taken up by the call at `end`.
struct SkippedCalls {
    bool valid;
    int32_t end;
    int32_t lines;              // end-of-line events those calls handled
    int32_t hblTime;            // the horizontal blank's time after them
    int32_t keyboardEventTime;  // the keyboard processor's next catch-up after them
};
SkippedCalls g_skippedCalls{false, 0, 0, 0, 0};

// A stopped processor runs no instruction, so between two calls nothing
// changes a register, an enable, a mask or the processor's level. The calls
// whose only work is an end of line or a horizontal blank that the
// processor already holds (refused, so not asked again for that line) then
// raise nothing and change nothing that anyone reads before the next real
// event: the processor lets the time pass as one slice instead, and the call
// at its end first does the skipped calls' work. The slice ends on the very
// cycle of that call, as every slice of a stopped processor is its budget
// exactly and the budgets stay on the same 4-cycle grid. Timer B counting
// lines, and an STX image's per-line step, keep their calls.
// A call whose only other work is the keyboard processor's catch-up is
// skipped too while the machine runs frame by frame, so that every slice
// is spent whole: its catch-up runs here, to that call's cycle, and the run
// goes on to the next event. A catch-up may raise the ACIA's line: when the
// serial channel could then be held back, the call is left to itself; when
// the line rose, the run ends at that call, which hands the channel over
// as it would have after its own catch-up.
// `budget` is this call's result; `other` the earliest event but the end of
// line and the blank, `held` whether the call offered the timers as with a
// channel held. Called only for a stopped processor.
__attribute__((noinline)) int32_t IdleRun(int32_t now, int32_t budget, int32_t other, bool held) {
    if ((g_cpu.pc & 1) != 0 || budget <= 0) return budget;
    if ((Mfp(Tbcr) & 0x08) != 0 || DriveAHoldsStx()) return budget;
    // The call offered the timers as the channels were held when it began;
    // when its catch-up raised the ACIA's line, the calls after it offer
    // them as they are now.
    if (held != AnyChannelHeld()) return budget;
    int32_t end = now + ((other - now + 3) & ~3);
    int32_t call = now + budget;
    if (call >= end) return budget;
    const bool holdsHbl = (g_cpu.stopAndPending & (1u << 2)) != 0;
    int32_t scan = g_scanLine, lineBase = g_nextLineTime, hbl = g_hblTime;
    int32_t lines = 0, last = now;
    constexpr int32_t NoLine = INT32_MAX;
    // The lines' times as LineTimeAt gives them, line after line: the
    // jitter index goes down by one per line.
    int32_t lineTime = NoLine, jitterIndex = 0;
    if (scan < LinesPerFrame) {
        lineTime = LineTimeAt(scan, lineBase);
        jitterIndex = g_knownJitter.index;
    }
    // The call moved on to an event's time, on the 4-cycle grid; a budget
    // below 1 leaves a stopped processor's time where it is. The next event
    // but the blank: the line's end or the earliest other one.
    const auto StepTo = [&](int32_t next) {
        const int32_t step = (next - call + 3) & ~3;
        if (step > 0) call += step;
    };
    const auto LineOrOther = [&] { return lineTime < CyclesPerFrame && lineTime < other ? lineTime : other; };
    // A line's end: on to the next line and its end's time.
    const auto NextLine = [&] {
        ++lines;
        lineBase += CyclesPerLine;
        ++scan;
        jitterIndex = NextLineJitterIndex(jitterIndex);
        lineTime = scan < LinesPerFrame ? g_lineWindows[scan].end + g_lineTimeJitter[jitterIndex] + lineBase : NoLine;
    };
    // Only a run whose slice is spent whole may run a catch-up ahead.
    const bool foldsKeyboard = g_runState == RunState::Running;
    constexpr int32_t Unknown = INT32_MIN;
    int32_t otherButKeyboard = Unknown, keyboardTime = g_keyboardEventTime;
    for (;;) {
        if (call >= end) {
            // The call at the run's end: skipped too when the keyboard
            // processor's catch-up is all it does besides a line's end and a
            // held blank.
            if (!foldsKeyboard || keyboardTime > call || (call >= hbl && !holdsHbl)) break;
            if (otherButKeyboard == Unknown) otherButKeyboard = EarliestButKeyboard(now, held);
            if (otherButKeyboard <= call || SerialMayBeHeldBack()) break;
            const uint32_t channels = HeldChannels();
            const int32_t odometer = g_cpu.odometer;
            g_cpu.odometer = call;
            keyboardTime += KeyboardCatchUp();
            g_cpu.odometer = odometer;
            if (HeldChannels() != channels) break;
            other = otherButKeyboard < keyboardTime ? otherButKeyboard : keyboardTime;
            end = call + ((other - call + 3) & ~3);
        } else if (holdsHbl && call >= lineTime && call < hbl) {
            // The usual turn, as the general one below takes it: a call at a
            // line's end with the held blank still ahead, which it offers;
            // the blank's call, when it comes before the next line's end,
            // only moves the blank on.
            NextLine();
            last = call;
            const int32_t next = LineOrOther();
            if (hbl < next) {
                call += (hbl - call + 3) & ~3;
                if (call >= end || call >= lineTime) continue;
                hbl += CyclesPerLine;
                last = call;
            }
            StepTo(next);
            continue;
        }
        // A blank the processor does not hold is raised: a real call.
        if (call >= hbl && !holdsHbl) break;
        if (call >= lineTime) NextLine();
        const bool hblOffered = call < hbl;
        if (!hblOffered) hbl += CyclesPerLine;
        last = call;
        const int32_t next = LineOrOther();
        const bool toHbl = hblOffered && hbl < next;
        StepTo(toHbl ? hbl : next);
        // The call at a held blank before the line's end only moves the
        // blank on: its turn of the loop, done here.
        if (toHbl && holdsHbl && call < end && call < lineTime && call >= hbl) {
            hbl += CyclesPerLine;
            last = call;
            StepTo(LineOrOther());
        }
    }
    if (scan < LinesPerFrame) g_knownJitter = {g_frameNumber, scan, jitterIndex};
    if (last == now) return budget;
    g_skippedCalls = {true, call, lines, hbl, keyboardTime};
    Mfp68901::NoteSkippedBoundary(last, call);
    return call - now;
}

// The calls the last slice went over (IdleRun); a call at any other cycle
// (a debugger's step) finds everything where the last call left it.
__attribute__((noinline)) void TakeUpSkippedCalls(int32_t now) {
    g_skippedCalls.valid = false;
    if (now == g_skippedCalls.end) {
        LinesEnded(g_scanLine, g_skippedCalls.lines);
        g_hblTime = g_skippedCalls.hblTime;
        g_keyboardEventTime = g_skippedCalls.keyboardEventTime;
    }
}

// The current line's event is due: the line ends, and with an STX image its
// per-line step runs. `lineTime` becomes the next line's event time
// (CyclesPerFrame when no line's event is left in the frame). True when the
// step raised an interrupt. The in-service registers change only when one
// is raised, so their level read here is the one the rest of the call reads.
__attribute__((noinline)) bool EndLine(int32_t line, int32_t& lineTime) {
    LineEnded(line);
    if (DriveAHoldsStx()) {
        Fdc::UpdateScanline();
        if (StxInterruptStep(EventScheduler::InServiceLevel())) return true;
    }
    lineTime = CyclesPerFrame;
    if (g_scanLine < LinesPerFrame) {
        const int32_t t = LineTimeAt(g_scanLine, g_nextLineTime);
        if (t < CyclesPerFrame) lineTime = t;
    }
    if ((Mfp(Tbcr) & 0x08) && g_displayEnabled == 1 && g_scanLine > 34) MfpTimer::CountEvent(1);
    return false;
}

// The end of every call that raised nothing before the blank: the blank,
// then the budget to the earliest event. `next` holds every source but the
// line's end (lineTime, CyclesPerFrame for none) and the blank.
inline __attribute__((always_inline)) int32_t EndOfCall(int32_t now, Candidate next, int32_t lineTime, bool held) {
    const int32_t other = next.time;
    if (lineTime <= next.time) next = {lineTime, lineTime < CyclesPerFrame ? EventKind::TimerB : EventKind::FrameEnd};
    // A refused blank is not asked again for this occurrence: the processor
    // already holds a request of that level. A request the processor holds
    // already is refused without a change.
    if (now >= g_hblTime) {
        g_hblTime += CyclesPerLine;
        if ((g_cpu.stopAndPending & (1u << 2)) == 0 && Cpu::RequestInterrupt(2, -1) == 0) {
            g_lastEventKind = EventKind::Hbl;
            return Raised();
        }
    } else {
        next.Offer(g_hblTime, EventKind::Hbl);
    }

    g_lastEventKind = next.kind;
    const int32_t budget = (next.time - now + 3) & ~3;
    // Only a stopped processor's slice may run over events (IdleRun).
    if (g_schedulerShortcuts && next.time < other && (g_cpu.stopAndPending & 1) != 0)
        return IdleRun(now, budget, other, held);
    return budget;
}

// A call in which a channel may be handed over or a source other than the
// line's end and the blank is due: every source in turn, at most one
// interrupt raised.
__attribute__((noinline)) int32_t CallWithWork(int32_t now, int32_t lineTime) {
    Candidate next{CyclesPerFrame, EventKind::FrameEnd};
    // The in-service registers change only in a call that raises an
    // interrupt, just before it returns: their level is read once, where a
    // step first needs it.
    int level = -1;
    const auto Level = [&level] {
        if (level < 0) level = EventScheduler::InServiceLevel();
        return level;
    };

    bool offered = AnyChannelHeld();
    if (offered && ChannelStep(TimerBChannel, Level())) return Raised();
    const bool held = offered;
    OfferTimer(next, TimerBChannel, held, now);
    if (offered && ChannelStep(TimerAChannel, Level())) return Raised();
    OfferTimer(next, TimerAChannel, held, now);

    // With an STX image the outside library drives the controller's line,
    // looked at in the end-of-line step instead.
    if (!DriveAHoldsStx()) {
        if (offered && ChannelStep(FloppyChannel, Level())) return Raised();
        if (g_fdc.pendingEvent != FdcEventNone) {
            if (now >= g_fdc.pendingTime) {
                if (FloppyEventDue(now, Level())) return Raised();
                offered = AnyChannelHeld();
            }
            if (g_fdc.pendingEvent != FdcEventNone) next.Offer(g_fdc.pendingTime, EventKind::Fdc);
        }
    }

    // One catch-up step per call, added to the old event time: a keyboard
    // processor that is far behind gives a due candidate, 0 or negative.
    if (now >= g_keyboardEventTime) {
        g_keyboardEventTime += KeyboardCatchUp();
        offered = AnyChannelHeld();
    }
    if (offered && ChannelStep(SerialChannel, Level())) return Raised();
    next.Offer(g_keyboardEventTime, EventKind::Acia);

    if (offered && ChannelStep(TimerCChannel, Level())) return Raised();
    OfferTimer(next, TimerCChannel, held, now);
    if (offered && ChannelStep(TimerDChannel, Level())) return Raised();
    OfferTimer(next, TimerDChannel, held, now);

    if (now >= g_vblTime) {
        g_vblTime += CyclesPerFrame;
        if ((g_cpu.stopAndPending & (1u << 4)) == 0 && Cpu::RequestInterrupt(4, -1) == 0) {
            g_lastEventKind = EventKind::Vbl;
            return Raised();
        }
    } else {
        next.Offer(g_vblTime, EventKind::Vbl);
    }
    return EndOfCall(now, next, lineTime, held);
}

// Every frame-relative time drops by one frame. The MFP timers are not
// rebased: they count a time that runs backwards as one frame later.
void RebaseTimes() {
    g_cpu.odometer -= CyclesPerFrame;
    g_keyboardTime -= KeyboardUnitsPerFrame;
    // Wrapping: a snapshot may have left any time there.
    if (g_fdc.pendingEvent != FdcEventNone)
        g_fdc.pendingTime = static_cast<int32_t>(static_cast<uint32_t>(g_fdc.pendingTime) - CyclesPerFrame);
    g_keyboardEventTime -= CyclesPerFrame;
    g_hblTime -= CyclesPerFrame;
    g_vblTime = VblCycle;
    g_nextLineTime = Jitter(g_frameNumber);
    g_skippedCalls.valid = false;
    g_frameNumber = static_cast<int32_t>(static_cast<uint32_t>(g_frameNumber) + 1);
    g_scanLine = 0;
    g_displayEnabled = 0;
    g_topBorderOpen = 0;
    g_bottomBorderOpen = 0;
    g_videoCounter = g_videoBase;
    TimedEvents::RestartVideoList();
    TimedEvents::RestartYmList();
}

}  // namespace

namespace EventScheduler {

int32_t ChooseSampleCount(bool& wait) {
    wait = true;
    if (g_soundRecorder != nullptr || g_aviRecorder.recording) return SamplesPerFrame50Hz;
    if ((ForceVBLSync && bFullscreen) || (FullSpeed && !bFullscreen) || g_keyState[0x9D] != 0) {
        wait = false;
        return AudioOut::SamplesPlayed();
    }
    return g_frameIs50Hz ? SamplesPerFrame50Hz : SamplesPerFrame60Hz;
}

int InServiceLevel() {
    const uint8_t a = Mfp(Isra), b = Mfp(Isrb);
    if (a != 0) return 9 + (31 - __builtin_clz(a));
    if (b != 0) return 1 + (31 - __builtin_clz(b));
    return 0;
}

int32_t LineEventTime(int32_t line) { return LineTimeAt(line, g_nextLineTime); }

int32_t Next() {
    g_interruptRaised = false;
    // Until this call's end nothing reads the timers but through the chip.
    if (g_schedulerShortcuts) Mfp68901::AllowDeferredAdvance();
    const int32_t now = g_cpu.odometer;
    g_lastEventKind = EventKind::FrameEnd;

    if (g_skippedCalls.valid) TakeUpSkippedCalls(now);

    if (now >= CyclesPerFrame) {
        EndOfFrame();
        return -1;
    }

    // The end of the current line's display window; it also clocks timer B
    // in event-count mode on the displayed lines.
    if (static_cast<uint32_t>(g_scanLine) > static_cast<uint32_t>(LinesPerFrame))
        g_scanLine = g_scanLine < 0 ? 0 : LinesPerFrame;
    int32_t lineTime = CyclesPerFrame;
    if (g_scanLine < LinesPerFrame) {
        lineTime = LineTimeAt(g_scanLine, g_nextLineTime);
        if (now >= lineTime) {
            if (EndLine(g_scanLine, lineTime)) return Raised();
        } else if (lineTime > CyclesPerFrame) {
            lineTime = CyclesPerFrame;
        }
    }

    // Mostly no channel is pending, enabled and unmasked, and no source but
    // the blank is due: then no channel step can hand one over and the
    // sources are only asked for their times.
    if (AnyChannelHeld() || now >= g_keyboardEventTime || now >= g_vblTime || DriveAHoldsStx() ||
        (g_fdc.pendingEvent != FdcEventNone && now >= g_fdc.pendingTime))
        return CallWithWork(now, lineTime);
    Candidate ab{CyclesPerFrame, EventKind::FrameEnd}, cd = ab;
    OfferTimersOfAQuickCall(ab, cd, now);
    Candidate next = ab;
    if (g_fdc.pendingEvent != FdcEventNone) next.Offer(g_fdc.pendingTime, EventKind::Fdc);
    next.Offer(g_keyboardEventTime, EventKind::Acia);
    next.Offer(cd.time, cd.kind);
    next.Offer(g_vblTime, EventKind::Vbl);
    return EndOfCall(now, next, lineTime, false);
}

}  // namespace EventScheduler

namespace {

// The section timers read a serialised time-stamp counter, which costs
// microseconds a read under a hypervisor: they run only while their figures
// are shown. The frame section starts at one frame end and stops at the next,
// so it stops only when it was started.
bool g_frameSectionTimed = false;

}  // namespace

void EndOfFrame() {
    TimedEvents::EndVideoList();
    const bool timed = bProfile != 0;

    int32_t pitch = 0;
    if (uint8_t* p = Display3D::LockForDrawing(&pitch)) {
        // In line output mode 2 alternate frames start one output row lower.
        if (g_softwareMode == 2 && bUseTexture == 0) {
            if (g_startRowToggle) p += pitch;
            g_startRowToggle ^= 1;
        }
        if (timed) g_videoProfiler.Start();
        FrameRenderer::RenderFrame(p, g_screenCopy, pitch);
        if (timed) g_videoProfiler.Stop();
        if (bSoundDebug) AudioMixer::DrawScope(p, pitch, g_mixSamples);
        if (bProfile) Osd::Draw(reinterpret_cast<uint16_t*>(p), pitch / 2);
        Display3D::EndFrame();
    }
    Display3D::Present();

    TimedEvents::EndYmList();
    bool wait = true;
    const int32_t n = EventScheduler::ChooseSampleCount(wait);
    DmaSound::RunFrame();
    if (g_frameSectionTimed) g_frameProfiler.Stop();
    if (n >= 1 && n <= MixCapacity) {
        if (timed) g_soundProfiler.Start();
        AudioMixer::MixFrame(n);
        if (g_soundRecorder != nullptr) g_soundRecorder->Feed(g_mixOutput, n);
        if (timed) g_soundProfiler.Stop();
        AudioOut::Write(g_mixOutput, 4 * n, wait);
    } else {
        AudioMixer::SkipFrame();
    }
    if (g_aviRecorder.recording) {
        if (g_aviRecorder.IsReady()) {
            g_screenshot.Capture();
            g_screenshot.ToRgb24Frame(g_movieFrame);
        }
        g_aviRecorder.AddFrame(g_movieFrame, MovieFrameBytes, g_mixOutput, n);
    }
    g_frameSectionTimed = timed;
    if (timed) g_frameProfiler.Start();

    HostInput::PollJoystick();
    HostInput::UpdateFrame();

    if (bProfile) {
        const double total = g_frameProfiler.AverageMs();
        const double graphics = g_videoProfiler.AverageMs();
        const double sound = g_soundProfiler.AverageMs();
        char text[OsdTextCapacity];
        std::snprintf(text, sizeof text, "T:%.02f C:%.02f G:%.02f S:%.02f", total, total - (graphics + sound), graphics,
                      sound);
        Osd::SetLineText(1, text);
    }

    RebaseTimes();
    DmaSound::StartFrame();

    // The next frame shows the 64 KB from the video counter's base; writes
    // into it during the frame reach the screen-write handlers.
    const uint32_t base = static_cast<uint32_t>(g_videoCounter) & 0x3FFFFF;
    std::memcpy(g_screenCopy, g_ramBase + base, ScreenCopyBytes);
    SetScreenWindow(base);
    VideoCounter::ResetLineWindows();
}

namespace {

// The scheduler's times stay within a frame or two of the frame's start.
// Values near the ends of their range would overflow its arithmetic; a wide
// margin around the frame is taken.
constexpr int64_t TimeLow = -64 * int64_t{CyclesPerFrame};
constexpr int64_t TimeHigh = 64 * int64_t{CyclesPerFrame};

}  // namespace

bool SaveTimingChunk(SnapshotStream& s) {
    static_assert(TimingChunkBytes == 4 * 9);
    for (int32_t v : {static_cast<int32_t>(TimingChunkVersion), g_lastEventKind, g_keyboardEventTime, g_vblTime,
                      g_scanLine, g_timingReserved, g_hblTime, g_nextLineTime, g_frameNumber})
        SnapshotStream::WriteU32(s, static_cast<uint32_t>(v));
    return !s.Failed();
}

bool LoadTimingChunk(SnapshotStream& s) {
    int32_t v[9];
    for (int32_t& x : v) x = static_cast<int32_t>(SnapshotStream::ReadU32(s));
    if (s.Failed()) return false;
    const int32_t kind = v[1], scanLine = v[4];
    if (kind < EventKind::Vbl || kind > EventKind::FrameEnd || scanLine < 0 || scanLine > LinesPerFrame) return false;
    for (int i : {2, 3, 6, 7})
        if (v[i] < TimeLow || v[i] > TimeHigh) return false;
    if (g_snapshotTrial) return true;
    g_skippedCalls.valid = false;  // they belong to the times replaced here
    g_lastEventKind = kind;
    g_keyboardEventTime = v[2];
    g_vblTime = v[3];
    g_scanLine = scanLine;
    g_timingReserved = v[5];
    g_hblTime = v[6];
    g_nextLineTime = v[7];
    g_frameNumber = v[8];  // any count: the line jitter takes it modulo its table
    return true;
}
