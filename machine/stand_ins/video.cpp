// Stand-in shifter registers, video counter and blitter (see video.h).
#include "machine/stand_ins/video.h"

#include "machine/io_registers.h"
#include "config/settings.h"

// Answers processor accesses to the shifter registers from the byte image g_shifterRegs and keeps
// the video base and counter as whole addresses beside it. The base arrives as separate bytes,
// which SetBits merges into g_videoBase. IsSte decides whether the STE-dependent handlers act or
// behave as if no register were there. Reads and writes take effect at once, and the cycle passed
// in is not used.
int32_t g_videoBase = 0;
int32_t g_videoCounter = 0;
int32_t g_renderResolution = 0;

namespace {
bool IsSte() { return (Machine & 1) != 0; }
// Replaces the one byte at `shift` and keeps the rest: 0x123456 with shift 8 and value 0xAB
// becomes 0x12AB56. The work is done unsigned so that the mask and shift don't touch a sign bit.
void SetBits(int32_t& reg, int shift, uint32_t value) {
  reg = static_cast<int32_t>((static_cast<uint32_t>(reg) & ~(0xFFu << shift)) | ((value & 0xFF) << shift));
}
}  // namespace

namespace ShifterRegisters {

uint32_t ReadImageByte(uint32_t address, const MemoryRegion*, int32_t) { return g_shifterRegs[address & 0xFF]; }

uint32_t ReadImageWord(uint32_t address, const MemoryRegion*, int32_t) {
  const uint32_t o = address & 0xFE;
  return (uint32_t{g_shifterRegs[o]} << 8) | g_shifterRegs[o + 1];
}

uint32_t ReadSteByte(uint32_t address, const MemoryRegion* region, int32_t time) {
  // Without an STE the read gives all ones and the image isn't consulted.
  return IsSte() ? ReadImageByte(address, region, time) : 0xFF;
}

uint32_t ReadSteWord(uint32_t address, const MemoryRegion* region, int32_t time) {
  return IsSte() ? ReadImageWord(address, region, time) : 0xFFFF;
}

void WriteBaseHigh(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  // The image byte serves later reads and g_videoBase holds the joined address; both must change
  // together.
  g_shifterRegs[0x01] = static_cast<uint8_t>(value);
  SetBits(g_videoBase, 16, value);
}

void WriteBaseMid(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  g_shifterRegs[0x03] = static_cast<uint8_t>(value);
  SetBits(g_videoBase, 8, value);
}

void WriteBaseLow(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  // On other machines the write is dropped whole, so the low byte of g_videoBase keeps its value.
  if (!IsSte()) return;
  g_shifterRegs[0x0d] = static_cast<uint8_t>(value);
  SetBits(g_videoBase, 0, value);
}

void WriteCounterHigh(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  // Counter writes change g_videoCounter and leave the register image alone.
  if (IsSte()) SetBits(g_videoCounter, 16, value);
}

void WriteCounterMid(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  if (IsSte()) SetBits(g_videoCounter, 8, value);
}

void WriteCounterLow(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  if (IsSte()) SetBits(g_videoCounter, 0, value);
}

void WriteSync(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  // Two bits are kept; FrameRenderer::RenderFrame later reads bit 1 as the 50 Hz choice.
  g_shifterRegs[0x0a] = static_cast<uint8_t>(value & 3);
}

void WriteLineOffset(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  g_shifterRegs[0x0f] = static_cast<uint8_t>(value);
}

void WritePaletteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
  g_shifterRegs[address & 0xFF] = static_cast<uint8_t>(value);
}

void WritePaletteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
  const uint32_t o = address & 0xFE;
  g_shifterRegs[o] = static_cast<uint8_t>(value >> 8);
  g_shifterRegs[o + 1] = static_cast<uint8_t>(value);
}

void WriteResolution(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
  g_shifterRegs[0x60] = static_cast<uint8_t>(value & 3);
}

}  // namespace ShifterRegisters

int32_t VideoCounter::Read(int32_t) { return g_videoCounter & 0xFFFFFF; }

// Clears bit 7 and keeps the other seven, so 0xC0 becomes 0x40 and a program polling that bit sees
// it clear.
void Blitter::Run() { g_blitterRegs[0x3c] &= 0x7F; }
