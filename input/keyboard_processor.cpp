// HD6301 interpreter: the instructions (keyboard_interpreter.inc), reset, and
// the run loop that keeps the processor's time locked to the 68000's.
#include "input/keyboard_processor.h"

#include <new>

#include "cpu/cpu.h"
#include "input/acia.h"
#include "host/host.h"
#include "input/keyboard_idle_skip.h"
#include "input/keyboard_rom.h"

KeyboardProcessor g_keyboardProcessor;
uint8_t* g_keyboardSpace = nullptr;
int32_t g_keyboardTime = 0;

namespace {

KeyboardProcessor& k = g_keyboardProcessor;

constexpr uint8_t OpWai = 0x3E;
constexpr uint8_t OpSlp = 0x1A;

// The interpreter twice: noting RAM accesses for the idle skip, and not.
namespace noting {
constexpr bool NoteAccesses = true;
#include "input/keyboard_interpreter.inc"
}  // namespace noting

namespace plain {
constexpr bool NoteAccesses = false;
#include "input/keyboard_interpreter.inc"
}  // namespace plain

}  // namespace

bool KeyboardProcessor::Init() {
    if (g_keyboardSpace == nullptr) {
        g_keyboardSpace = new (std::nothrow) uint8_t[0x10000];
        if (g_keyboardSpace == nullptr) {
            if (g_host != nullptr)
                g_host->ShowMessage("Insufficient RAM to run Ostra!", "Memory Error...", MessageButtons::Ok,
                                    MessageIcon::Warning);
            return false;
        }
    }
    for (int i = 0; i < 0x1000; ++i) g_keyboardSpace[0xF000 + i] = KeyboardRomImage[i];
    g_serialLink.activity = 0;
    g_serialLink.flags = 0;
    g_aciaPair.keyboardStatus = 0;
    g_aciaPair.midiStatus = 0;
    Reset();
    g_keyboardTime = KeyboardTimeOfCpuCycle(g_cpu.odometer);
    KeyboardIdleSkip::Forget();
    return true;
}

void KeyboardProcessor::Reset() {
    KeyboardIdleSkip::Forget();
    for (int i = 0; i < 0xF000; ++i) g_keyboardSpace[i] = 0xFF;
    k.freeRunningCounter = 0;
    k.compareCountdown = 0xFFFE;
    g_serialLink.sciByteTime = 40960;
    g_keyboardSpace[Hd6301Reg::Tcsr] = 0;
    k.timerReadLatch = 0;
    g_keyboardSpace[Hd6301Reg::CounterHigh] = 0;
    g_keyboardSpace[Hd6301Reg::CounterLow] = 0;
    g_keyboardSpace[Hd6301Reg::P3csr] = 0x27;
    g_keyboardSpace[Hd6301Reg::Trcsr] = Trcsr::Tdre;
    k.serialReadLatch = Trcsr::Tdre;
    k.sciShiftRegister = 0;
    // The processor's rate counts as not E/128 and the noise source runs until
    // the firmware writes RMCR.
    if (g_serialLink.activity & LinkActivity::MidiSending) AciaPair::AbandonMidiTransmission();
    g_serialLink.activity = static_cast<uint8_t>((g_serialLink.activity & 0x57) | 0x28);
    g_serialLink.flags |= LinkFlag::Active;
    k.x = 0xFFFF;
    k.sp = 0xFFFF;
    k.a = k.b = k.ccr = 0xFF;
    k.pc = plain::VectorAt(0xFFFE);
}

