// Page 0xff86: the DMA chip's address counter, mode register and sector
// count, the controller register that 0xff8604 reaches, the DMA chip's
// hard-disk side, the hooks other chips call, and the "FDC!" snapshot body.
#include <algorithm>
#include <cstring>

#include "floppy/fdc.h"
#include "floppy/floppy_drive.h"
#include "floppy/pasti_bridge.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"

int32_t g_fdcRegisterSelect = 0;
int32_t g_hdcSelected = 0;

namespace {

constexpr uint32_t ChunkVersion = 3;

// 0xff8609/b/d hold bits 23-16, 15-8 and 7-0 of the DMA address; -1 elsewhere.
int DmaAddressShift(uint32_t offset) {
    switch (offset) {
        case 0x09: return 16;
        case 0x0b: return 8;
        case 0x0d: return 0;
        default: return -1;
    }
}

uint32_t DmaAddressByte(int shift) { return (static_cast<uint32_t>(g_fdc.dmaAddress) >> shift) & 0xFF; }

// An explicitly loaded address is not overwritten when the pending event falls due.
void WriteDmaAddressByte(int shift, uint32_t value) {
    const uint32_t a = static_cast<uint32_t>(g_fdc.dmaAddress) & ~(0xFFu << shift);
    g_fdc.dmaAddress = static_cast<int32_t>(a | ((value & 0xFF) << shift));
    g_fdcPendingDmaAddress = -1;
}

// The hard-disk side of the DMA chip: no disk answers, the transfer leaves
// zeros, sectorCount x 128 bytes of them, never beyond the configured RAM and,
// like every DMA transfer, never onto 0-7, which read as the ROM's reset
// vectors.
void ClearForHardDisk() {
    if (g_ramBase == nullptr) return;
    const int64_t address = std::max<int64_t>(g_fdc.dmaAddress, 0);
    int64_t start = std::max<int64_t>(address, 8);
    int64_t end = std::min<int64_t>(address + int64_t(g_fdc.sectorCount) * 128, g_ramBytes);
    if (start >= end) return;
    // ST byte a lives at host a ^ 1: odd ends one by one, the even middle at once.
    if (start & 1) g_ramBase[start++ ^ 1] = 0;
    if ((end & 1) && end > start) g_ramBase[--end ^ 1] = 0;
    if (end > start) std::memset(g_ramBase + start, 0, size_t(end - start));
}

uint32_t SelectedRegister() {
    switch (g_fdcRegisterSelect) {
        case 0: return static_cast<uint32_t>(g_fdc.status);
        case 1: return static_cast<uint32_t>(g_fdc.track);
        case 2: return static_cast<uint32_t>(g_fdc.sector);
        case 3: return static_cast<uint32_t>(g_fdc.data);
        default: return static_cast<uint32_t>(g_fdc.sectorCount);
    }
}

void WriteSelectedRegister(uint32_t value, int32_t now) {
    switch (g_fdcRegisterSelect) {
        case 0: FdcCommandTable[(value >> 4) & 0xF](static_cast<int32_t>(value), now); break;
        case 1: g_fdc.track = static_cast<int32_t>(value & 0xFF); break;
        case 2: g_fdc.sector = static_cast<int32_t>(value & 0xFF); break;
        case 3: g_fdc.data = static_cast<int32_t>(value & 0xFFFF); break;
        default: g_fdc.sectorCount = static_cast<int32_t>(value & 0xFFFF); break;
    }
}

void WriteMode(uint32_t v) {
    g_fdc.dmaDisabled = (v >> 6) & 1;
    g_fdc.dmaWrite = (v >> 8) & 1;
    g_hdcSelected = static_cast<int32_t>((v ^ ~8u) & 0x88);
    g_fdcRegisterSelect = (v & 0x10) ? 4 : static_cast<int32_t>((v >> 1) & 3);
}

bool KnownEvent(uint32_t event) { return event <= FdcEventNextSector; }

}  // namespace

namespace Fdc {

uint32_t ReadByte(uint32_t address, const MemoryRegion*, int32_t) {
    if (StxMode()) return PastiBridge::ReadRegister(address, PastiBridge::Clock());
    const int shift = DmaAddressShift(address & 0xFF);
    return shift < 0 ? 0xFF : DmaAddressByte(shift);
}

// No read changes anything: reading the status leaves the interrupt line alone.
uint32_t ReadWord(uint32_t address, const MemoryRegion*, int32_t) {
    if (StxMode()) return PastiBridge::ReadRegister(address, PastiBridge::Clock());
    const uint32_t o = address & 0xFF;
    if (o == 0x04) return SelectedRegister() & 0xFFFF;
    if (o == 0x08 || o == 0x0a || o == 0x0c) return 0xFF00 | DmaAddressByte(DmaAddressShift(o | 1));
    return 0xFFFF;  // 0x06, the DMA status, reads every bit set
}

void WriteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
    if (StxMode()) {
        PastiBridge::WriteRegister(address, value & 0xFF, PastiBridge::Clock());
        return;
    }
    const int shift = DmaAddressShift(address & 0xFF);
    if (shift >= 0) WriteDmaAddressByte(shift, value);
}

void WriteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    if (StxMode()) {
        PastiBridge::WriteRegister(address, value & 0xFFFF, PastiBridge::Clock());
        return;
    }
    const uint32_t o = address & 0xFF;
    if (o == 0x04) {
        if (g_hdcSelected != 0)
            ClearForHardDisk();
        else
            WriteSelectedRegister(value, time);
    } else if (o == 0x06) {
        WriteMode(value);
    } else if (o == 0x08 || o == 0x0a || o == 0x0c) {
        WriteDmaAddressByte(DmaAddressShift(o | 1), value);
    }
}

// Otherwise the controller reads the side from register 14 when a command starts.
void OnPortAWrite(uint32_t value) {
    if (StxMode()) PastiBridge::WritePortA(value & 0xFF, PastiBridge::Clock());
}

void Reset() {
    if (StxMode()) PastiBridge::Reset();
}

void UpdateScanline() { PastiBridge::UpdateScanline(PastiBridge::Clock()); }

bool SaveState(SnapshotStream& s) {
    const int32_t fields[] = {g_fdc.pendingTime,   g_fdc.pendingEvent, g_fdc.motorOn,          g_fdc.track,
                              g_fdc.sector,        g_fdc.data,         g_fdc.status,           g_fdc.completionStatus,
                              g_fdc.stepDirection, g_fdc.dmaAddress,   g_fdcPendingDmaAddress, g_fdc.dmaWrite,
                              g_fdc.dmaDisabled,   g_fdc.sectorCount,  g_fdc.sectorsRemaining};
    SnapshotStream::WriteU32(s, ChunkVersion);
    for (int32_t f : fields) SnapshotStream::WriteU32(s, static_cast<uint32_t>(f));
    SnapshotStream::WriteU32(s, g_ymRegs[14]);
    const bool stx = StxMode();
    SnapshotStream::WriteU32(s, stx ? 1 : 0);
    if (stx && !PastiBridge::SaveState(s)) return false;
    return !s.Failed();
}

// Versions 1 and 2 hold 16 and 17 integers; versions above 3 read as 3. A
// body whose pending event is none of the four is refused, since an event
// that no case clears would fall due for ever; nothing is changed then, nor
// during a trial load (g_snapshotTrial).
bool LoadState(SnapshotStream& s) {
    const uint32_t version = SnapshotStream::ReadU32(s);
    uint32_t v[15];
    for (uint32_t& f : v) f = SnapshotStream::ReadU32(s);
    const bool hasPortA = version >= 2;
    const uint32_t portA = hasPortA ? SnapshotStream::ReadU32(s) : 0;
    const uint32_t stx = version >= 3 ? SnapshotStream::ReadU32(s) : 0;
    if (!KnownEvent(v[1])) return false;
    // A trial load only checks the body.
    if (g_snapshotTrial) return stx == 0 || PastiBridge::SkipState(s);

    FdcState f = g_fdc;
    f.pendingTime = static_cast<int32_t>(v[0]);
    f.pendingEvent = static_cast<int32_t>(v[1]);
    f.motorOn = v[2] != 0 ? 1 : 0;
    f.track = static_cast<int32_t>(v[3]);
    f.sector = static_cast<int32_t>(v[4]);
    f.data = static_cast<int32_t>(v[5]);
    f.status = static_cast<int32_t>(v[6]);
    f.completionStatus = static_cast<int32_t>(v[7]);
    f.stepDirection = static_cast<int32_t>(v[8]);
    // The DMA address counter has 24 bits.
    f.dmaAddress = static_cast<int32_t>(v[9] & 0xFFFFFF);
    f.dmaWrite = static_cast<int32_t>(v[11]);
    f.dmaDisabled = static_cast<int32_t>(v[12]);
    f.sectorCount = static_cast<int32_t>(v[13]);
    f.sectorsRemaining = static_cast<int32_t>(v[14]);
    g_fdc = f;
    g_fdcPendingDmaAddress = v[10] == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(v[10] & 0xFFFFFF);
    if (hasPortA) g_ymRegs[14] = static_cast<uint8_t>(portA);
    if (stx != 0) return PastiBridge::LoadState(s);
    return true;
}

}  // namespace Fdc
