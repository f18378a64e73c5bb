// What the keyboard subsystem needs from the rest of the machine: the 68000's
// frame-relative cycle count, ending the 68000's time slice, the MFP register
// image (for the ACIAs' interrupt line on general-purpose input 4), a warning
// box for start-up failures, and the primitives of the snapshot stream.
//
// STAND-IN. These are the smallest forms of those services, kept in one place
// so that the keyboard code names nothing else. When the processor engine,
// the MFP and the snapshot stream are in the tree, each function below forwards
// to them (g_cpu.odometer, Cpu::EndTimeSlice, g_mfpRegs, SnapshotStream::...)
// and keyboard_services.cpp loses its definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KeyboardServices {

// The 68000's frame-relative cycle count (CpuContext.odometer). Writable, as it
// is between time slices.
int32_t& CpuOdometer();

// Makes a running 68000 time slice end after the instruction in progress.
void EndCpuTimeSlice();

// The 256-byte MFP register image in ST byte order (g_mfpRegs).
uint8_t* MfpRegisters();

// MFP register offsets used by the interrupt line.
constexpr int MfpGpip = 0x01;
constexpr int MfpIerb = 0x09;
constexpr int MfpIprb = 0x0d;

// Start-up failure message (a message box with a warning icon on the host).
void ShowWarning(const char* text, const char* caption);

}  // namespace KeyboardServices

// STAND-IN for the snapshot stream: the chunk functions read and write through
// these primitives only, over a growable byte buffer. The integer and block
// formats are the stream's own (32-bit little-endian words; a compressed block
// is raw size, packed size, packed bytes). This stand-in stores the packed
// bytes uncompressed; the real stream packs them with LZO1X-1.
struct ChunkStream {
  std::vector<uint8_t> bytes;
  size_t readPosition = 0;

  static void WriteU32(ChunkStream& stream, uint32_t value);
  // 0 when fewer than 4 bytes remain.
  static uint32_t ReadU32(ChunkStream& stream);
  static void WriteBytes(ChunkStream& stream, const void* data, size_t count);
  // Returns the bytes read (fewer at the end of the buffer).
  static size_t ReadBytes(ChunkStream& stream, void* buffer, size_t count);
  // Returns the packed size.
  static uint32_t WriteCompressed(ChunkStream& stream, const void* data, uint32_t rawSize);
  // True when the block unpacked to exactly its raw size within capacity.
  static bool ReadCompressed(ChunkStream& stream, void* destination, uint32_t capacity,
                             uint32_t* rawSizeOut);
};
