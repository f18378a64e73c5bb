// The STE blitter: copies and combines rectangles of 16-bit words. A whole
// blit runs inside the processor's write to the register page (0xff8a00)
// that finds BUSY set, and its time is charged to the processor's slice.
// Not modelled: the skew shift and NFSR (source words are never shifted),
// the halftone line counter (one halftone word serves the whole blit), HOG
// and SMUDGE, and bus sharing with the processor.
#pragma once

#include <cstdint>

#include "machine/io_registers.h"

class SnapshotStream;

// Offsets in g_blitterRegs (ST byte order, long registers MSB first).
namespace BlitterReg {
constexpr int Halftone = 0x00;  // 16 words
constexpr int SourceXInc = 0x20;
constexpr int SourceYInc = 0x22;
constexpr int SourceAddress = 0x24;
constexpr int EndMask1 = 0x28;
constexpr int EndMask2 = 0x2a;
constexpr int EndMask3 = 0x2c;
constexpr int DestXInc = 0x2e;
constexpr int DestYInc = 0x30;
constexpr int DestAddress = 0x32;
constexpr int XCount = 0x36;
constexpr int YCount = 0x38;
constexpr int Hop = 0x3a;
constexpr int Op = 0x3b;
constexpr int Control = 0x3c;  // bit 7 BUSY, bits 0-3 line number
constexpr int Skew = 0x3d;     // bit 7 FXSR
}  // namespace BlitterReg

// The "BLT!" snapshot body: a version and the register image.
struct BlitterChunkBody {
    uint32_t version;
    uint8_t image[256];
};
static_assert(sizeof(BlitterChunkBody) == 260);
constexpr uint32_t BlitterChunkVersion = 1;

namespace Blitter {
// After every write to the page: runs the blit when BUSY is set.
void Run();
// Clears the whole image (BUSY and the line count with it).
void Reset();
// The "BLT!" body. Loading never starts a blit, even with BUSY stored set.
bool LoadState(SnapshotStream& stream);
bool SaveState(SnapshotStream& stream);
}  // namespace Blitter
