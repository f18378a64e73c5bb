// Stand-in for the keyboard subsystem: the ACIA page as four plain bytes and
// the mouse flag that the I/O reset sets. Remove when the real ACIA pair and
// keyboard processor land.
#pragma once

#include <cstdint>

extern int32_t g_keyboardMouseEnabled;

namespace AciaPair {
uint32_t BusReadByte(uint32_t address);
void BusWriteByte(uint32_t address, uint32_t value);
}  // namespace AciaPair
