// The keyboard processor's idle skip: the record of interpreted steps, the
// search for a repeating cycle in it, and the skip through a cycle found.
#include "input/keyboard_idle_skip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/keyboard_processor.h"

namespace KeyboardIdleSkip {

uint64_t g_ramTouched[2] = {0, 0};
bool g_unrepeatable = false;
bool g_armed = false;

namespace {

KeyboardProcessor& k = g_keyboardProcessor;

// The processor's registers and the peripheral state beside them, laid out
// for word-wise comparison (the padding stays zero). The counter and the
// compare countdown are left out: they are time, moved on by the skip.
struct CpuPart {
    uint16_t x, sp, pc, rmwRegisterAddress;
    uint32_t rmwTarget;
    int32_t stepCycles;
    uint8_t a, b, ccr, opcode, pendingInterrupts, rmwIsRegister, scratchByte, timerReadLatch;
    uint8_t serialReadLatch, sciShiftRegister, pad[6];
};
static_assert(sizeof(CpuPart) == 32, "CpuPart is compared as four words");

// The state after one step: the low 256 bytes of the space (register images,
// key matrix, internal RAM) and the registers.
struct State {
    uint8_t page[256];
    CpuPart cpu;
};
static_assert(sizeof(State) == 288);

constexpr int PageWords = 32;
constexpr size_t Capacity = 4096;  // steps a record holds; a cycle of the firmware is about 1800
constexpr int32_t StepsBeforeRecording = 1024;

CpuPart CurrentCpu() {
    CpuPart c{};
    c.x = k.x;
    c.sp = k.sp;
    c.pc = k.pc;
    c.rmwRegisterAddress = k.rmwRegisterAddress;
    c.rmwTarget = k.rmwTarget;
    c.stepCycles = k.stepCycles;
    c.a = k.a;
    c.b = k.b;
    c.ccr = k.ccr;
    c.opcode = k.opcode;
    c.pendingInterrupts = k.pendingInterrupts;
    c.rmwIsRegister = k.rmwIsRegister;
    c.scratchByte = k.scratchByte;
    c.timerReadLatch = k.timerReadLatch;
    c.serialReadLatch = k.serialReadLatch;
    c.sciShiftRegister = k.sciShiftRegister;
    return c;
}

void PutCpu(const CpuPart& c) {
    k.x = c.x;
    k.sp = c.sp;
    k.pc = c.pc;
    k.rmwRegisterAddress = c.rmwRegisterAddress;
    k.rmwTarget = c.rmwTarget;
    k.stepCycles = c.stepCycles;
    k.a = c.a;
    k.b = c.b;
    k.ccr = c.ccr;
    k.opcode = c.opcode;
    k.pendingInterrupts = c.pendingInterrupts;
    k.rmwIsRegister = c.rmwIsRegister;
    k.scratchByte = c.scratchByte;
    k.timerReadLatch = c.timerReadLatch;
    k.serialReadLatch = c.serialReadLatch;
    k.sciShiftRegister = c.sciShiftRegister;
}

inline uint64_t Word(const uint8_t* bytes, int i) {
    uint64_t w;
    std::memcpy(&w, bytes + 8 * i, 8);
    return w;
}

bool SameCpu(const CpuPart& a, const CpuPart& b) {
    const uint8_t* x = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(&b);
    return ((Word(x, 0) ^ Word(y, 0)) | (Word(x, 1) ^ Word(y, 1)) | (Word(x, 2) ^ Word(y, 2)) |
            (Word(x, 3) ^ Word(y, 3))) == 0;
}

// What the ports read besides the space: the devices, fire lines and stick
// directions, and the two wired bits of each mouse axis.
uint64_t InputSignature() {
    const InputPorts& p = g_inputPorts;
    uint64_t quadrature = 0;
    for (int port = 0; port < 2; ++port) {
        quadrature |= static_cast<uint64_t>(g_mouseQuadrature[port].x.position & 3) << (4 * port);
        quadrature |= static_cast<uint64_t>(g_mouseQuadrature[port].y.position & 3) << (4 * port + 2);
    }
    return uint64_t{p.port0Device} | uint64_t{p.port0Fire} << 8 | uint64_t{p.port0Directions} << 16 |
           uint64_t{p.port1Device} << 24 | uint64_t{p.port1Fire} << 32 | uint64_t{p.port1Directions} << 40 |
           quadrature << 48;
}

// Byte mask of the page compared for a cycle: every register image but the
// counter, compare and capture registers (0x09-0x0E), and the touched RAM.
struct PageMask {
    uint64_t word[PageWords];
};

PageMask MaskFor(const uint64_t touched[2]) {
    uint8_t bytes[256];
    for (int i = 0; i < 0x80; ++i) bytes[i] = 0xFF;
    for (int i = Hd6301Reg::CounterHigh; i <= Hd6301Reg::IcrLow; ++i) bytes[i] = 0;
    for (int i = 0; i < 0x80; ++i) bytes[0x80 + i] = (touched[i >> 6] >> (i & 63)) & 1 ? 0xFF : 0;
    PageMask m;
    for (int i = 0; i < PageWords; ++i) m.word[i] = Word(bytes, i);
    return m;
}

// Compared 16 bytes at a time.
using Pair = uint64_t __attribute__((vector_size(16)));

bool SamePage(const uint8_t* a, const uint8_t* b, const PageMask& m) {
    Pair diff = {0, 0};
#pragma GCC unroll 16
    for (int i = 0; i < PageWords / 2; ++i) {
        Pair x, y, mask;
        std::memcpy(&x, a + 16 * i, sizeof x);
        std::memcpy(&y, b + 16 * i, sizeof y);
        std::memcpy(&mask, &m.word[2 * i], sizeof mask);
        diff |= (x ^ y) & mask;
    }
    return (diff[0] | diff[1]) == 0;
}

// A loop pass: from one arrival at the anchor to the next.
struct Pass {
    size_t first;  // index of the record at its start (the anchor arrival)
    uint64_t touched[2];
    bool unrepeatable;
};

// A cycle found: states[start + p] is the state after its step p, cycles[p]
// that step's cycles, sums[p] the cycles of steps 0..p.
struct Cycle {
    std::vector<State> states;
    size_t start = 0;
    int32_t length = 0;  // steps
    std::vector<int32_t> cycles;
    std::vector<int32_t> sums;
    int64_t period = 0;       // cycles
    int32_t longestStep = 0;  // cycles
    // The page bytes the comparison looks at (all words compared at once,
    // without a branch per word), and the words that vary within the cycle
    // (the only ones a skip has to put in place: the others already hold
    // the cycle's values when the comparison succeeds).
    struct MaskedWord {
        int index;
        uint64_t mask;
    };
    PageMask compared{};
    std::vector<MaskedWord> varying;
    uint64_t inputs = 0;
    int32_t anchor = -1;
    std::vector<int32_t> anchorSteps;  // positions that end at the anchor

