// The processor's snapshot chunk "68K!": the registers, the pending
// interrupt levels and their vectors, the cycle of the frame, and the
// debugger's breakpoints.
#pragma once

#include <cstdint>

class SnapshotStream;

constexpr uint32_t CpuChunkVersion = 2;
// The body up to the breakpoint count: version, 8 x {D, A, stop-and-vector
// byte}, the other stack pointer, PC, odometer, SR, the count.
constexpr uint32_t CpuChunkFixedBytes = 4 + 8 * 3 * 4 + 4 * 4 + 4;
static_assert(CpuChunkFixedBytes == 120);

bool SaveCpuChunk(SnapshotStream& stream);
// Any version is read; version 1 bodies hold no breakpoints and clear the
// list. The breakpoint count is taken whole but at most 256 addresses are
// kept. Refused: a field wider than its register, an odometer far outside
// the frame. Loading drops the prefetched words and re-bases the PC, so the
// processor resumes at the restored PC.
bool LoadCpuChunk(SnapshotStream& stream);
