// STAND-IN for the floppy controller's timed state: what the scheduler and
// the snapshot use of it. The drives are the real ones (floppy/floppy_drive.h).
// Delete with floppy_stub.cpp when the controller lands.
#pragma once

#include <cstdint>

#include "floppy/floppy_drive.h"

class SnapshotStream;

enum FdcPendingEvent : int32_t { FdcNone = 0, FdcCommandDone = 1, FdcMotorOff = 2, FdcNextSector = 3 };

struct FdcState {
    int32_t pendingTime;
    int32_t pendingEvent;  // an FdcPendingEvent
    int32_t motorOn;
    int32_t status;
    int32_t statusAtCompletion;
    int32_t dmaAddress;
};

extern FdcState g_fdc;
extern int32_t g_fdcPendingDmaAddress;  // -1 none
extern uint8_t g_pastiIrqPending;

namespace Fdc {
void ContinueRead(int32_t pendingTime);
void UpdateScanline();
bool LoadState(SnapshotStream& file);
bool SaveState(SnapshotStream& file);
}  // namespace Fdc
