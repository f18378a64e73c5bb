// The debugger's stop settings: what makes the DebugRunning state return to
// the menu. The debugger page writes them, the main loop reads them, and the
// "68K!" snapshot chunk stores the breakpoints. They outlive the page.
#pragma once

#include <cstdint>

constexpr int BreakpointCapacity = 256;

// Breakpoint addresses in the order they were set; the first
// g_breakpointCount entries are compared with the PC's low 24 bits.
extern int32_t g_breakpoints[BreakpointCapacity];
extern int32_t g_breakpointCount;  // 0 to BreakpointCapacity
extern int32_t g_runToAddress;     // stop when the PC equals it; -1 none
// Stop once the frame-relative odometer reaches it (when above 0); a reached
// limit goes back to -1.
extern int32_t g_cycleLimit;
extern int32_t g_breakOnIrq[8];  // by EventKind, Vbl to Fdc: stop after such an interrupt