    const State& At(int32_t p) const { return states[start + static_cast<size_t>(p)]; }
};

struct Skipper {
    bool enabled = true;
    // The record of consecutive interpreted steps since an anchor arrival.
    std::vector<State> records;
    std::vector<int32_t> recordCycles;
    std::vector<Pass> passes;
    bool recording = false;
    bool recordUnrepeatable = false;  // the open pass
    uint64_t recordInputs = 0;
    int32_t anchor = -1;  // a place the loop passes (a backward branch's target)
    Cycle cycle;
    bool haveCycle = false;
    // Where in the cycle the state stands after a skip; checked again at the
    // start of the next run.
    int32_t position = -1;
    bool positionChecked = false;
    int32_t stepsOutside = 0;  // interpreted steps since the state was last in the cycle
    uint64_t skipped = 0;
};

Skipper s;

// Where the state stands in the cycle, and whether that has been checked in
// this run (only then may a skip start from it).
void Place(int32_t position, bool checked) {
    s.position = position;
    s.positionChecked = checked;
    g_armed = position >= 0 && checked;
}

void DropRecord() {
    s.records.clear();
    s.recordCycles.clear();
    s.passes.clear();
    s.recording = false;
}

bool MatchesCycle(int32_t p, const CpuPart& cpu) {
    const State& st = s.cycle.At(p);
    if (!SameCpu(cpu, st.cpu)) return false;
    return SamePage(g_keyboardSpace, st.page, s.cycle.compared);
}

// The largest n >= from with cycle cycles(0..n) <= limit + cycles(0..from),
// counting positions on from the cycle's end into its repeats.
int64_t LastWithin(int32_t from, int64_t limit) {
    const Cycle& c = s.cycle;
    int64_t y = limit + c.sums[static_cast<size_t>(from)];
    int64_t repeats = y / c.period;
    int64_t rest = y - repeats * c.period;
    int64_t r = std::upper_bound(c.sums.begin(), c.sums.end(), rest) - c.sums.begin() - 1;
    return repeats * c.length + r;
}

void MakeCycle(size_t firstRecord, size_t lastRecord, const PageMask& mask) {
    Cycle& c = s.cycle;
    std::swap(c.states, s.records);
    c.start = firstRecord + 1;
    c.length = static_cast<int32_t>(lastRecord - firstRecord);
    c.cycles.assign(s.recordCycles.begin() + static_cast<std::ptrdiff_t>(c.start),
                    s.recordCycles.begin() + static_cast<std::ptrdiff_t>(lastRecord + 1));
    c.sums.resize(c.cycles.size());
    int64_t sum = 0;
    for (size_t i = 0; i < c.cycles.size(); ++i) c.sums[i] = static_cast<int32_t>(sum += c.cycles[i]);
    c.period = sum;
    c.longestStep = *std::max_element(c.cycles.begin(), c.cycles.end());
    uint64_t varies[PageWords] = {};
    for (int32_t p = 0; p < c.length; ++p)
        for (int i = 0; i < PageWords; ++i) varies[i] |= Word(c.At(p).page, i) ^ Word(c.At(c.length - 1).page, i);
    c.compared = mask;
    c.varying.clear();
    for (int i = PageWords; i-- > 0;)
        if ((varies[i] & mask.word[i]) != 0) c.varying.push_back({i, varies[i] & mask.word[i]});
    c.inputs = s.recordInputs;
    c.anchor = s.anchor;
    c.anchorSteps.clear();
    for (int32_t p = 0; p < c.length; ++p)
        if (c.At(p).cpu.pc == s.anchor) c.anchorSteps.push_back(p);
    s.haveCycle = true;
    Place(c.length - 1, true);  // the state now is the cycle's last
    s.stepsOutside = 0;
    DropRecord();
    if (s.records.capacity() < Capacity) s.records.reserve(Capacity);
}

void Append() {
    s.records.push_back({});
    s.recordCycles.push_back(k.stepCycles);
    std::memcpy(s.records.back().page, g_keyboardSpace, sizeof s.records.back().page);
    s.records.back().cpu = CurrentCpu();
}

// At the known cycle's anchor the state may be one of the cycle's.
bool MatchAnchorArrival(uint64_t inputs) {
    if (inputs != s.cycle.inputs) return false;
    const CpuPart cpu = CurrentCpu();
    for (int32_t p : s.cycle.anchorSteps) {
        if (MatchesCycle(p, cpu)) {
            Place(p, true);
            s.stepsOutside = 0;
            DropRecord();
            return true;
        }
    }
    return false;
}

// An arrival at the anchor ends the open pass: the state may equal that of
// an earlier arrival with only repeatable passes in between.
void AnchorArrival() {
    const size_t last = s.records.size() - 1;
    Pass& open = s.passes.back();
    std::memcpy(open.touched, g_ramTouched, sizeof open.touched);
    open.unrepeatable = s.recordUnrepeatable;
    g_ramTouched[0] = g_ramTouched[1] = 0;
    s.recordUnrepeatable = false;

    const State& now = s.records[last];
    uint64_t touched[2] = {0, 0};
    for (size_t i = s.passes.size(); i-- > 0;) {
        const Pass& pass = s.passes[i];
        if (pass.unrepeatable) break;
        touched[0] |= pass.touched[0];
        touched[1] |= pass.touched[1];
        const State& then = s.records[pass.first];
        if (!SameCpu(now.cpu, then.cpu)) continue;
        PageMask mask = MaskFor(touched);
        if (SamePage(now.page, then.page, mask)) {
            MakeCycle(pass.first, last, mask);
            return;
        }
    }
    s.passes.push_back({last, {0, 0}, false});
}

}  // namespace

void SetEnabled(bool on) {
    s.enabled = on;
    Forget();
}

uint64_t SkippedCycles() { return s.skipped; }

void Forget() {
    DropRecord();
    s.stepsOutside = 0;
    s.haveCycle = false;
    Place(-1, false);
}

bool CanRun(bool mouseStepping) { return s.enabled && !mouseStepping && !(g_serialLink.flags & LinkFlag::Active); }

void EndPlainRun() {
    if (s.recording) DropRecord();
    Place(-1, false);
}

void BeginRun() {
    const uint64_t inputs = InputSignature();
    if (s.position >= 0) {
        if (inputs == s.cycle.inputs && MatchesCycle(s.position, CurrentCpu())) {
            Place(s.position, true);
            s.stepsOutside = 0;
        } else {
            Place(-1, false);
        }
    }
    // Anything changed since the last recorded step breaks the record.
    if (s.recording) {
        const State& last = s.records.back();
        if (inputs != s.recordInputs || !SameCpu(CurrentCpu(), last.cpu) ||
            std::memcmp(g_keyboardSpace, last.page, sizeof last.page) != 0)
            DropRecord();
    }
    if (!s.recording) s.recordInputs = inputs;
}

bool Skip(int32_t target) {
    if (!g_armed) return false;
    const Cycle& c = s.cycle;
    const int32_t from = s.position;
    // Steps run while the time is below the target, and only while a step
    // neither wraps the counter nor reaches the compare value.
    const int64_t timeLimit = (int64_t{target} - g_keyboardTime - 1) / 32;
    const int64_t timerLimit = std::min<int64_t>(0xFFFF - int64_t{k.freeRunningCounter}, int64_t{k.compareCountdown});
    const int64_t byTime = LastWithin(from, timeLimit) + 1 - from;
    // With the timer's limit a step beyond the time's, the steps it allows
    // go at least one past the last the time allows: the time decides.
    const int64_t byTimer = timerLimit >= timeLimit + c.longestStep ? byTime : LastWithin(from, timerLimit) - from;
    const int64_t steps = std::min(byTime, byTimer);
    if (steps <= 0) {
        Place(-1, false);
        return false;
    }
    const int64_t end = from + steps;
    const int32_t to = static_cast<int32_t>(end % c.length);
    const int64_t cycles =
        (end / c.length) * c.period + c.sums[static_cast<size_t>(to)] - c.sums[static_cast<size_t>(from)];
    g_keyboardTime += static_cast<int32_t>(cycles * 32);
    s.skipped += static_cast<uint64_t>(cycles);
    k.freeRunningCounter += static_cast<uint32_t>(cycles);
    k.compareCountdown -= static_cast<int32_t>(cycles);
    const State& st = c.At(to);
    for (const Cycle::MaskedWord& v : c.varying) {
        uint64_t w = (Word(g_keyboardSpace, v.index) & ~v.mask) | (Word(st.page, v.index) & v.mask);
        std::memcpy(g_keyboardSpace + 8 * v.index, &w, 8);
    }
    PutCpu(st.cpu);
    DropRecord();
    Place(byTime <= byTimer ? to : -1, true);
    return true;
}

void Record(uint16_t pc) {
    Place(-1, false);
    // While the serial line runs, its timing (which no state compared here
    // holds) decides what comes next: nothing is matched or recorded.
    if (g_serialLink.flags & LinkFlag::Active) {
        if (s.recording) DropRecord();
        return;
    }
    if (s.haveCycle && k.pc == s.cycle.anchor && MatchAnchorArrival(InputSignature())) return;
    if (!s.recording) {
        // With a cycle known the state usually comes back into it within a
        // few loop passes (after a timer tick, say): a new record starts only
        // when it has not for a while.
        if (s.haveCycle && ++s.stepsOutside < StepsBeforeRecording) return;
        // A record starts where a taken backward branch leads: any place the
        // cycle passes will do, and a loop left behind ends the record when
        // it fills.
        if (g_unrepeatable || (k.opcode & 0xF0) != 0x20 || k.pc > pc) return;
        s.anchor = k.pc;
        if (s.records.capacity() < Capacity) {
            s.records.reserve(Capacity);
            s.recordCycles.reserve(Capacity);
        }
        s.recording = true;
        s.recordUnrepeatable = false;
        g_ramTouched[0] = g_ramTouched[1] = 0;
        Append();
        s.passes.push_back({0, {0, 0}, false});
        return;
    }
    if (s.records.size() == Capacity) {
        DropRecord();
        return;
    }
    s.recordUnrepeatable |= g_unrepeatable;
    Append();
    if (k.pc == s.anchor) AnchorArrival();
}

}  // namespace KeyboardIdleSkip
