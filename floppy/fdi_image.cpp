// FDI conversion and sector lookup. Every command's operands are checked
// against the end of its track's data before they are read.
#include "floppy/fdi_image.h"

#include <cstring>

#include "floppy/word_swap.h"

namespace {

// The table has two bytes for each track-side, so 180 entries from 0x98 take 360 bytes and end at
// 0x200, exactly where the track data begins.
constexpr size_t kDescriptorOffset = 0x98;
constexpr size_t kTrackDataOffset = 0x200;
constexpr size_t kPageBytes = 256;

const char* const kEndNotFound = "ERROR: End track command (FF) not found in FDI file";

// An ID record is five bytes long, the fixed step by which LookupFdiSector passes it.
void AddId(std::vector<uint8_t>& out, uint8_t track, uint8_t side, uint8_t sector, uint8_t size) {
    out.insert(out.end(), {kFdiIdRecord, track, side, sector, size});
}

// The length goes in low byte first and has 16 bits; the largest count passed here is 8192, from
// size code 6.
void AddData(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
    out.push_back(kFdiDataRecord);
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
    out.insert(out.end(), bytes, bytes + count);
}

// Runs the commands of one type 0xE2 track whose data is [p, end).
const char* DecodeMfmTrack(const uint8_t* file, size_t p, size_t end, uint8_t track, uint8_t side,
                           std::vector<uint8_t>& out) {
    if (p >= end) return kEndNotFound;
    if (file[p] != 0) return "Only MFM Track encoding supported.";
    ++p;
    // The buffer already holds the records of earlier tracks, so its size on entry is what shows
    // at the end whether this track added any.
    const size_t start = out.size();
    for (;;) {
        if (p >= end) return kEndNotFound;
        uint8_t command = file[p++];
        // Counted after the command byte, so each case compares it with its operands alone.
        size_t left = end - p;
        auto be16 = [&](size_t at) { return size_t(file[at]) << 8 | file[at + 1]; };
        switch (command) {
            case 0x08:
            case 0x09:
                if (left < 2) return kEndNotFound;
                p += 2;
                break;
            case 0x0A:
            case 0x0C:
            case 0x0B:
            // The operand is a count of bits, high byte first, and 0x0B and 0x0D add 65536 to it.
            // The bits are rounded up to whole bytes: a count of 12 skips 2 + 2 = 4 bytes. They
            // leave no record.
            case 0x0D: {
                if (left < 2) return kEndNotFound;
                size_t bitCount = be16(p) + ((command == 0x0B || command == 0x0D) ? 65536 : 0);
                size_t skip = 2 + (bitCount + 7) / 8;
                if (left < skip) return kEndNotFound;
                p += skip;
                break;
            }
            case 0x13:
            case 0x14:
                if (left < 4) return kEndNotFound;
                AddId(out, file[p], file[p + 1], file[p + 2], file[p + 3]);
                p += 4;
                break;
            // Only the sector number is stored; track and side come from the descriptor's
            // position, and size code 2 means 512 bytes.
            case 0x15:
            case 0x16:
                if (left < 1) return kEndNotFound;
                AddId(out, track, side, file[p], 2);
                p += 1;
                break;
            case 0x17:
            case 0x18: return "CRC error in sector !";
            case 0x19:
                if (left < 512) return kEndNotFound;
                AddData(out, file + p, 512);
                p += 512;
                break;
            case 0x1A:
            case 0x1B: {
                if (left < 1) return kEndNotFound;
                uint8_t code = file[p];
                // The code is checked before it is used as a shift, which also bounds the size.
                if (code > kFdiMaxSizeCode) return "FDI sector size is not supported";
                size_t size = size_t{128} << code;
                // 0x1B has two more bytes after the data, which are passed over: with code 2 it
                // needs 1 + 512 + 2 = 515 bytes.
                size_t need = 1 + size + (command == 0x1B ? 2 : 0);
                if (left < need) return kEndNotFound;
                AddData(out, file + p + 1, size);
                p += need;
                break;
            }
            case 0x1C: {
                if (left < 4) return kEndNotFound;
                uint8_t code = file[p + 3];
                if (code > kFdiMaxSizeCode) return "FDI sector size is not supported";
                size_t size = size_t{128} << code;
                if (left < 4 + size) return kEndNotFound;
                AddId(out, file[p], file[p + 1], file[p + 2], code);
                AddData(out, file + p + 4, size);
                p += 4 + size;
                break;
            }
            case 0x1D:
                if (left < 513) return kEndNotFound;
                AddId(out, track, side, file[p], 2);
                AddData(out, file + p + 1, 512);
                p += 513;
                break;
            // A track that ends without a single record is refused like one with no end. Bytes
            // after the end command are ignored.
            case 0xFF: return out.size() == start ? kEndNotFound : nullptr;
            default:
                if (command >= 0x20) return "ERROR: Unknown command byte in FDI file !";
                break;  // 0x00-0x07, 0x0E-0x12, 0x1E, 0x1F: nothing to do
        }
    }
}

}  // namespace

