// CRC-32 of ZIP members (reflected polynomial 0xEDB88320, as in ISO 3309).
#pragma once

#include <cstddef>
#include <cstdint>

// Folds count bytes into a running CRC. Callers start from 0xFFFFFFFF and
// compare the result with the complement of the stored CRC.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t count);
