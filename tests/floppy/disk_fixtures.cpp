// Fixture generators for the floppy tests.
#include "tests/floppy/disk_fixtures.h"

#include "tests/test_dir.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Builds floppy images in memory for the tests, byte by byte, and reads and writes them as files.
// RawImage fills a plain sector image from PatternByte, and the MSA, DIM and FDI makers wrap such
// an image, while MakeZip packs named byte strings. MakeFdiMfm cuts the image up with SectorOf and
// passes one stream per track side to MakeFdiTracks. Tracks and sides count from 0 and sectors
// from 1, with side 1 of a track stored right after side 0. Sides, tracks and sectors per track
// are passed beside the image and are not checked against it, so callers must give the same values
// throughout.
void Be16(Bytes& out, unsigned v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Le16(Bytes& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& out, uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

}  // namespace

// The first 64 bytes tell track, side and sector apart even in filled sectors. After them, two of
// every three sectors hold one repeated byte, which gives the packers long runs, and 0xE5 is also
// the MSA escape byte. Track 0, side 0, sector 1 gives kind 1, so it is all zeros from offset 64.
uint8_t PatternByte(int track, int side, int sector, int offset) {
    const int kind = (track + side + sector) % 3;
    if (offset >= 64 && kind == 0) return 0xE5;
    if (offset >= 64 && kind == 1) return uint8_t(track);
    switch (offset % 4) {
        case 0: return uint8_t(track);
        case 1: return uint8_t(side);
        case 2: return uint8_t(sector);
        default: return uint8_t(offset / 4);
    }
}

Bytes RawImage(int sides, int tracks, int spt) {
    Bytes image;
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < sides; ++h)
            for (int s = 1; s <= spt; ++s)
                for (int o = 0; o < 512; ++o) image.push_back(PatternByte(t, h, s, o));
    // The geometry goes over the pattern in the first sector, low byte first, so these bytes
    // differ from PatternByte. 2 sides of 80 tracks with 9 sectors make 1440, 0x05A0, stored as A0
    // 05. The image must not be empty.
    const unsigned total = unsigned(sides * tracks * spt);
    image[0x13] = uint8_t(total);
    image[0x14] = uint8_t(total >> 8);
    image[0x18] = uint8_t(spt);
    image[0x19] = 0;
    image[0x1A] = uint8_t(sides);
    image[0x1B] = 0;
    return image;
}

Bytes SectorOf(const Bytes& image, int sides, int spt, int track, int side, int sector) {
    // With 2 sides and 9 sectors, track 1, side 1, sector 1 is sector (1 * 2 + 1) * 9 + 0 = 27 of
    // the image, at byte 13824.
    const size_t at = ((size_t(track) * sides + side) * spt + sector - 1) * 512;
    return Bytes(image.begin() + long(at), image.begin() + long(at + 512));
}

