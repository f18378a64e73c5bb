// STAND-IN for the host's warning box (see keyboard_services.h).
#include "input/keyboard_services.h"

#include <cstdio>

namespace KeyboardServices {

void ShowWarning(const char* text, const char* caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }

}  // namespace KeyboardServices
