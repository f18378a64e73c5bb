// The YM2149 register page.
#include "sound/ym_registers.h"

#include "machine/io_registers.h"
#include "floppy/fdc.h"
#include "machine/timed_events.h"

// Writes store the whole byte in g_ymRegs, so the unused bits are dropped only here: R1 written as
// 0xFF reads back as 0x0F.
const uint8_t g_ymReadMasks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0x3F,
                                   0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

namespace {
constexpr int PortARegister = 14;
// The unsigned cast makes a negative select count as out of range too; this test guards every
// index into the 16-entry arrays.
bool NothingSelected() { return static_cast<uint32_t>(g_ymSelect) > 15; }
}  // namespace

namespace YmRegisters {

// All eight bits are kept, so 0x1E selects nothing instead of wrapping round to R14.
void Select(uint32_t, uint32_t value, const MemoryRegion*, int32_t) { g_ymSelect = static_cast<int32_t>(value & 0xFF); }

// A full list drops the record; the register file keeps the value.
void WriteData(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
    if (NothingSelected()) return;
    g_ymRegs[g_ymSelect] = static_cast<uint8_t>(value);
    // R15 is still logged, but the generator's replay ignores it.
    if (g_ymSelect == PortARegister)
        Fdc::OnPortAWrite(value & 0xFF);
    else
        TimedEvents::AppendYm(time, g_ymSelect, static_cast<int32_t>(value & 0xFF));
}

uint32_t ReadSelectByte(uint32_t, const MemoryRegion*, int32_t) { return static_cast<uint32_t>(g_ymSelect) & 0xFF; }

uint32_t ReadSelectWord(uint32_t, const MemoryRegion*, int32_t) {
    return ((static_cast<uint32_t>(g_ymSelect) & 0xFF) << 8) | 0xFF;
}

uint32_t ReadDataByte(uint32_t, const MemoryRegion*, int32_t) {
    if (NothingSelected()) return 0xFF;
    return g_ymRegs[g_ymSelect] & g_ymReadMasks[g_ymSelect];
}

uint32_t ReadDataWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    if (NothingSelected()) return 0xFFFF;
    // The register sits in the high byte over a low byte of ones: a masked 0x0A reads as 0x0AFF.
    return (ReadDataByte(address, region, time) << 8) | 0xFF;
}

}  // namespace YmRegisters
