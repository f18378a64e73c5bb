// The WD1772 floppy controller behind the ST's DMA chip: its registers, the
// eleven command routines, their status values and timing, the DMA transfers
// into ST RAM, the register page 0xff8600-0xff86ff, the hooks the YM2149's
// port A, the machine reset and the scheduler call, and the "FDC!" snapshot
// body. The controller works on drive A only; when drive A holds an STX image
// the outside library answers every register access instead (stx_bridge.h).
//
// Time is the frame-relative processor cycle count: every command gets the
// cycle of the bus access that wrote the command register.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

class FloppyDrive;
class SnapshotStream;

enum FdcPendingEvent : int32_t {
    FdcEventNone = 0,
    FdcEventDone = 1,
    FdcEventMotorOff = 2,
    FdcEventNextSector = 3,
};

// Status register bits.
namespace FdcStatus {
constexpr int32_t MotorOn = 0x80;
constexpr int32_t WriteProtect = 0x40;
constexpr int32_t SpinUpComplete = 0x20;
constexpr int32_t RecordNotFound = 0x10;
constexpr int32_t Track0 = 0x04;
constexpr int32_t Busy = 0x01;
}  // namespace FdcStatus

struct FdcState {
    int32_t pendingTime;       // frame cycle at which pendingEvent falls due
    int32_t pendingEvent;      // an FdcPendingEvent
    uint8_t motorOn;           // 1 while the motor runs
    int32_t track;             // steps may take it below 0 or above 255
    int32_t sector;            // multi-sector reads increment it
    int32_t data;              // the whole 16-bit word last written
    int32_t status;            // as the processor reads it
    int32_t completionStatus;  // replaces status when the command completes
    int32_t stepDirection;     // 1 after a step towards higher tracks, 0 towards track 0
    int32_t dmaAddress;        // 24 bits
    int32_t dmaWrite;          // mode bit 8: 1 = memory to disk
    int32_t dmaDisabled;       // mode bit 6
    int32_t sectorCount;       // the whole 16-bit word last written
    int32_t sectorsRemaining;  // of a multi-sector read

    bool operator==(const FdcState&) const = default;
};

extern FdcState g_fdc;
// The DMA address that becomes visible at the next controller event; -1 for none.
extern int32_t g_fdcPendingDmaAddress;
// The drive the controller works on: always drive A.
extern FloppyDrive* g_currentDrive;
// Step times in cycles, by bits 1-0 of a type I command.
extern const int32_t g_fdcStepRates[4];
// Which register 0xff8604 reaches: 0 status/command, 1 track, 2 sector, 3 data, 4 DMA sector count.
extern int32_t g_fdcRegisterSelect;
// Nonzero when the last mode word selected the hard-disk side of the DMA chip.
extern int32_t g_hdcSelected;

// Timing, in processor cycles.
namespace FdcTiming {
constexpr int32_t SettleTime = 120000;
constexpr int32_t SpinUpTime = 9600000;
constexpr int32_t SpinUpJitter = 4000000;
constexpr int32_t StepJitter = 4000;
constexpr int32_t SectorTime = 160000;  // per whole 512 bytes
constexpr int32_t SectorJitter = 8000;
constexpr int32_t NotFoundTime = 6400000;  // also a write on a protected disk
constexpr int32_t CommandBase = 1024;      // also every command with FastDisk
constexpr int32_t WriteTrackTime = 1440000;
constexpr int32_t MotorOffDelay = 14400000;
constexpr int32_t ForceInterruptJitter = 160000;
}  // namespace FdcTiming

using FdcCommand = void (*)(int32_t command, int32_t now);

namespace Fdc {

// The command routines, indexed by bits 7-4 of the command byte.
void Restore(int32_t command, int32_t now);
void Seek(int32_t command, int32_t now);
void Step(int32_t command, int32_t now);
void StepIn(int32_t command, int32_t now);
void StepOut(int32_t command, int32_t now);
void ReadSector(int32_t command, int32_t now);
void WriteSector(int32_t command, int32_t now);
void ReadAddress(int32_t command, int32_t now);
void ForceInterrupt(int32_t command, int32_t now);
void ReadTrack(int32_t command, int32_t now);
void WriteTrack(int32_t command, int32_t now);

// The next sector of a multi-sector read, when FdcEventNextSector falls due.
void ContinueRead(int32_t time);

// 0 to just below range cycles of jitter, from the controller's own
// generator of whole numbers 0-32767.
int32_t RandomDelay(int32_t range);
// Restarts the generator, for runs whose timing must repeat.
void SeedRandom(uint32_t seed);

// Page 0xff86, standing directly in the I/O bus's page tables.
uint32_t ReadByte(uint32_t address, const MemoryRegion* region, int32_t time);
uint32_t ReadWord(uint32_t address, const MemoryRegion* region, int32_t time);
void WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);
void WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// After the YM2149 stored a value into register 14 (drive and side select):
// the byte, or for a word write the whole word.
void OnPortAWrite(uint32_t value);
// Machine reset: only an STX image's library is reset; the controller and
// the DMA state survive.
void Reset();
// Once per passed video line while drive A holds an STX image.
void UpdateScanline();

// The "FDC!" snapshot body.
bool LoadState(SnapshotStream& stream);
bool SaveState(SnapshotStream& stream);

// Whether drive A holds an STX image: the outside library then is the controller.
bool StxMode();

}  // namespace Fdc

extern const FdcCommand FdcCommandTable[16];
