/*
 * Starts with no stop armed; -1 disables run-to and cycle limit.
 */
#include "debugger/stop_settings.h"

int32_t g_breakpoints[BreakpointCapacity] = {};
int32_t g_breakpointCount = 0;
int32_t g_runToAddress = -1;
int32_t g_cycleLimit = -1;
int32_t g_breakOnIrq[8] = {};
