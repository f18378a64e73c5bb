// Stand-in YM2149 register page and DMA sound registers (see sound.h).
#include "machine/stand_ins/sound.h"

#include "machine/io_registers.h"
#include "machine/stand_ins/floppy_stub.h"
#include "machine/timed_events.h"

namespace {
// Register accesses work on plain arrays, and sound writes are also queued with their cycle as
// timed events. For the YM chip, Select must come first, because the data functions index by the
// number it leaves in g_ymSelect. Port A is the exception: its writes go to the floppy code and
// not to the queue.
constexpr uint8_t YmReadMasks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0x3F,
                                     0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
constexpr int PortARegister = 14;
}  // namespace

namespace YmRegisters {

// The whole byte is kept, so numbers above 15 can be selected; data writes are then ignored and
// data reads give 0xFF.
void Select(uint32_t, uint32_t value, const MemoryRegion*, int32_t) { g_ymSelect = static_cast<int32_t>(value & 0xFF); }

void WriteData(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
  if (static_cast<uint32_t>(g_ymSelect) > 15) return;
  // Stored unmasked, since unused bits are removed on reading: 0xFF written to register 1 reads
  // back as 0x0F.
  g_ymRegs[g_ymSelect] = static_cast<uint8_t>(value);
  if (g_ymSelect == PortARegister)
    Fdc::OnPortAWrite(value);
  else
    TimedEvents::AppendYm(time, g_ymSelect, static_cast<int32_t>(value & 0xFF));
}

uint32_t ReadSelectByte(uint32_t, const MemoryRegion*, int32_t) { return static_cast<uint32_t>(g_ymSelect) & 0xFF; }

uint32_t ReadSelectWord(uint32_t, const MemoryRegion*, int32_t) {
  return ((static_cast<uint32_t>(g_ymSelect) & 0xFF) << 8) | 0xFF;
}

uint32_t ReadDataByte(uint32_t, const MemoryRegion*, int32_t) {
  if (static_cast<uint32_t>(g_ymSelect) > 15) return 0xFF;
  return g_ymRegs[g_ymSelect] & YmReadMasks[g_ymSelect];
}

uint32_t ReadDataWord(uint32_t address, const MemoryRegion* region, int32_t time) {
  if (static_cast<uint32_t>(g_ymSelect) > 15) return 0xFFFF;
  // The chip's byte is the high half of the word; the low half reads as ones.
  return (ReadDataByte(address, region, time) << 8) | 0xFF;
}

}  // namespace YmRegisters

namespace DmaSound {

uint32_t ReadRegisterByte(uint32_t address, const MemoryRegion*, int32_t) { return g_dmaSoundRegs[address & 0xFF]; }

uint32_t ReadRegisterWord(uint32_t address, const MemoryRegion*, int32_t) {
  // Rounding down to even keeps o + 1 within the page, at most 0xFF. The high byte comes first.
  const uint32_t o = address & 0xFE;
  return (uint32_t{g_dmaSoundRegs[o]} << 8) | g_dmaSoundRegs[o + 1];
}

uint32_t ReadFrameCounter(uint32_t address, const MemoryRegion*, int32_t) {
  // Even and odd addresses both give the odd byte, as last stored.
  return 0xFF00 | g_dmaSoundRegs[(address & 0xFF) | 1];
}

uint32_t ReadMicrowireData(uint32_t, const MemoryRegion*, int32_t) { return 0; }

void WriteRegisterByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
  const uint32_t o = address & 0xFF;
  g_dmaSoundRegs[o] = static_cast<uint8_t>(value);
  TimedEvents::AppendDmaSound(time, static_cast<int32_t>(o), static_cast<int32_t>(value & 0xFF));
}

void WriteRegisterWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
  const uint32_t o = address & 0xFE;
  g_dmaSoundRegs[o] = static_cast<uint8_t>(value >> 8);
  g_dmaSoundRegs[o + 1] = static_cast<uint8_t>(value);
  // A word makes one event with its even offset and all 16 bits, where a byte write queues its own
  // offset and 8 bits.
  TimedEvents::AppendDmaSound(time, static_cast<int32_t>(o), static_cast<int32_t>(value & 0xFFFF));
}

// Only the event list restarts; the register bytes keep their values.
void Reset() { TimedEvents::RestartDmaSoundList(); }

void StartFrame() { TimedEvents::RestartDmaSoundList(); }

}  // namespace DmaSound
