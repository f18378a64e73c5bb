// STAND-IN for the debugger's stop conditions that the DebugRunning state
// reads. Delete with debugger_stub.cpp when the debugger lands.
#pragma once

#include <cstdint>

constexpr int BreakpointCapacity = 256;

extern int32_t g_breakpoints[BreakpointCapacity];
extern int32_t g_breakpointCount;
extern int32_t g_runToAddress;  // -1 none
extern int32_t g_cycleLimit;    // -1 none
extern int32_t g_breakOnIrq[8]; // by EventKind, Vbl to Fdc
