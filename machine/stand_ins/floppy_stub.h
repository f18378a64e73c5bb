// STAND-IN for the floppy drives and the controller's timed state of the
// floppy subsystem: what the scheduler, the start-up and the global objects
// use of them. Delete with floppy_stub.cpp when the floppy subsystem lands.
#pragma once

#include <cstdint>

class SnapshotStream;

enum DiskImageFormat : int32_t { NoImage = 0, StImage = 1, MsaImage = 2, DimImage = 3, StxImage = 4, FdiImage = 5 };

class FloppyDrive {
public:
    FloppyDrive();
    // Ejects the current image, lowers GPIP bit 5, then loads the image; false
    // when the path is shorter than 2 characters or does not load.
    bool Insert(const char* path);
    void Eject();

    uint8_t loaded = 0;
    int32_t format = NoImage;
};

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
