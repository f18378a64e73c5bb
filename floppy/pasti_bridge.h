// STX images through an outside library loaded at run time (pasti_abi.h).
// While drive A holds an STX image the library is the floppy controller, the
// DMA chip and the drive: every access of the floppy register page and every
// write of the YM2149's port A goes to it, it gets an update once per video
// line, and it calls back for DMA transfers into ST RAM, the motor and the
// controller's interrupt line. Its state travels inside the "FDC!" chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "floppy/pasti_abi.h"

class SnapshotStream;

extern uint8_t g_pastiLoaded;                   // loaded and initialised
extern const PastiFunctions* g_pastiFunctions;  // the library's table
extern uint32_t g_pastiClock;                   // processor cycles, not rebased per frame
extern int32_t g_pastiLastOdometer;
extern uint8_t g_pastiIrqPending;  // the line went active; read and cleared by the scheduler
extern uint8_t g_pastiHeadTrack;   // last head position reported, 0xFF at first

namespace PastiBridge {

// The library's file: $OSTRA_STX_LIBRARY when set, else "libpasti.so".
const char* LibraryName();
// Loads and initialises the library; a library that is missing, or lacks the
// entry point, shows a message box and counts as not loaded (the next call
// tries again).
bool Load();
bool IsLoaded();
// Forgets the library (tests switch between libraries with it).
void Unload();

uint32_t Clock();
bool LoadImage(const uint8_t* bytes, size_t length);
void Reset();
void WritePortA(uint32_t value, uint32_t clock);
uint32_t ReadRegister(uint32_t address, uint32_t clock);
void WriteRegister(uint32_t address, uint32_t value, uint32_t clock);
void UpdateScanline(uint32_t clock);

// The state block inside "FDC!": a 32-bit size and that many bytes.
bool SaveState(SnapshotStream& stream);
bool LoadState(SnapshotStream& stream);
// Moves past a state block after checking its size, as LoadState would.
bool SkipState(SnapshotStream& stream);

// The callbacks the library calls.
int32_t OnDmaTransfer(const PastiDmaRecord* record);
void OnMotor(int32_t on);
void OnIrq(int32_t line);
// The interrupt line rule: an active line that was inactive sets
// g_pastiIrqPending; MFP GPIP bit 5 follows the line (active low).
void ApplyIrq(int32_t line);

// The largest state block taken from the library or from a snapshot.
constexpr uint32_t MaxStateBytes = 16u << 20;

}  // namespace PastiBridge
