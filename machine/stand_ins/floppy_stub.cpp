// STAND-IN floppy drives and controller events (see floppy_stub.h): a drive
// only notes whether its image file opens.
#include "machine/stand_ins/floppy_stub.h"

#include <cstdio>
#include <cstring>

#include "machine/io_registers.h"

FdcState g_fdc = {};
int32_t g_fdcPendingDmaAddress = -1;
uint8_t g_pastiIrqPending = 0;

FloppyDrive::FloppyDrive() = default;

bool FloppyDrive::Insert(const char* path) {
    Eject();
    g_mfpRegs[0x01] &= static_cast<uint8_t>(~0x20);
    if (path == nullptr || std::strlen(path) < 2) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    loaded = 1;
    format = StImage;
    return true;
}

void FloppyDrive::Eject() {
    loaded = 0;
    format = NoImage;
}

namespace Fdc {

void ContinueRead(int32_t pendingTime) {
    g_mfpRegs[0x01] |= 0x20;
    g_fdc.pendingTime = pendingTime + 1024;
    g_fdc.pendingEvent = FdcCommandDone;
}

void UpdateScanline() {}

bool LoadState(SnapshotStream&) { return true; }
bool SaveState(SnapshotStream&) { return true; }

}  // namespace Fdc