namespace {

// One step: an interrupt or an instruction (with an interrupt it lets
// through), then the time, the mouse, the serial line and the timer.
template <bool Noting>
[[gnu::always_inline]] inline void Step(int32_t target, bool mouseStepping) {
    k.stepCycles = 0;
    if (k.pendingInterrupts != 0 && !(k.ccr & Ccr::I)) {
        uint8_t op = g_keyboardSpace[k.pc];
        if (op == OpWai || op == OpSlp) ++k.pc;
        if constexpr (Noting)
            noting::TakeInterrupt();
        else
            plain::TakeInterrupt();
    } else if constexpr (Noting) {
        noting::ExecuteInstruction(target);
        if (k.pendingInterrupts != 0 && !(k.ccr & Ccr::I)) noting::TakeInterrupt();
    } else {
        plain::ExecuteInstruction(target);
        if (k.pendingInterrupts != 0 && !(k.ccr & Ccr::I)) plain::TakeInterrupt();
    }
    const int32_t cycles = k.stepCycles;
    g_keyboardTime += cycles * 32;
    if (mouseStepping) KeyboardProcessor::StepMouse(cycles * 32);
    if (g_serialLink.flags & LinkFlag::Active) {
        // Each activity's own bit is checked again inside: an earlier one may
        // end or start another within this step.
        if (g_serialLink.activity & LinkActivity::MidiSending) AciaPair::StepMidiTransmitter(cycles);
        if (g_serialLink.activity & LinkActivity::AciaSending) AciaPair::StepKeyboardTransmitter(cycles);
        if (g_serialLink.activity & LinkActivity::ProcessorSending) KeyboardProcessor::StepProcessorTransmitter(cycles);
        if (g_serialLink.activity & LinkActivity::WakeUp) KeyboardProcessor::StepWakeUp(cycles);
        if (g_serialLink.activity & LinkActivity::Noise) KeyboardProcessor::StepNoise(cycles);
    }
    // The usual step: the counter neither wraps nor meets the compare value.
    if (k.freeRunningCounter + static_cast<uint32_t>(cycles) < 0x10000 && k.compareCountdown >= cycles) {
        k.freeRunningCounter += static_cast<uint32_t>(cycles);
        k.compareCountdown -= cycles;
    } else {
        KeyboardProcessor::StepTimer(cycles);
    }
}

}  // namespace

int KeyboardProcessor::RunUntil() {
    if (g_keyboardSpace == nullptr) return 626;  // before Init: nothing to run
    const int32_t target = KeyboardTimeOfCpuCycle(g_cpu.odometer);
    PrepareMouse(target);
    // Only an axis with a period steps, and nothing in the run below gives one
    // a period: with the mouse still, the per-instruction step is skipped.
    const bool mouseStepping = g_mouseQuadrature[0].x.period > 0 || g_mouseQuadrature[0].y.period > 0 ||
                               g_mouseQuadrature[1].x.period > 0 || g_mouseQuadrature[1].y.period > 0;
    if (KeyboardIdleSkip::CanRun(mouseStepping)) {
        KeyboardIdleSkip::BeginRun();
        while (g_keyboardTime < target) {
            if (KeyboardIdleSkip::g_armed && KeyboardIdleSkip::Skip(target)) continue;
            const uint16_t pc = k.pc;
            // Code outside the ROM may change under the skip's feet.
            KeyboardIdleSkip::g_unrepeatable = pc < 0xF000 || pc > 0xFFFD;
            Step<true>(target, false);
            KeyboardIdleSkip::Record(pc);
        }
    } else {
        KeyboardIdleSkip::EndPlainRun();
        while (g_keyboardTime < target) Step<false>(target, mouseStepping);
    }
    if (!(g_serialLink.flags & LinkFlag::Active)) return 626;
    int32_t r = 625;
    auto shorten = [&r](bool running, int32_t countdown) {
        if (!running) return;
        if (countdown <= 0)
            r = 0;
        else if (countdown < r)
            r = countdown;
    };
    const uint8_t activity = g_serialLink.activity;
    shorten(activity & LinkActivity::MidiSending, g_serialLink.midiTxCountdown);
    shorten(activity & LinkActivity::AciaSending, g_serialLink.aciaTxCountdown);
    shorten(activity & LinkActivity::ProcessorSending, g_serialLink.sciTxCountdown);
    shorten(activity & LinkActivity::Noise, g_serialLink.noiseCountdown);
    return r + 1;
}
