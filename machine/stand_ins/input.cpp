// Stand-in ACIA pair registers (see input.h).
#include "machine/stand_ins/input.h"

int32_t g_keyboardMouseEnabled = 1;

namespace {
// Keyboard control/status, keyboard data, MIDI control/status, MIDI data at
// offsets 0, 2, 4 and 6.
uint8_t g_aciaBytes[4] = {};
bool IsAciaOffset(uint32_t o) { return o <= 6 && (o & 1) == 0; }
}  // namespace

namespace AciaPair {

uint32_t BusReadByte(uint32_t address) {
  const uint32_t o = address & 0xFF;
  return IsAciaOffset(o) ? g_aciaBytes[o / 2] : 0xFF;
}

void BusWriteByte(uint32_t address, uint32_t value) {
  const uint32_t o = address & 0xFF;
  if (IsAciaOffset(o)) g_aciaBytes[o / 2] = static_cast<uint8_t>(value);
}

}  // namespace AciaPair
