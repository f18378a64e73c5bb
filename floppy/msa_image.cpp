// MSA unpacker and packer.
#include "floppy/msa_image.h"

#include <cstring>

#include "floppy/disk_image.h"

namespace {

// Converts between MSA files and flat disk images, one track-side at a time, in the order in which
// the image stores them. Unpacking takes the geometry from its caller, steps over the header
// unread and follows the length words from track to track. Packing writes the header, then tries
// run-length coding on each track and falls back to the raw bytes. Both directions rely on one
// convention: a stored length equal to the track size means raw data.
constexpr size_t kMsaHeaderBytes = 10;
constexpr uint8_t kRunMarker = 0xE5;

}  // namespace

void WriteBigEndian16(uint16_t value, std::vector<uint8_t>& out) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

const char* DecodeMsa(const uint8_t* file, size_t length, int sides, int tracks, int sectorsPerTrack,
                      std::vector<uint8_t>& out) {
    // The whole geometry must fit the fixed output buffer, because the track pointers below are
    // not checked again.
    if (sides < 1 || sides > 2 || tracks < 1 || sectorsPerTrack < 1 || sectorsPerTrack > kMsaMaxSectorsPerTrack ||
        size_t(sides) * size_t(tracks) * size_t(sectorsPerTrack) * kSectorBytes > kMinImageBufferBytes)
        return "MSA image has an unsupported geometry";
    out.assign(kMinImageBufferBytes, 0);
    const size_t trackSize = size_t(sectorsPerTrack) * kSectorBytes;
    size_t pos = kMsaHeaderBytes;
    for (int i = 0; i < tracks * sides; ++i) {
        if (length < pos + 2) return "MSA image ends before its last track";
        size_t packed = size_t(file[pos]) << 8 | file[pos + 1];
        pos += 2;
        // The check above keeps pos within length, so this subtraction cannot wrap.
        if (packed > length - pos) return "MSA image ends before its last track";
        uint8_t* track = out.data() + size_t(i) * trackSize;
        if (packed == trackSize) {
            std::memcpy(track, file + pos, trackSize);
        } else {
            // Runs may count past the end of the track; the excess is dropped.
            size_t in = pos, end = pos + packed, written = 0;
            while (in < end && written < trackSize) {
                uint8_t b = file[in++];
                if (b != kRunMarker) {
                    track[written++] = b;
                    continue;
                }
                // A marker needs three more bytes: the value and a two-byte count.
                if (end - in < 3) return "MSA track data is damaged";
                uint8_t value = file[in];
                size_t count = size_t(file[in + 1]) << 8 | file[in + 2];
                in += 3;
                size_t n = count < trackSize - written ? count : trackSize - written;
                std::memset(track + written, value, n);
                written += n;
            }
        }
        // Moves by the stored length, even if the track filled up early; a track that unpacks
        // short keeps its zeros.
        pos += packed;
    }
    return nullptr;
}

std::vector<uint8_t> PackMsa(const uint8_t* image, int sides, int tracks, int sectorsPerTrack) {
    std::vector<uint8_t> file;
    WriteBigEndian16(0x0E0F, file);
    WriteBigEndian16(static_cast<uint16_t>(sectorsPerTrack), file);
    WriteBigEndian16(static_cast<uint16_t>(sides - 1), file);
    WriteBigEndian16(0, file);
    WriteBigEndian16(static_cast<uint16_t>(tracks - 1), file);
    const size_t trackSize = size_t(sectorsPerTrack) * kSectorBytes;
    std::vector<uint8_t> packed;
    // A pass starts below trackSize and adds at most four bytes, so the buffer never regrows.
    packed.reserve(trackSize + 4);
    for (int i = 0; i < sides * tracks; ++i) {
        const uint8_t* track = image + size_t(i) * trackSize;
        packed.clear();
        // Packing stops once it is no shorter than the raw track.
        for (size_t at = 0; at < trackSize && packed.size() < trackSize;) {
            uint8_t c = track[at];
            size_t run = 1;
            while (at + run < trackSize && track[at + run] == c) ++run;
            // A run costs four bytes, so five zeros become E5 00 00 05 while four stay literal.
            // The marker value is escaped even when single, or the decoder would take it for a
            // run.
            if (run > 4 || c == kRunMarker) {
                packed.push_back(kRunMarker);
                packed.push_back(c);
                WriteBigEndian16(static_cast<uint16_t>(run), packed);
                at += run;
            } else {
                packed.push_back(c);
                at += 1;
            }
        }
        if (packed.size() < trackSize) {
            WriteBigEndian16(static_cast<uint16_t>(packed.size()), file);
            file.insert(file.end(), packed.begin(), packed.end());
        } else {
            WriteBigEndian16(static_cast<uint16_t>(trackSize), file);
            file.insert(file.end(), track, track + trackSize);
        }
    }
    return file;
}
