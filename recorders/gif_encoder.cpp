// GIF writer and its LZW compressor (see gif_encoder.h).
#include "recorders/gif_encoder.h"

#include <cerrno>
#include <cstring>

namespace GifEncoder {
namespace {

constexpr int HashSlots = 5003;  // prime, for the linear probe
constexpr int StoreLimit = 15379;
constexpr int StringLimit = 3335;
constexpr int CodeLimit = 4093;
constexpr int LongestMatch = 96;
constexpr uint16_t ClearCode = 256;
constexpr uint16_t EndCode = 257;

struct State {
    uint16_t hashTable[HashSlots];
    // Entries {u16 code, u8 length, bytes}; offset 0 stays unused so that 0
    // marks an empty hash slot. A store is checked against the limit after
    // it is made, so one longest entry (97 bytes + 3) may pass the limit.
    uint8_t stringStore[StoreLimit + 100 + 8];
    int storeNext;
    int stringsStored;
    int codesEmitted;
    int codeWidth;
    uint8_t currentString[1 + LongestMatch + 1];  // length, bytes
    uint16_t currentCode;
    uint16_t hash;
    uint8_t blockBuffer[264];
    int blockBytes;
    int blockBit;
    bool writeFailed;
    int writeErrno;  // of the first failing write or the close
};

State s;

void Write(const void* data, size_t n, std::FILE* file) {
    if (std::fwrite(data, 1, n, file) == n) return;
    if (!s.writeFailed) s.writeErrno = errno;
    s.writeFailed = true;
}

void Put8(uint8_t v, std::FILE* file) { Write(&v, 1, file); }

void Put16(int v, std::FILE* file) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2, file);
}

void ResetDictionary() {
    s.codesEmitted = 0;
    s.stringsStored = 0;
    s.storeNext = 1;
    s.currentString[0] = 0;
    std::memset(s.hashTable, 0, sizeof s.hashTable);
}

// The width grows once the code just assigned by the decoder is 2^width - 1.
void CountCode() {
    s.codesEmitted += 1;
    if (257 + s.codesEmitted == (1 << s.codeWidth)) s.codeWidth += 1;
}

bool HoldsCurrent(int slot) {
    const uint8_t* entry = &s.stringStore[s.hashTable[slot]];
    const int length = s.currentString[0];
    return entry[2] == length && std::memcmp(entry + 3, s.currentString + 1, length) == 0;
}

}  // namespace

void PutCode(uint16_t code, std::FILE* file) {
    uint32_t bits = uint32_t{code} << s.blockBit;
    for (int i = 0; i < 3 && bits != 0; ++i, bits >>= 8) s.blockBuffer[s.blockBytes + i] |= static_cast<uint8_t>(bits);
    s.blockBit += s.codeWidth;
    s.blockBytes += s.blockBit / 8;
    s.blockBit %= 8;
    if (s.blockBytes > 250 || code == EndCode) {
        if (code == EndCode && s.blockBit != 0) s.blockBytes += 1;
        Put8(static_cast<uint8_t>(s.blockBytes), file);
        Write(s.blockBuffer, s.blockBytes, file);
        std::memmove(s.blockBuffer, s.blockBuffer + s.blockBytes, 5);
        std::memset(s.blockBuffer + 5, 0, sizeof s.blockBuffer - 5);
        s.blockBytes = 0;
    }
}

int WriteFile(std::FILE* file, int width, int height, const uint8_t* pixels, const uint8_t* colourTable,
              ClearOrder order) {
    uint8_t table[768];
    if (colourTable != nullptr) {
        std::memcpy(table, colourTable, sizeof table);
    } else {
        for (int i = 0; i < 256; ++i) table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = static_cast<uint8_t>(i);
    }
    if (file == nullptr) return 0;
    s.writeFailed = false;
    s.writeErrno = 0;

    Write("GIF87a", 6, file);
    Put16(width, file);
    Put16(height, file);
    Put8(0xF7, file);  // global table of 256 entries, 8-bit colour resolution
    Put8(0, file);
    Put8(0, file);
    Write(table, sizeof table, file);
    Put8(',', file);
    Put16(0, file);
    Put16(0, file);
    Put16(width, file);
    Put16(height, file);
    Put8(0, file);
    Put8(8, file);

    s.codeWidth = 9;
    std::memset(s.blockBuffer, 0, sizeof s.blockBuffer);
    s.blockBytes = s.blockBit = 0;
    PutCode(ClearCode, file);
    ResetDictionary();

    const long count = width > 0 && height > 0 ? long{width} * height : 0;
    for (long i = 0; i < count; ++i) {
        const uint8_t c = pixels[i];
        const int length = ++s.currentString[0];
        s.currentString[length] = c;
        if (length == 1) {
            s.currentCode = c;
            continue;
        }
        if (length == 2) s.hash = static_cast<uint16_t>((s.currentString[1] + 1) * 301);
        s.hash = static_cast<uint16_t>((c + length) * s.hash + 1);

        int slot = s.hash % HashSlots;
        bool found = false;
        for (int probe = 0; probe < HashSlots; ++probe) {
            slot = (slot + 1) % HashSlots;
            if (s.hashTable[slot] == 0) break;
            if (HoldsCurrent(slot)) {
                found = true;
                break;
            }
        }
        if (found && length <= LongestMatch) {
            const uint8_t* entry = &s.stringStore[s.hashTable[slot]];
            s.currentCode = static_cast<uint16_t>(entry[0] | entry[1] << 8);
            continue;
        }

        PutCode(s.currentCode, file);
        s.codesEmitted += 1;
        if (s.hashTable[slot] == 0) {
            const uint16_t code = static_cast<uint16_t>(257 + s.codesEmitted);
            uint8_t* entry = &s.stringStore[s.storeNext];
            entry[0] = static_cast<uint8_t>(code);
            entry[1] = static_cast<uint8_t>(code >> 8);
            entry[2] = static_cast<uint8_t>(length);
            std::memcpy(entry + 3, s.currentString + 1, length);
            s.hashTable[slot] = static_cast<uint16_t>(s.storeNext);
            s.storeNext += length + 3;
            s.stringsStored += 1;
        }
        s.currentString[0] = 1;
        s.currentString[1] = c;
        s.currentCode = c;
        if (257 + s.codesEmitted == (1 << s.codeWidth)) s.codeWidth += 1;

        if (257 + s.codesEmitted > CodeLimit || s.stringsStored > StringLimit || s.storeNext > StoreLimit) {
            PutCode(c, file);
            // The decoder takes c as one more table entry before it meets the
            // clear code, and may widen its codes for it.
            if (order == ClearOrder::AfterWidthRule) CountCode();
            PutCode(ClearCode, file);
            s.codeWidth = 9;
            ResetDictionary();
        }
    }
    // Right after a forced clear there is no pending string: c went out
    // before the clear code already.
    if (s.currentString[0] != 0) {
        PutCode(s.currentCode, file);
        if (order == ClearOrder::AfterWidthRule) CountCode();
    }
    PutCode(EndCode, file);
    Put8(0, file);
    Put8(';', file);
    const bool closed = std::fclose(file) == 0;
    if (!closed && !s.writeFailed) s.writeErrno = errno;
    return closed && !s.writeFailed ? 1 : 0;
}

int LastWriteErrno() { return s.writeErrno; }

}  // namespace GifEncoder