const char* DecodeFdi(const uint8_t* file, size_t length, int sides, int tracks, std::vector<uint8_t>& records,
                      FdiTrackRecord (&entries)[kFdiMaxTrackSides]) {
    // From here on every descriptor can be read without a further check, since the whole table
    // lies below this offset.
    if (length < kTrackDataOffset) return "FDI image is too short";
    if (sides < 1 || sides > 2 || tracks < 1 || tracks * sides > kFdiMaxTrackSides)
        return "FDI image has an unsupported geometry";
    records.clear();
    // Only a first guess: commands 0x15 and 0x16 turn two bytes into a five-byte record, and the
    // buffer grows if that is not enough.
    records.reserve(2 * length);
    // Track-sides the image does not have keep length 0, so a lookup in them finds nothing.
    std::memset(entries, 0, sizeof(entries));
    size_t data = kTrackDataOffset;
    for (int t = 0; t < tracks; ++t) {
        for (int s = 0; s < sides; ++s) {
            const int index = t * sides + s;
            const uint8_t type = file[kDescriptorOffset + 2 * index];
            const size_t trackBytes = size_t(file[kDescriptorOffset + 2 * index + 1]) * kPageBytes;
            // The subtraction cannot wrap: the offset starts within the file and moves only by
            // amounts that passed this test.
            if (trackBytes > length - data) return "FDI track data runs past the end of the file";
            FdiTrackRecord& entry = entries[index];
            entry.offset = static_cast<uint32_t>(records.size());
            if (type == 3 || type == 4) {
                const int count = type == 3 ? 9 : 10;
                // Nine sectors need 4608 bytes, or 18 pages, and ten need 5120, or 20.
                if (trackBytes < size_t(count) * 512) return "FDI track data is shorter than its sectors";
                for (int k = 0; k < count; ++k) {
                    AddId(records, static_cast<uint8_t>(t), static_cast<uint8_t>(s), static_cast<uint8_t>(k + 1), 2);
                    AddData(records, file + data + size_t(k) * 512, 512);
                }
            } else if (type == 0xE2) {
                if (const char* why = DecodeMfmTrack(file, data, data + trackBytes, static_cast<uint8_t>(t),
                                                     static_cast<uint8_t>(s), records))
                    return why;
            } else {
                return "Unsupported FDI Track type.";
            }
            entry.length = static_cast<uint32_t>(records.size() - entry.offset);
            // The step is the descriptor's page count, not what the decoder used, so padding after
            // a track's last command does not shift the next one.
            data += trackBytes;
        }
    }
    return nullptr;
}

// Walks the records in order, remembering the latest ID record. A data record belongs to that ID,
// so an ID with no data before the next one yields nothing, and of duplicate sectors the first
// with data wins.
bool LookupFdiSector(const std::vector<uint8_t>& records, const FdiTrackRecord& entry, int track, int side, int sector,
                     uint8_t* sectorBuffer, size_t sectorBufferBytes, int* lastSectorSize, const char** errorText) {
    const char* const kDamaged = "FDI Track data decoding error";
    size_t p = entry.offset;
    const size_t end = size_t(entry.offset) + entry.length;
    if (end > records.size()) {
        *errorText = kDamaged;
        return false;
    }
    bool matched = false;
    bool tooLarge = false;
    while (p < end) {
        const uint8_t kind = records[p];
        if (kind == kFdiIdRecord) {
            if (end - p < 5) break;
            const uint8_t code = records[p + 4];
            // The first test keeps a large code out of the shift. An ID that is too large leaves
            // the last sector size as it was.
            tooLarge = code > kFdiMaxSizeCode || (size_t{128} << code) > sectorBufferBytes;
            // Set by each usable ID passed, not only the matching one, so after a failed search it
            // holds the size from the last of those.
            if (!tooLarge) *lastSectorSize = 128 << code;
            matched = records[p + 1] == track && (records[p + 2] & 1) == side && records[p + 3] == sector;
            p += 5;
        } else if (kind == kFdiDataRecord) {
            if (end - p < 3) break;
            const size_t held = records[p + 1] | size_t(records[p + 2]) << 8;
            if (end - p - 3 < held) break;
            if (matched) {
                if (tooLarge) return false;
                const size_t size = size_t(*lastSectorSize);
                const uint8_t* bytes = records.data() + p + 3;
                // The ID's size decides: 256 bytes held for a 512-byte sector are followed by 256
                // zeros, and bytes held beyond the size are dropped.
                const size_t copied = held < size ? held : size;
                std::memcpy(sectorBuffer, bytes, copied);
                std::memset(sectorBuffer + copied, 0, size - copied);
                SwapBytePairs(sectorBuffer, size);
                return true;
            }
            p += 3 + held;
        } else {
            break;
        }
    }
    // Whole records end exactly at the end, so stopping earlier means a cut-off record or an
    // unknown kind. A sector that is merely absent sets no error text.
    if (p < end) *errorText = kDamaged;
    return false;
}
