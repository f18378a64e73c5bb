// STAND-IN floppy DMA registers and controller events (see floppy_stub.h).
#include "machine/stand_ins/floppy_stub.h"

#include "machine/io_registers.h"
#include "machine/mfp.h"

// The DMA address is the only register state kept here. Byte and word accesses turn the low
// address byte into a shift through the same helper, then read or replace those eight bits of
// g_fdcDmaAddress. ContinueRead is separate: it leaves a timed event in g_fdc.
FdcState g_fdc = {};
int32_t g_fdcPendingDmaAddress = -1;
uint8_t g_pastiIrqPending = 0;
int32_t g_fdcDmaAddress = 0;

namespace {
// 0xff8609/b/d hold bits 16-23, 8-15 and 0-7 of the DMA address; -1 elsewhere.
int DmaAddressShift(uint32_t offset) {
  switch (offset) {
    case 0x09: return 16;
    case 0x0b: return 8;
    case 0x0d: return 0;
    default: return -1;
  }
}
void SetDmaByte(int shift, uint32_t value) {
  // Clears just the addressed byte, so the three can be written in any order: 0x012345 with 0xAB
  // at shift 8 becomes 0x01AB45. The shift must not be negative.
  g_fdcDmaAddress = static_cast<int32_t>((static_cast<uint32_t>(g_fdcDmaAddress) & ~(0xFFu << shift)) |
                                         ((value & 0xFF) << shift));
}
}  // namespace

namespace Fdc {

uint32_t ReadByte(uint32_t address, const MemoryRegion*, int32_t) {
  const int shift = DmaAddressShift(address & 0xFF);
  return shift < 0 ? 0xFF : (static_cast<uint32_t>(g_fdcDmaAddress) >> shift) & 0xFF;
}

uint32_t ReadWord(uint32_t address, const MemoryRegion*, int32_t) {
  const uint32_t o = address & 0xFF;
  if (o == 0x04) return 0;  // no controller behind the stand-in
  // The register sits on the odd byte, so word offset 0x08 selects 0x09, bits 16-23.
  const int shift = DmaAddressShift(o | 1);
  return shift < 0 ? 0xFFFF : 0xFF00 | ((static_cast<uint32_t>(g_fdcDmaAddress) >> shift) & 0xFF);
}

void WriteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
  const int shift = DmaAddressShift(address & 0xFF);
  if (shift >= 0) SetDmaByte(shift, value);
}

void WriteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
  const uint32_t o = address & 0xFF;
  // Within this range o | 1 is 0x09, 0x0b or 0x0d, so the shift is never -1.
  if (o >= 0x08 && o <= 0x0c) SetDmaByte(DmaAddressShift(o | 1), value);
}

void OnPortAWrite(uint32_t) {}

void Reset() {}

void ContinueRead(int32_t pendingTime) {
    // The interrupt line is active low, so setting the bit releases it before the completion event
    // replaces whatever was pending.
    g_mfpRegs[MfpReg::Gpip] |= 0x20;
    g_fdc.pendingTime = pendingTime + 1024;
    g_fdc.pendingEvent = FdcCommandDone;
}

void UpdateScanline() {}

bool LoadState(SnapshotStream&) { return true; }
bool SaveState(SnapshotStream&) { return true; }

}  // namespace Fdc