Bytes MakeMsa(const Bytes& image, int sides, int tracks, int spt) {
    Bytes out;
    Be16(out, 0x0E0F);
    Be16(out, unsigned(spt));
    Be16(out, unsigned(sides - 1));
    Be16(out, 0);
    Be16(out, unsigned(tracks - 1));
    const size_t size = size_t(spt) * 512;
    for (int i = 0; i < sides * tracks; ++i) {
        const uint8_t* track = image.data() + i * size;
        Bytes packed;
        for (size_t at = 0; at < size;) {
            size_t run = 1;
            while (at + run < size && track[at + run] == track[at]) ++run;
            // A packed run takes four bytes, so shorter runs and runs of exactly four gain nothing
            // and stay literal. An 0xE5 is packed even when single, since a literal one would read
            // as the start of a run. Runs cross sector borders but end with the track: 448 bytes
            // of 0xE5 become E5 E5 01 C0.
            if (run > 4 || track[at] == 0xE5) {
                packed.insert(packed.end(), {0xE5, track[at]});
                Be16(packed, unsigned(run));
                at += run;
            } else {
                packed.push_back(track[at++]);
            }
        }
        // A stored length equal to the full track size marks an unpacked track, so packed data of
        // just that size must be stored raw too.
        if (packed.size() < size) {
            Be16(out, unsigned(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        } else {
            Be16(out, unsigned(size));
            out.insert(out.end(), track, track + size);
        }
    }
    return out;
}

Bytes MakeDim(const Bytes& image, int sides, int tracks, int spt) {
    Bytes out(32, 0);
    out[0] = out[1] = 0x42;
    out[0x08] = uint8_t(spt);
    // The highest track number, not the count: 80 tracks give 79.
    out[0x0C] = uint8_t(tracks - 1);
    out[0x0E] = uint8_t(sides);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// The track table starts at 0x98 with two bytes per track side, so the 0x200 byte header has room
// for 180 entries. The callers fill it without a bounds check.
static Bytes FdiHeader(int sides, int tracks) {
    Bytes out(0x200, 0);
    const char* signature = "Formatted Disk Image file";
    std::copy(signature, signature + 25, out.begin());
    out[0x8E] = uint8_t((tracks - 1) >> 8);
    out[0x8F] = uint8_t(tracks - 1);
    out[0x90] = uint8_t(sides - 1);
    return out;
}

Bytes MakeFdiPlain(const Bytes& image, int sides, int tracks, int type) {
    // The type alone sets the sectors per track, so the image must be laid out to match: 9 for
    // type 3, 10 for the others.
    const int spt = type == 3 ? 9 : 10;
    Bytes out = FdiHeader(sides, tracks);
    for (int i = 0; i < sides * tracks; ++i) {
        out[0x98 + 2 * i] = uint8_t(type);
        // The length is in blocks of 256 bytes, two to a sector.
        out[0x99 + 2 * i] = uint8_t(spt * 2);
    }
    out.insert(out.end(), image.begin(), image.begin() + long(size_t(sides) * tracks * spt * 512));
    return out;
}

Bytes MakeFdiTracks(int sides, int tracks, const std::vector<Bytes>& streams) {
    Bytes out = FdiHeader(sides, tracks);
    for (size_t i = 0; i < streams.size(); ++i) {
        Bytes track = streams[i];
        // The table holds lengths as whole 256 byte blocks in one byte, so a stream is padded with
        // zeros and may have at most 255 blocks. 5000 bytes grow to 5120, stored as 20.
        track.resize((track.size() + 255) / 256 * 256, 0);
        out[0x98 + 2 * i] = 0xE2;
        out[0x99 + 2 * i] = uint8_t(track.size() / 256);
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

Bytes MakeFdiMfm(const Bytes& image, int sides, int tracks, int spt) {
    std::vector<Bytes> streams;
    for (int t = 0; t < tracks; ++t) {
        for (int h = 0; h < sides; ++h) {
            Bytes c = {0x00, 0x08, 0x4E, 0x4E, 0x00};  // MFM, a gap, a no-op
            for (int s = 1; s <= spt; ++s) {
                Bytes data = SectorOf(image, sides, spt, t, h, s);
                // The sector number picks one of four ways to introduce the data, so a track of
                // four or more sectors uses them all. The 2 is the size code for 512 bytes, 128 <<
                // 2.
                switch (s % 4) {
                    case 0: c.insert(c.end(), {0x15, uint8_t(s), 0x19}); break;
                    case 1: c.insert(c.end(), {0x1D, uint8_t(s)}); break;
                    case 2: c.insert(c.end(), {0x1C, uint8_t(t), uint8_t(h), uint8_t(s), 2}); break;
                    default:
                        // ID, then 16 bits of gap, then a sized data field.
                        c.insert(c.end(),
                                 {0x13, uint8_t(t), uint8_t(h), uint8_t(s), 2, 0x0A, 0x00, 0x10, 0xAA, 0xAA, 0x1A, 2});
                        break;
                }
                c.insert(c.end(), data.begin(), data.end());
            }
            // Must come last, ahead of the zero padding that MakeFdiTracks adds.
            c.push_back(0xFF);
            streams.push_back(c);
        }
    }
    return MakeFdiTracks(sides, tracks, streams);
}

Bytes RawDeflate(const Bytes& data, int level, int strategy) {
    z_stream z{};
    // Negative window bits give a bare deflate stream without the zlib header and checksum, as ZIP
    // members need.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // The output has room for the worst case, so one call must finish the stream.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

Bytes MakeZip(const std::vector<ZipMember>& members) {
    Bytes out, directory;
    for (const ZipMember& m : members) {
        // Any method but 8 stores the data as it is under the number given, so a test can name a
        // method that does not fit the data.
        const Bytes data = m.method == 8 ? RawDeflate(m.data, 6) : m.data;
        uint32_t crc = uint32_t(crc32(0, m.data.data(), uInt(m.data.size())));
        // The checksum is of the unpacked data. A wrong one, like overridden sizes, goes into both
        // headers, which therefore agree with each other.
        if (m.badCrc) crc ^= 0x01020304;
        const uint32_t csize = m.overrideSizes ? m.compressedSize : uint32_t(data.size());
        const uint32_t usize = m.overrideSizes ? m.uncompressedSize : uint32_t(m.data.size());
        // Taken before the local header is added, as the directory entry must point at that
        // header.
        const uint32_t offset = uint32_t(out.size());
        // Both headers share the fields from "version needed" to the name length.
        auto shared = [&](Bytes& to) {
            Le16(to, 20);
            Le16(to, m.flags);
            Le16(to, unsigned(m.method));
            Le16(to, 0);
            // The lowest valid DOS date: month 1 and day 1 give 1 << 5 | 1 = 0x21.
            Le16(to, 0x21);
            Le32(to, crc);
            Le32(to, csize);
            Le32(to, usize);
            Le16(to, unsigned(m.name.size()));
        };
        Le32(out, 0x04034B50);
        shared(out);
        Le16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), data.begin(), data.end());
        Le32(directory, 0x02014B50);
        Le16(directory, 20);
        shared(directory);
        // Extra field length, comment length, disk number and internal attributes.
        for (int i = 0; i < 4; ++i) Le16(directory, 0);
        Le32(directory, 0);
        Le32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const uint32_t directoryOffset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Le32(out, 0x06054B50);
    Le16(out, 0);
    Le16(out, 0);
    Le16(out, unsigned(members.size()));
    Le16(out, unsigned(members.size()));
    Le32(out, uint32_t(directory.size()));
    Le32(out, directoryOffset);
    Le16(out, 0);
    return out;
}

TempDir::TempDir() : path_(TestDir::MakeFolder("floppy-")) {}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so tests can compare the list only once it is
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream failed as well, so this one check covers both steps.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives empty bytes, not an error.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lays out a track as the bytes fed to a WD1772 Write Track command, where F5 is written as a sync
// byte and a single F7 as two checksum bytes. Without IDs only the data fields are there.
Bytes RawTrack(int track, int side, const std::vector<Bytes>& sectors, bool withIds) {
    Bytes raw(60, 0x4E);
    for (size_t i = 0; i < sectors.size(); ++i) {
        if (withIds) {
            raw.insert(raw.end(), 12, 0x00);
            raw.insert(raw.end(), {0xF5, 0xF5, 0xF5, 0xFE, uint8_t(track), uint8_t(side), uint8_t(i + 1), 2, 0xF7});
            raw.insert(raw.end(), 22, 0x4E);
        }
        raw.insert(raw.end(), 12, 0x00);
        raw.insert(raw.end(), {0xF5, 0xF5, 0xF5, 0xFB});
        raw.insert(raw.end(), sectors[i].begin(), sectors[i].end());
        raw.push_back(0xF7);
        raw.insert(raw.end(), 24, 0x4E);
    }
    // Fills up the track with gap bytes, but also cuts a longer one: 10 sectors of 512 bytes with
    // IDs take 60 + 10 * 596 = 6020 bytes and fit, 11 would not.
    raw.resize(6250, 0x4E);
    return raw;
}
