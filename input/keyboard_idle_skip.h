// The keyboard processor's idle skip. With nothing arriving on its inputs the
// firmware's main loop (scan a key row, sample the mouse, look at the serial
// interface) runs the same instructions over and over. The run loop records
// the state after every interpreted instruction; when the state at the loop's
// start equals one recorded a whole number of loop passes earlier, the passes
// in between form a cycle that the processor will repeat exactly, and later
// runs move through that cycle by adding up its cycle counts instead of
// interpreting it, then put the recorded state in place.
//
// Exactness rests on three rules:
//  - a recorded stretch counts only if it met no timer event, touched no
//    timer register, serial rate, transmitter or RAM control, ran no code
//    outside the ROM, read nothing of the external space, waited in no WAI,
//    and had no serial line activity and no mouse stepping (all of which
//    depend on time or act outside the processor); interrupts taken follow
//    from the state alone and may be part of it;
//  - two states are equal when the registers, the on-chip register images
//    (bar the counter, compare and capture registers, which such a stretch
//    never touches), the key matrix, the port inputs and every byte of
//    internal RAM the stretch touched are equal;
//  - a skip stops before the instruction whose step would meet a timer event
//    and at the run's target, exactly where the interpreter would stop.
// Anything else that changes the state between runs (a key, the mouse, a
// byte from the ACIA, a snapshot, a reset) simply makes the comparison fail.
#pragma once

#include <cstdint>

namespace KeyboardIdleSkip {

// Internal RAM bytes (0x80-0xFF) read or written since the current loop pass
// began, one bit per byte.
extern uint64_t g_ramTouched[2];
// Set by a step that did something a repeat cannot reproduce.
extern bool g_unrepeatable;
// Set while a skip may start from the current state.
extern bool g_armed;

inline void TouchRam(uint16_t address) { g_ramTouched[(address >> 6) & 1] |= uint64_t{1} << (address & 63); }

// On by default; tests turn it off to compare with plain interpretation.
void SetEnabled(bool on);
bool Enabled();
// Drops everything learned (the firmware image may have changed).
void Forget();
// Processor cycles moved over so far (for tests and measurements).
uint64_t SkippedCycles();

// The run loop's side: whether this run may record and skip, the check at
// its start, the skip itself (true when it moved time on) and the record of
// one interpreted step (pc: where the step began).
bool CanRun(bool mouseStepping);
void BeginRun();
void EndPlainRun();
bool Skip(int32_t target);
void Record(uint16_t pc);

}  // namespace KeyboardIdleSkip
