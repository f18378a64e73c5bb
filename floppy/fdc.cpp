// The WD1772's command routines, their timing and the DMA transfers they make.
#include "floppy/fdc.h"

#include <algorithm>
#include <cstring>

#include "config/settings.h"
#include "floppy/floppy_drive.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "sound/drive_noise.h"
#include "ui/osd.h"

FdcState g_fdc = {};
int32_t g_fdcPendingDmaAddress = -1;
FloppyDrive* g_currentDrive = &g_driveA;
const int32_t g_fdcStepRates[4] = {48000, 96000, 16000, 24000};

const FdcCommand FdcCommandTable[16] = {
    Fdc::Restore,     Fdc::Seek,           Fdc::Step,       Fdc::Step,       Fdc::StepIn,      Fdc::StepIn,
    Fdc::StepOut,     Fdc::StepOut,        Fdc::ReadSector, Fdc::ReadSector, Fdc::WriteSector, Fdc::WriteSector,
    Fdc::ReadAddress, Fdc::ForceInterrupt, Fdc::ReadTrack,  Fdc::WriteTrack,
};

namespace {

constexpr uint8_t IrqLine = 0x20;      // MFP GPIP bit 5, active low
constexpr int32_t BitHeadLoad = 0x08;  // h: no spin-up
constexpr int32_t BitSettle = 0x04;    // E
constexpr int32_t BitMultiple = 0x10;  // m
constexpr int32_t SectorBytes = 512;

uint32_t g_randomState = 1;

// The registers and times wrap as 32-bit values: a snapshot may hold any
// value, and a step or a count never overflows into undefined behaviour.
void Advance(int32_t& field, int64_t by) {
    field = static_cast<int32_t>(static_cast<uint32_t>(field) + static_cast<uint32_t>(static_cast<uint64_t>(by)));
}

void ReleaseIrqLine() { g_mfpRegs[MfpReg::Gpip] |= IrqLine; }

bool Busy() { return (g_fdc.status & FdcStatus::Busy) != 0; }

int32_t Track0Bit() { return g_fdc.track == 0 ? FdcStatus::Track0 : 0; }

// The side a sector command works on: bit 0 of port A low selects side 1.
int CurrentSide() { return 1 - (g_ymRegs[14] & 1); }

void Complete(int32_t now, FdcPendingEvent event = FdcEventDone) {
    g_fdc.pendingEvent = event;
    Cpu::EndTimeSlice();
    if (FastDisk) {
        g_fdc.pendingTime = now;
        Advance(g_fdc.pendingTime, FdcTiming::CommandBase);
    }
}

void StartSpinUp() {
    Advance(g_fdc.pendingTime, FdcTiming::SpinUpTime + Fdc::RandomDelay(FdcTiming::SpinUpJitter));
    g_fdc.motorOn = 1;
    DriveNoise::Start(&g_driveNoiseSpinUp);
}

// Type I commands: a motor that already runs shows "spin-up complete".
void SpinUp(int32_t command) {
    if (command & BitHeadLoad) return;
    if (g_fdc.motorOn == 0)
        StartSpinUp();
    else
        g_fdc.status += FdcStatus::SpinUpComplete;
}

void StartTypeOne(int32_t now) {
    ReleaseIrqLine();
    g_fdc.pendingTime = now;
    g_fdc.status = 0x81 | Track0Bit();
}

// A write on a write-protected disk. A disk whose image cannot be written back
// (inside a ZIP archive, a read-only format or file) is write-protected too:
// a write that seemed to succeed would be lost at the eject.
bool WriteProtected() { return FloppyAProtected != 0 || (g_currentDrive->loaded && !g_currentDrive->writable); }

// Sector bytes from the drive's buffer (already word-swapped) into ST RAM at
// the DMA address, never outside the configured RAM and never onto 0-7.
void TransferToMemory(int64_t n) {
    const FloppyDrive& drive = *g_currentDrive;
    const int64_t a = g_fdc.dmaAddress;
    n = std::min<int64_t>(n, sizeof drive.sectorBuffer);
    if (a + n > g_ramBytes) n = g_ramBytes - a;
    if (drive.loaded && g_fdc.dmaDisabled == 0 && g_fdc.dmaWrite == 0 && a >= 0 && a < g_ramBytes && n > 0 &&
        g_ramBase != nullptr) {
        const int64_t skip = a < 8 ? 8 - a : 0;
        if (skip < n) std::memcpy(g_ramBase + a + skip, drive.sectorBuffer + skip, size_t(n - skip));
        g_fdcPendingDmaAddress = int32_t(a + n);
    } else if (a < 8) {
        g_fdcPendingDmaAddress = 8;
    }
}

int32_t SectorTime(int n) {
    return (n / SectorBytes) * FdcTiming::SectorTime + Fdc::RandomDelay(FdcTiming::SectorJitter);
}

void NotFound(int32_t now) {
    Advance(g_fdc.pendingTime, FdcTiming::NotFoundTime);
    g_fdc.completionStatus = 0x90;
    Complete(now);
}

void StepNoise(int64_t distance) { DriveNoise::Start(distance > 5 ? &g_driveNoiseSeek : &g_driveNoiseStep); }

void StepBy(int32_t command, int32_t now, int32_t direction) {
    if (Busy()) return;
    DriveNoise::Start(&g_driveNoiseStep);
    ReleaseIrqLine();
    g_fdc.stepDirection = direction > 0 ? 1 : 0;
    g_fdc.pendingTime = now;
    g_fdc.status = 0x81 | Track0Bit();
    SpinUp(command);
    Advance(g_fdc.pendingTime, g_fdcStepRates[command & 3] + Fdc::RandomDelay(FdcTiming::StepJitter));
    Advance(g_fdc.track, direction);
    g_fdc.completionStatus = g_fdc.track == 0 ? 0xA4 : 0xA0;
    Complete(now);
}

// Read address, read track and the start of write track: done at once.
void StartTypeThree(int32_t now) {
    g_fdc.status = g_fdc.completionStatus = 0xA0;
    g_fdc.pendingTime = now + FdcTiming::CommandBase;
    g_fdc.pendingEvent = FdcEventDone;
    Cpu::EndTimeSlice();
}

}  // namespace

