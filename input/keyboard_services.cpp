// STAND-IN definitions of the services in keyboard_services.h, used until the
// processor engine, the MFP and the snapshot stream provide the real ones.
#include "input/keyboard_services.h"

#include <cstdio>
#include <cstring>

namespace {
int32_t g_standInOdometer = 0;
uint8_t g_standInMfpRegs[256] = {};
}  // namespace

namespace KeyboardServices {

int32_t& CpuOdometer() { return g_standInOdometer; }

void EndCpuTimeSlice() {}

uint8_t* MfpRegisters() { return g_standInMfpRegs; }

void ShowWarning(const char* text, const char* caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }

}  // namespace KeyboardServices

void ChunkStream::WriteU32(ChunkStream& stream, uint32_t value) {
  for (int i = 0; i < 4; ++i) stream.bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t ChunkStream::ReadU32(ChunkStream& stream) {
  if (stream.bytes.size() - stream.readPosition < 4) {
    stream.readPosition = stream.bytes.size();
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{stream.bytes[stream.readPosition++]} << (8 * i);
  return value;
}

void ChunkStream::WriteBytes(ChunkStream& stream, const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  stream.bytes.insert(stream.bytes.end(), p, p + count);
}

size_t ChunkStream::ReadBytes(ChunkStream& stream, void* buffer, size_t count) {
  size_t available = stream.bytes.size() - stream.readPosition;
  if (count > available) count = available;
  if (count != 0) std::memcpy(buffer, stream.bytes.data() + stream.readPosition, count);
  stream.readPosition += count;
  return count;
}

uint32_t ChunkStream::WriteCompressed(ChunkStream& stream, const void* data, uint32_t rawSize) {
  WriteU32(stream, rawSize);
  WriteU32(stream, rawSize);
  WriteBytes(stream, data, rawSize);
  return rawSize;
}

bool ChunkStream::ReadCompressed(ChunkStream& stream, void* destination, uint32_t capacity,
                                 uint32_t* rawSizeOut) {
  uint32_t rawSize = ReadU32(stream);
  uint32_t packedSize = ReadU32(stream);
  if (rawSizeOut != nullptr) *rawSizeOut = rawSize;
  size_t available = stream.bytes.size() - stream.readPosition;
  if (packedSize > available) packedSize = static_cast<uint32_t>(available);
  const uint8_t* packed = stream.bytes.data() + stream.readPosition;
  stream.readPosition += packedSize;
  // Stored bytes unpack to themselves; never write past the destination.
  if (rawSize > capacity || packedSize != rawSize) return false;
  if (rawSize != 0) std::memcpy(destination, packed, rawSize);
  return true;
}
