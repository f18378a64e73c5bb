// CRC-32 with a byte-wide lookup table built on first use.
#include "floppy/crc32.h"

#include <array>

namespace {

// Precomputes what eight one-bit steps do to each byte value, so that Crc32Update folds in a byte
// per lookup.
std::array<uint32_t, 256> BuildTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
    static const std::array<uint32_t, 256> table = BuildTable();
    for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    // Not complemented here, so the result can seed the next call.
    return crc;
}