namespace Fdc {

void SeedRandom(uint32_t seed) { g_randomState = seed; }

int32_t RandomDelay(int32_t range) {
    g_randomState = g_randomState * 214013u + 2531011u;
    const int32_t r = int32_t((g_randomState >> 16) & 0x7FFF);
    // The factor is a single-precision 1/32767, a hair below the exact value,
    // so the result never quite reaches range.
    constexpr float inverse = 1.0f / 32767.0f;
    return int32_t(double(r) * double(range) * double(inverse));
}

void Restore(int32_t command, int32_t now) {
    if (Busy()) return;
    if (g_fdc.track != 0) StepNoise(std::abs(int64_t{g_fdc.track}));
    StartTypeOne(now);
    SpinUp(command);
    // A negative track register shortens the time.
    Advance(g_fdc.pendingTime, int64_t{g_fdcStepRates[command & 3]} * g_fdc.track + RandomDelay(FdcTiming::StepJitter) +
                                   FdcTiming::SettleTime);
    g_fdc.track = 0;
    g_fdc.completionStatus = 0xA4;
    Complete(now);
}

// Carried out whatever the busy bit says: it replaces a running command.
void Seek(int32_t command, int32_t now) {
    const int32_t target = g_fdc.data & 0xFF;
    StartTypeOne(now);
    const int64_t distance = std::abs(int64_t{g_fdc.track} - target);
    if (distance != 0) StepNoise(distance);
    SpinUp(command);
    if (g_fdc.track > target) g_fdc.stepDirection = 0;
    if (g_fdc.track < target) g_fdc.stepDirection = 1;
    Advance(g_fdc.pendingTime,
            distance * g_fdcStepRates[command & 3] + RandomDelay(FdcTiming::StepJitter) + FdcTiming::SettleTime);
    g_fdc.track = target;
    g_fdc.completionStatus = target == 0 ? 0xA4 : 0xA0;
    Complete(now);
}

void Step(int32_t command, int32_t now) {
    if (Busy()) return;
    DriveNoise::Start(&g_driveNoiseStep);
    if (g_fdc.stepDirection != 0)
        StepIn(command, now);
    else
        StepOut(command, now);
}

void StepIn(int32_t command, int32_t now) { StepBy(command, now, 1); }

void StepOut(int32_t command, int32_t now) { StepBy(command, now, -1); }

void ReadSector(int32_t command, int32_t now) {
    if (Busy()) return;
    ReleaseIrqLine();
    g_fdc.pendingTime = now;
    g_fdc.status = 0x81;
    if ((command & BitHeadLoad) == 0 && g_fdc.motorOn == 0) StartSpinUp();
    if (command & BitSettle) Advance(g_fdc.pendingTime, FdcTiming::SettleTime);
    FloppyDrive& drive = *g_currentDrive;
    if (!drive.ReadSector(g_fdc.track, CurrentSide(), g_fdc.sector)) {
        NotFound(now);
        return;
    }
    g_fdc.sectorsRemaining = (command & BitMultiple) ? g_fdc.sectorCount : 1;
    const int n = drive.lastSectorSize;
    Advance(g_fdc.pendingTime, SectorTime(n));
    TransferToMemory(n);
    Advance(g_fdc.sectorsRemaining, -1);
    g_fdc.completionStatus = 0x80;
    if ((command & BitMultiple) && g_fdc.sectorsRemaining > 0) {
        Advance(g_fdc.sector, 1);
        Complete(now, FdcEventNextSector);
    } else {
        Complete(now);
    }
}

void ContinueRead(int32_t time) {
    ReleaseIrqLine();
    g_fdc.pendingTime = time;
    g_fdc.status = 0x81;
    FloppyDrive& drive = *g_currentDrive;
    if (!drive.ReadSector(g_fdc.track, CurrentSide(), g_fdc.sector)) {
        NotFound(time);
        return;
    }
    const int n = drive.lastSectorSize;
    Advance(g_fdc.pendingTime, SectorTime(n));
    TransferToMemory(std::min<int64_t>(n, int64_t(g_fdc.sectorCount) * SectorBytes));
    Advance(g_fdc.sector, 1);
    Advance(g_fdc.sectorsRemaining, -1);
    g_fdc.completionStatus = 0x80;
    Complete(time, g_fdc.sectorsRemaining > 0 ? FdcEventNextSector : FdcEventDone);
}

// The busy bit stays clear while a write runs; one sector is written whatever
// the multiple bit says, and the drive takes the bytes from RAM itself.
// Neither the busy bit nor the interrupt line tells a poller that a write is
// still going on, so a write that failed shows its status at once: otherwise
// the system's code would read 0x80 and take the write for done.
void WriteSector(int32_t, int32_t now) {
    if (Busy()) return;
    g_fdc.status = g_fdc.completionStatus = 0x80;
    g_fdc.pendingTime = now + FdcTiming::CommandBase;
    if (WriteProtected()) {
        Advance(g_fdc.pendingTime, FdcTiming::NotFoundTime);
        g_fdc.status = g_fdc.completionStatus = 0xC0;
    } else if (!g_currentDrive->WriteSector(g_fdc.track, CurrentSide(), g_fdc.sector)) {
        Advance(g_fdc.pendingTime, FdcTiming::NotFoundTime);
        g_fdc.status = g_fdc.completionStatus = 0x90;
    } else {
        Advance(g_fdc.pendingTime, FdcTiming::SectorTime + RandomDelay(FdcTiming::SectorJitter));
        g_fdcPendingDmaAddress = (g_fdc.dmaAddress + SectorBytes) & 0xFFFFFF;  // a 24-bit counter
        g_fdc.completionStatus = 0x80;
    }
    Complete(now);
}

// No ID bytes are transferred.
void ReadAddress(int32_t, int32_t now) {
    if (Busy()) return;
    StartTypeThree(now);
}

// No track data is transferred.
void ReadTrack(int32_t, int32_t now) {
    if (Busy()) return;
    StartTypeThree(now);
    Osd::SetLineText(0, "FDC READ TRACK !");
}

void WriteTrack(int32_t, int32_t now) {
    if (Busy()) return;
    StartTypeThree(now);
    if (WriteProtected()) {
        Advance(g_fdc.pendingTime, FdcTiming::NotFoundTime);
        g_fdc.status = g_fdc.completionStatus = 0xC0;  // at once, as a failed write sector
        Complete(now);
        return;
    }
    Advance(g_fdc.pendingTime, FdcTiming::WriteTrackTime);
    g_currentDrive->WriteTrack(g_fdc.track, CurrentSide());
    if (FastDisk) g_fdc.pendingTime = now + FdcTiming::CommandBase;
    Osd::SetLineText(0, "FDC WRITE TRACK");
}

void ForceInterrupt(int32_t command, int32_t now) {
    if ((command & 0x0C) != 0) {
        g_fdc.pendingTime = now;
        g_fdc.pendingEvent = FdcEventDone;
        g_fdc.completionStatus = 0xA0;
        Cpu::EndTimeSlice();
        return;
    }
    // Terminate without interrupt: a running command never completes.
    g_mfpRegs[MfpReg::Gpip] &= static_cast<uint8_t>(~IrqLine);
    g_fdc.pendingTime = now + FdcTiming::MotorOffDelay + RandomDelay(FdcTiming::ForceInterruptJitter);
    g_fdc.pendingEvent = FdcEventMotorOff;
    g_fdc.status = 0xA0;
}

bool StxMode() { return g_driveA.loaded != 0 && g_driveA.format == DiskImageStx; }

}  // namespace Fdc
