// STAND-IN controller events (see floppy_stub.h).
#include "machine/stand_ins/floppy_stub.h"

#include "machine/io_registers.h"

FdcState g_fdc = {};
int32_t g_fdcPendingDmaAddress = -1;
uint8_t g_pastiIrqPending = 0;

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
