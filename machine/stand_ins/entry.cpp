// Stand-in command-line globals (see entry.h).
#include "machine/stand_ins/entry.h"

uint8_t g_autorun = 0;
char g_autorunPath[260] = {};
