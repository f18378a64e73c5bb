// Stand-in for the program entry's command-line globals that the settings
// read. Remove when the program entry lands and defines them.
#pragma once

#include <cstdint>

extern uint8_t g_autorun;        // 1 under "-autorun"
extern char g_autorunPath[260];  // the settings file named after it
