// The I/O register images: flat byte arrays in ST byte order, each register's
// byte at the low byte of its address, kept by the register handlers and read
// by the renderer, the sound, the floppy code and the snapshot chunks.
#pragma once

#include <array>
#include <cstdint>

using IoImage = std::array<uint8_t, 256>;

extern uint8_t g_memoryConfig;  // 0xff8001
extern IoImage g_shifterRegs;   // page 0xff8200
extern IoImage g_mfpRegs;       // page 0xfffa00
extern uint8_t g_ymRegs[16];    // YM2149 R0-R15 as last written
extern IoImage g_dmaSoundRegs;  // page 0xff8900
extern IoImage g_blitterRegs;   // page 0xff8a00

// The YM page: the selected register (0-255) and the counter of its wait
// rule. Neither is reset nor saved.
extern int32_t g_ymSelect;
extern int32_t g_ymWaitCounter;
