// The keyboard processor's 4 KB firmware, mapped at 0xF000-0xFFFF. It is our
// own program (keyboard_firmware.asm), assembled at build time.
#pragma once

#include <cstdint>

extern const uint8_t KeyboardRomImage[4096];
