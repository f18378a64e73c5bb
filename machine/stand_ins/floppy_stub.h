// STAND-IN for the floppy controller and its DMA: the DMA address bytes of
// page 0xff86, and the controller's timed state that the scheduler and the
// snapshot use. The drives are the real ones (floppy/floppy_drive.h).
// Delete with floppy_stub.cpp when the controller lands.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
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
extern int32_t g_fdcDmaAddress;  // the DMA address register

namespace Fdc {
// Page 0xff86: only the DMA address bytes answer.
uint32_t ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
// Writes to YM register 14 (drive and side select lines).
void OnPortAWrite(uint32_t value);
void Reset();
void ContinueRead(int32_t pendingTime);
void UpdateScanline();
bool LoadState(SnapshotStream& file);
bool SaveState(SnapshotStream& file);
}  // namespace Fdc
