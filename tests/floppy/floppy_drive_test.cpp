// The drive object: every format read back sector by sector, bad files
// refused, write-back, track formatting and the FDI record lookup.
#include "floppy/floppy_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "floppy/fdc.h"
#include "machine/memory.h"
#include "ui/osd.h"
#include "floppy/msa_image.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "tests/mounts.h"
#include "tests/floppy/disk_fixtures.h"
#include "tests/full_tmpfs.h"
#include "tests/shared_folder.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"
#include "tests/working_folder.h"
#include "tests/standard_error.h"

namespace {

// The sector buffer holds the sector word-swapped; this undoes that.
Bytes SectorRead(const FloppyDrive& drive) {
    Bytes out(size_t(drive.lastSectorSize));
    for (size_t i = 0; i < out.size(); ++i) out[i] = drive.sectorBuffer[i ^ 1];
    return out;
}

// Puts bytes into ST RAM at an ST address and points the DMA there.
void PutInRam(uint32_t address, const Bytes& bytes) {
    AllocateEmulatedMemory();
    uint8_t* ram = g_ramBase;
    for (size_t i = 0; i < bytes.size(); ++i) ram[(address + i) ^ 1] = bytes[i];
    g_fdc.dmaAddress = int32_t(address);
}

void ExpectEverySector(FloppyDrive& drive, const Bytes& image, int sides, int tracks, int spt) {
    ASSERT_TRUE(drive.loaded);
    ASSERT_EQ(drive.sides, sides);
    ASSERT_EQ(drive.tracks, tracks);
    int mismatches = 0;
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < sides; ++h)
            for (int s = 1; s <= spt; ++s) {
                if (!drive.ReadSector(t, h, s) || SectorRead(drive) != SectorOf(image, sides, spt, t, h, s)) {
                    if (++mismatches < 5) ADD_FAILURE() << "sector " << t << "/" << h << "/" << s;
                }
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(drive.ReadSector(0, 0, spt + 1));
    EXPECT_FALSE(drive.ReadSector(0, 0, 0));
    EXPECT_FALSE(drive.ReadSector(tracks, 0, 1));
    EXPECT_FALSE(drive.ReadSector(0, sides, 1));
}

Bytes Sector(uint8_t seed) {
    Bytes s(512);
    for (int i = 0; i < 512; ++i) s[size_t(i)] = uint8_t(seed + i * 13);
    return s;
}

// image with the given sectors (by their place in the file) written over.
Bytes WithSectors(Bytes image, const std::vector<std::pair<size_t, Bytes>>& sectors) {
    for (const auto& [at, sector] : sectors) std::copy(sector.begin(), sector.end(), image.begin() + long(at * 512));
    return image;
}

// Whether some open of the file other than this one holds its lock.
bool LockedElsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The name of the new file a failed save kept the run's changes in, after
// checking it: in `folder`, named after the image (disk.st gives
// disk.unsaved-DATE-TIME.st) and holding exactly `ours`; the drive has let
// the disk go. Empty when no file was kept.
std::string KeptName(const FloppyDrive& drive, const std::string& folder, const std::string& image, const Bytes& ours) {
    EXPECT_FALSE(drive.loaded) << "the disk whose changes were kept stayed in the drive";
    EXPECT_FALSE(drive.keptIn.empty()) << "the run's changes were not kept";
    if (drive.keptIn.empty()) return {};
    const std::filesystem::path kept = std::filesystem::absolute(drive.keptIn);
    EXPECT_EQ(std::filesystem::canonical(kept.parent_path()), std::filesystem::canonical(folder)) << drive.keptIn;
    const std::string name = kept.filename().string();
    const size_t dot = image.rfind('.');
    EXPECT_TRUE(name.starts_with(image.substr(0, dot) + ".unsaved-") && name.ends_with(image.substr(dot))) << name;
    EXPECT_TRUE(ReadFile(drive.keptIn) == ours) << drive.keptIn << " holds other bytes than the run's";
    return name;
}

}  // namespace

// Every format of the same disk reads back sector for sector.
TEST(FloppyDrive, EveryFormatReadsBackEverySector) {
    TempDir dir;
    const Bytes raw9 = RawImage(2, 80, 9), raw10 = RawImage(2, 80, 10);
    struct Case {
        const char* name;
        std::string file;  // relative to the folder, maybe inside an archive
        Bytes bytes;       // written to the first component of `file`
        const Bytes* image;
        int spt;
        DiskImageFormat format;
        int writable;
    };
    const Case cases[] = {
        {"raw", "disk.st", raw9, &raw9, 9, DiskImageSt, 1},
        {"msa", "disk.msa", MakeMsa(raw9, 2, 80, 9), &raw9, 9, DiskImageMsa, 1},
        {"dim", "disk.dim", MakeDim(raw9, 2, 80, 9), &raw9, 9, DiskImageDim, 0},
        {"fdi type 3", "disk3.fdi", MakeFdiPlain(raw9, 2, 80, 3), &raw9, 9, DiskImageFdi, 0},
        {"fdi type 4", "disk4.fdi", MakeFdiPlain(raw10, 2, 80, 4), &raw10, 10, DiskImageFdi, 0},
        {"fdi type 0xE2", "diske2.fdi", MakeFdiMfm(raw9, 2, 80, 9), &raw9, 9, DiskImageFdi, 0},
        {"zip stored raw", "s.zip/DISK.ST", MakeZip({{"DISK.ST", raw9, 0}}), &raw9, 9, DiskImageSt, 0},
        {"zip deflated raw", "d.zip/DISK.ST", MakeZip({{"README", {1, 2}, 8}, {"DISK.ST", raw9, 8}}), &raw9, 9,
         DiskImageSt, 0},
        {"zip deflated msa", "m.zip/DISK.MSA", MakeZip({{"DISK.MSA", MakeMsa(raw9, 2, 80, 9), 8}}), &raw9, 9,
         DiskImageMsa, 0},
        {"zip deflated fdi", "f.zip/DISK.FDI", MakeZip({{"DISK.FDI", MakeFdiMfm(raw9, 2, 80, 9), 8}}), &raw9, 9,
         DiskImageFdi, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File(c.file.substr(0, c.file.find('/'))), c.bytes);
        FloppyDrive drive;
        g_mfpRegs[MfpReg::Gpip] = 0xFF;
        ASSERT_TRUE(drive.Insert(dir.File(c.file).c_str())) << (drive.errorText ? drive.errorText : "");
        EXPECT_EQ(g_mfpRegs[MfpReg::Gpip] & 0x20, 0);  // the controller's line is cleared
        EXPECT_EQ(drive.format, c.format);
        EXPECT_EQ(drive.writable, c.writable);
        ExpectEverySector(drive, *c.image, 2, 80, c.spt);
        DiskImageInfo info;
        ASSERT_TRUE(FloppyDrive::Identify(dir.File(c.file).c_str(), info));
        EXPECT_EQ(info.writable, c.writable);
        EXPECT_EQ(info.format, c.format);
    }
}

TEST(FloppyDrive, RecognitionByBootSectorAndBySize) {
    struct Case {
        const char* name;
        Bytes bytes;
        int sides, tracks, spt;
    };
    auto noBoot = [](int sectors) { return Bytes(size_t(sectors) * 512, 0x11); };
    const Case cases[] = {
        // 720 sectors a side are 80 tracks of 9 (they would divide by 10 too).
        {"1440 sectors without a boot sector", noBoot(1440), 2, 80, 9},
        {"720 sectors without a boot sector", noBoot(720), 1, 80, 9},
        {"the boot sector wins over the size rule", RawImage(2, 80, 9), 2, 80, 9},
        {"a 720 KB boot sector of 72 tracks of 10", RawImage(2, 72, 10), 2, 72, 10},
        {"11 sectors per track by size", Bytes(2 * 80 * 11 * 512, 0x22), 2, 80, 11},
        // Sizes of about 80 tracks: 9, then 10, then 11 sectors a track.
        {"800 sectors without a boot sector", noBoot(800), 1, 80, 10},
        {"1600 sectors without a boot sector", noBoot(1600), 2, 80, 10},
        {"1640 sectors without a boot sector", noBoot(1640), 2, 82, 10},
        {"1760 sectors without a boot sector", noBoot(1760), 2, 80, 11},
        {"79 tracks of 9", noBoot(2 * 79 * 9), 2, 79, 9},
        {"86 tracks of 10", noBoot(86 * 10), 1, 86, 10},
        // Other sizes: 11, else 10, else 9 sectors a track, whatever the tracks.
        {"900 sectors a side", noBoot(1800), 2, 90, 10},
        {"700 sectors on one side", noBoot(700), 1, 70, 10},
        {"78 tracks of 11", noBoot(2 * 78 * 11), 2, 78, 11},
        {"87 tracks of 9", noBoot(2 * 87 * 9), 2, 87, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskImageInfo info;
        ASSERT_TRUE(RecognizeDiskImage(c.bytes.data(), int64_t(c.bytes.size()), info));
        EXPECT_EQ(info.format, DiskImageSt);
        EXPECT_EQ(info.sides, c.sides);
        EXPECT_EQ(info.tracks, c.tracks);
        EXPECT_EQ(info.sectorsPerTrack, c.spt);
    }
}

TEST(FloppyDrive, FillPercentOfEachFormat) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    const Bytes msa = MakeMsa(raw, 2, 80, 9);
    WriteFile(dir.File("a.st"), raw);
    WriteFile(dir.File("a.msa"), msa);
    WriteFile(dir.File("a.dim"), MakeDim(raw, 2, 80, 9));
    WriteFile(dir.File("a.fdi"), MakeFdiPlain(raw, 2, 80, 3));
    const struct {
        const char* file;
        float percent;
    } cases[] = {{"a.st", 100.0f},
                 {"a.msa", float(msa.size()) * 100.0f / float(raw.size())},
                 {"a.dim", 100.0f},
                 {"a.fdi", 100.0f}};
    for (const auto& c : cases) {
        DiskImageInfo info;
        ASSERT_TRUE(FloppyDrive::Identify(dir.File(c.file).c_str(), info)) << c.file;
        EXPECT_NEAR(info.fillPercent, c.percent, 0.01) << c.file;
    }
}

TEST(FloppyDrive, MsaPackingRules) {
    auto packedTrack = [](const Bytes& track) {
        const Bytes file = PackMsa(track.data(), 1, 1, int(track.size() / 512));
        return Bytes(file.begin() + 12, file.end());  // after the header and the length
    };
    Bytes track(512, 0);
    for (size_t i = 0; i < track.size(); ++i) track[i] = uint8_t(i % 2 ? 0x10 : 0x20);  // no runs
    Bytes t = track;
    std::fill(t.begin(), t.begin() + 5, 0x33);  // a run of five
    const Bytes five = PackMsa(t.data(), 1, 1, 1);
    EXPECT_EQ(five[10] << 8 | five[11], 512 - 5 + 4);
    EXPECT_EQ(Bytes(five.begin() + 12, five.begin() + 16), (Bytes{0xE5, 0x33, 0x00, 0x05}));
    t = Bytes(512, 0x44);
    std::fill(t.begin() + 4, t.end(), 0);
    for (size_t i = 300; i < 512; ++i) t[i] = uint8_t(i);
    const Bytes p = packedTrack(t);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x44, 0x44, 0x44, 0x44}));  // a run of four stays literal
    t = Bytes(512, 0);
    t[0] = 0xE5;
    const Bytes e = packedTrack(t);
    EXPECT_EQ(Bytes(e.begin(), e.begin() + 4), (Bytes{0xE5, 0xE5, 0x00, 0x01}));
    // A track that would not shrink is stored with the track's size, raw.
    Bytes nine(9 * 512);
    for (size_t i = 0; i < nine.size(); ++i) nine[i] = uint8_t(i * 7 % 251);
    const Bytes stored = PackMsa(nine.data(), 1, 1, 9);
    EXPECT_EQ(stored[10] << 8 | stored[11], 4608);
    EXPECT_EQ(Bytes(stored.begin() + 12, stored.end()), nine);
    // The packer's output unpacks to the same sectors.
    const Bytes disk = RawImage(2, 80, 9);
    const Bytes packed = PackMsa(disk.data(), 2, 80, 9);
    Bytes flat;
    ASSERT_EQ(DecodeMsa(packed.data(), packed.size(), 2, 80, 9, flat), nullptr);
    EXPECT_TRUE(Bytes(flat.begin(), flat.begin() + long(disk.size())) == disk);
}

// The end of a packed track: a run needs the marker and three more bytes
// (value, count high, count low) inside the track's packed length, even where
// the file goes on after it; the packed length must fit in the file.
TEST(FloppyDrive, MsaRunAtTheEndOfAPackedTrack) {
    const struct {
        const char* name;
        Bytes track;      // the packed track data
        Bytes after;      // more file after the track
        int lengthExtra;  // added to the packed length in the track's header
        bool ok;
    } cases[] = {
        {"a run that fills the track", {0xE5, 0x11, 0x02, 0x00}, {}, 0, true},
        {"a literal, then a run to the end", {0xAA, 0xE5, 0x11, 0x01, 0xFF}, {0x55}, 0, true},
        {"a marker and two bytes", {0xE5, 0x11, 0x02}, {}, 0, false},
        {"a marker and two bytes, more file after", {0xAA, 0xE5, 0x11, 0x02}, {0x00, 0x10}, 0, false},
        {"a marker and one byte", {0xAA, 0xE5, 0x11}, {0x02, 0x00}, 0, false},
        {"a marker alone", {0xAA, 0xE5}, {0x11, 0x02, 0x00}, 0, false},
        {"a length one past the file", {0xE5, 0x11, 0x02, 0x00}, {}, 1, false},
    };
    for (const auto& c : cases) {
        Bytes file(10, 0);
        const size_t length = c.track.size() + size_t(c.lengthExtra);
        file.push_back(uint8_t(length >> 8));
        file.push_back(uint8_t(length));
        file.insert(file.end(), c.track.begin(), c.track.end());
        file.insert(file.end(), c.after.begin(), c.after.end());
        Bytes flat;
        const char* error = DecodeMsa(file.data(), file.size(), 1, 1, 1, flat);
        if (!c.ok) {
            EXPECT_NE(error, nullptr) << c.name;
            continue;
        }
        ASSERT_EQ(error, nullptr) << c.name << ": " << error;
        const uint8_t first = c.track[0] == 0xE5 ? 0x11 : 0xAA;
        EXPECT_EQ(flat[0], first) << c.name;
        EXPECT_EQ(std::count(flat.begin() + 1, flat.begin() + 512, 0x11), 511) << c.name;
    }
}

// Bad files: the insert fails, the drive stays empty, an error text says
// why, and no file is opened or written outside the archive.
TEST(FloppyDrive, BadFilesLeaveTheDriveEmpty) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    const Bytes msa = MakeMsa(raw, 2, 80, 9);
    Bytes truncatedMsa(msa.begin(), msa.begin() + 3000);
    Bytes zeroSpt = msa;
    zeroSpt[2] = zeroSpt[3] = 0;
    Bytes fdiHead = MakeFdiPlain(raw, 2, 80, 3);
    fdiHead[0x90] = 0xFF;
    Bytes fdiPages = MakeFdiPlain(raw, 2, 80, 3);
    fdiPages[0x99 + 2 * 5] = 0;
    Bytes dimSides = MakeDim(raw, 2, 80, 9);
    dimSides[0x0E] = 0;
    ZipMember huge{"HUGE.ST", RawImage(1, 1, 9), 8};
    huge.overrideSizes = true;
    huge.compressedSize = uint32_t(RawDeflate(huge.data, 6).size());
    huge.uncompressedSize = 0xFFFFFFF0;
    ZipMember wrap{"W.ST", raw, 0};
    wrap.overrideSizes = true;
    wrap.compressedSize = wrap.uncompressedSize = uint32_t(0x100000000ull - 34);
    ZipMember crc{"CRC.ST", raw, 8};
    crc.badCrc = true;
    ZipMember secret{"SECRET.ST", raw, 0};
    secret.flags = 1;
    Bytes unknown(4000, 0x5A);
    unknown.resize(4001);
    const std::vector<Bytes> mfmStreams = {{0x01, 0x15, 0x01, 0xFF}};
    const Bytes notMfm = MakeFdiTracks(1, 1, mfmStreams);
    const Bytes noEnd = MakeFdiTracks(1, 1, {{0x00, 0x15, 0x01, 0x00}});
    const Bytes onlyEnd = MakeFdiTracks(1, 1, {{0x00, 0xFF}});
    Bytes bigCode = {0x00, 0x1A, 0x07};
    bigCode.resize(3 + 16384, 0x11);
    bigCode.push_back(0xFF);
    const Bytes bigSize = MakeFdiTracks(1, 1, {bigCode});
    WriteFile(dir.File("outside.st"), raw);
    std::filesystem::create_directory(dir.File("sub"));
    struct Case {
        const char* name;
        const char* file;  // written when bytes are given
        Bytes bytes;
        const char* insertPath;
    };
    const Case cases[] = {
        {"truncated MSA", "t.msa", truncatedMsa, "t.msa"},
        {"MSA with zero sectors per track", "z.msa", zeroSpt, "z.msa"},
        {"FDI last head 0xFF", "h.fdi", fdiHead, "h.fdi"},
        {"FDI track of 0 pages", "p.fdi", fdiPages, "p.fdi"},
        {"FDI that is not MFM", "m.fdi", notMfm, "m.fdi"},
        {"FDI track without its end command", "e.fdi", noEnd, "e.fdi"},
        {"FDI track with nothing before its end", "o.fdi", onlyEnd, "o.fdi"},
        {"FDI sector larger than the sector buffer", "b.fdi", bigSize, "b.fdi"},
        {"DIM with 0 sides", "s.dim", dimSides, "s.dim"},
        {"a 4 GB size claim", "huge.zip", MakeZip({huge}), "huge.zip/HUGE.ST"},
        {"a wrapping ZIP offset", "wrap.zip", MakeZip({wrap, {"NEXT.ST", raw, 0}}), "wrap.zip/NEXT.ST"},
        {"a bad CRC", "crc.zip", MakeZip({crc}), "crc.zip/CRC.ST"},
        {"an encrypted member", "secret.zip", MakeZip({secret}), "secret.zip/SECRET.ST"},
        {"a member named with ..", "sub/dots.zip", MakeZip({{"x.st", raw, 0}}), "sub/dots.zip/../outside.st"},
        {"a member named with .. and backslashes", "sub/back.zip", MakeZip({{"x.st", raw, 0}}),
         "sub/back.zip\\..\\outside.st"},
        {"an unknown format", "u.st", unknown, "u.st"},
        {"a file shorter than a sector", "short.st", Bytes(100, 0), "short.st"},
        {"a missing file", nullptr, {}, "missing.st"},
        {"an empty path", nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) WriteFile(dir.File(c.file), c.bytes);
        const auto before = dir.List();
        FloppyDrive drive;
        const std::string path = *c.insertPath ? dir.File(c.insertPath) : "";
        EXPECT_FALSE(drive.Insert(path.c_str()));
        EXPECT_FALSE(drive.loaded);
        EXPECT_TRUE(drive.image.empty());
        ASSERT_NE(drive.errorText, nullptr);
        EXPECT_GT(std::strlen(drive.errorText), 5u);
        EXPECT_FALSE(drive.ReadSector(0, 0, 1));
        EXPECT_FALSE(drive.WriteSector(0, 0, 1));
        EXPECT_EQ(dir.List(), before);
    }
    EXPECT_TRUE(ReadFile(dir.File("outside.st")) == raw);
}

// The reason a file does not load, as Identify and Insert give it: what the
// system said of a file that does not open (a FIFO or a folder is refused
// before it is read), and the size limit before any format test, for a plain
// file (sparse here) and for a ZIP member alike.
TEST(FloppyDrive, AFileThatDoesNotLoadSaysWhy) {
    TempDir dir;
    constexpr uintmax_t Limit = 16 * 1024 * 1024;
    std::filesystem::create_directory(dir.File("folder.st"));
    ASSERT_EQ(mkfifo(dir.File("fifo.st").c_str(), 0600), 0);
    for (const char* name : {"limit.st", "big.st", "big.msa"}) WriteFile(dir.File(name), {});
    std::filesystem::resize_file(dir.File("limit.st"), Limit);
    std::filesystem::resize_file(dir.File("big.st"), Limit + 512);
    WriteFile(dir.File("big.msa"), MakeMsa(RawImage(2, 80, 9), 2, 80, 9));
    std::filesystem::resize_file(dir.File("big.msa"), Limit + 1);
    WriteFile(dir.File("big.zip"), MakeZip({{"BIG.ST", Bytes(Limit + 512, 0), 8}, {"OK.ST", Bytes(Limit, 0), 8}}));
    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"missing.st", "Unable to open the disk image file: No such file or directory"},
        {"folder.st", "Unable to open the disk image file: Not a regular file"},
        {"fifo.st", "Unable to open the disk image file: Not a regular file"},
        {"missing.zip/A.ST", "Unable to open the disk image file: No such file or directory"},
        {"limit.st", "Unknown disk image format"},
        {"big.st", "Disk image is too large: the limit is 16 MB"},
        {"big.msa", "Disk image is too large: the limit is 16 MB"},
        {"big.zip/BIG.ST", "Disk image is too large: the limit is 16 MB"},
        {"big.zip/OK.ST", "Unknown disk image format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = dir.File(c.path);
        DiskImageInfo info;
        const char* error = nullptr;
        EXPECT_FALSE(FloppyDrive::Identify(path.c_str(), info, &error));
        EXPECT_STREQ(error, c.why);
        FloppyDrive drive;
        EXPECT_FALSE(drive.Insert(path.c_str()));
        EXPECT_FALSE(drive.loaded);
        EXPECT_STREQ(drive.errorText, c.why);
    }
}

// A disk reached through a link in the middle of its name, in a folder
// anyone may write: through another user's link to a folder of root's,
// neither the disk nor the archive that holds one opens, and the drive says
// why in words that name the link and its owner; through root's own link
// both go in. (The tests of the reads in machine/ hold the other links.)
TEST(FloppyDrive, ADiskThroughAnotherUsersLinkInTheMiddleOfItsNameSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root; run the tests as root";
    TempDir dir;
    const std::string folder = dir.File("private");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteFile(folder + "/disk.st", RawImage(2, 80, 9));
    WriteFile(folder + "/disk.zip", MakeZip({{"DISK.ST", RawImage(2, 80, 9), 8}}));
    ASSERT_TRUE(SharedFolder::Make(dir.File("shared"), 0));
    for (const uid_t owner : {SharedFolder::Stranger, uid_t(0)}) {
        SCOPED_TRACE("the link of uid " + std::to_string(owner));
        const std::string link = dir.File("shared/of" + std::to_string(owner));
        ASSERT_TRUE(SharedFolder::Plant(link, folder, owner));
        const bool refused = owner != 0;
        const std::string words = SharedFolder::ThroughTheirLinkText(link, owner);
        for (const auto& [name, why] : {std::pair<std::string, std::string>{"disk.st", "the disk image file"},
                                        {"disk.zip/DISK.ST", "the ZIP archive"}}) {
            SCOPED_TRACE(name);
            FloppyDrive drive;
            EXPECT_EQ(drive.Insert((link + "/" + name).c_str()), !refused);
            EXPECT_EQ(drive.errorText != nullptr ? drive.errorText : "",
                      refused ? "Unable to open " + why + ": " + words : "");
        }
    }
}

TEST(FloppyDrive, AWrittenSectorIsSavedAtEject) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(dir.File("disk.st"), raw);
    FloppyDrive drive;
    ASSERT_TRUE(drive.Insert(dir.File("disk.st").c_str()));
    ASSERT_TRUE(drive.writable);
    const Bytes data = Sector(7);
    PutInRam(0x12340, data);
    ASSERT_TRUE(drive.WriteSector(41, 1, 5));
    EXPECT_TRUE(drive.modified);
    ASSERT_TRUE(drive.ReadSector(41, 1, 5));
    EXPECT_TRUE(SectorRead(drive) == data);
    EXPECT_FALSE(drive.WriteSector(41, 1, 10));  // outside the track: refused, nothing written
    EXPECT_FALSE(drive.WriteSector(41, 1, 0));
    EXPECT_FALSE(drive.WriteSector(80, 0, 1));
    ASSERT_TRUE(drive.Eject());
    EXPECT_FALSE(drive.loaded);
    Bytes expected = raw;
    std::copy(data.begin(), data.end(), expected.begin() + long(((41 * 2 + 1) * 9 + 4) * 512));
    EXPECT_TRUE(ReadFile(dir.File("disk.st")) == expected);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"disk.st"});  // no temporary file left behind
}

// An image reached through a link (relative, from another folder) is written
// back to the file the link leads to; the link stays.
TEST(FloppyDrive, AWrittenSectorIsSavedThroughALink) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("images"));
    std::filesystem::create_directory(dir.File("disks"));
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(dir.File("images/real.st"), raw);
    ASSERT_EQ(::chmod(dir.File("images/real.st").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("../images/real.st", dir.File("disks/disk.st").c_str()), 0);
    FloppyDrive drive;
    ASSERT_TRUE(drive.Insert(dir.File("disks/disk.st").c_str()));
    ASSERT_TRUE(drive.writable);
    PutInRam(0x4000, Sector(9));
    ASSERT_TRUE(drive.WriteSector(0, 0, 3));
    ASSERT_TRUE(drive.Eject());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("disks/disk.st")));
    Bytes expected = raw;
    std::copy_n(Sector(9).begin(), 512, expected.begin() + 2 * 512);
    EXPECT_TRUE(ReadFile(dir.File("images/real.st")) == expected);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("images/real.st").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::vector<std::string>{"real.st"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.File("images")))
            names.push_back(e.path().filename().string());
        return names;
    }());
}

TEST(FloppyDrive, AWrittenMsaSectorParsesBack) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(dir.File("disk.msa"), MakeMsa(raw, 2, 80, 9));
    FloppyDrive drive;
    ASSERT_TRUE(drive.Insert(dir.File("disk.msa").c_str()));
    PutInRam(0x8000, Sector(99));
    ASSERT_TRUE(drive.WriteSector(0, 0, 1));
    ASSERT_TRUE(drive.Insert(dir.File("disk.msa").c_str()));  // saves, then loads the saved file
    Bytes expected = raw;
    std::copy_n(Sector(99).begin(), 512, expected.begin());
    ExpectEverySector(drive, expected, 2, 80, 9);
}

// A save that fails where its changes cannot be kept in a new file either
// (neither beside the image nor in the working folder) keeps the image in the
// drive, modified, with its file's lock.
TEST(FloppyDrive, AFailedSaveKeepsTheImage) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("disks"));
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(dir.File("disks/disk.st"), raw);
    FloppyDrive drive;
    ASSERT_TRUE(drive.Insert(dir.File("disks/disk.st").c_str()));
    PutInRam(0x4000, Sector(3));
    ASSERT_TRUE(drive.WriteSector(2, 0, 2));
    // The folder stops taking new files: read-only for a normal user; root
    // ignores permissions, so for root the folder is replaced by a file.
    const bool root = geteuid() == 0;
    if (root) {
        std::filesystem::rename(dir.File("disks"), dir.File("moved"));
        WriteFile(dir.File("disks"), {1});
    } else {
        chmod(dir.File("disks").c_str(), 0555);
    }
    const GoneWorkingFolder nowhere;
    g_osdLines[0].active = 1;  // the start-up posts line 0 for the floppy messages
    EXPECT_FALSE(drive.Eject());
    EXPECT_TRUE(drive.loaded);
    EXPECT_TRUE(drive.modified);
    EXPECT_EQ(drive.keptIn, "");
    ASSERT_NE(drive.errorText, nullptr);
    EXPECT_EQ(g_osdLines[0].text, std::string("Disk not saved: ") + drive.errorText);
    EXPECT_TRUE(LockedElsewhere(dir.File(root ? "moved/disk.st" : "disks/disk.st")));
    EXPECT_FALSE(drive.Insert(dir.File("moved/disk.st").c_str()));  // the old disk is not thrown away
    EXPECT_TRUE(drive.loaded);
    ASSERT_TRUE(drive.ReadSector(2, 0, 2));
    EXPECT_TRUE(SectorRead(drive) == Sector(3));
    if (root) {
        std::filesystem::remove(dir.File("disks"));
        std::filesystem::rename(dir.File("moved"), dir.File("disks"));
    } else {
        chmod(dir.File("disks").c_str(), 0755);
        EXPECT_TRUE(ReadFile(dir.File("disks/disk.st")) == raw);
    }
    ASSERT_TRUE(drive.Eject());
    Bytes expected = raw;
    std::copy_n(Sector(3).begin(), 512, expected.begin() + (2 * 2 * 9 + 1) * 512);
    EXPECT_TRUE(ReadFile(dir.File("disks/disk.st")) == expected);
}

TEST(FloppyDrive, ReadOnlyFilesAndArchivesAreNeverWritten) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    const Bytes archive = MakeZip({{"DISK.ST", raw, 8}});
    WriteFile(dir.File("a.zip"), archive);
    WriteFile(dir.File("ro.st"), raw);
    chmod(dir.File("ro.st").c_str(), 0444);
    PutInRam(0x4000, Sector(5));
    for (const char* file : {"a.zip/DISK.ST", "ro.st"}) {
        SCOPED_TRACE(file);
        FloppyDrive drive;
        ASSERT_TRUE(drive.Insert(dir.File(file).c_str()));
        EXPECT_FALSE(drive.writable);
        // An archive is never written back, and that is no protection to tell.
        EXPECT_EQ(drive.protectedText != nullptr, std::string(file) == "ro.st");
        EXPECT_TRUE(drive.WriteSector(0, 0, 1));
        EXPECT_FALSE(drive.modified);
        drive.WriteTrack(0, 0);
        EXPECT_FALSE(drive.modified);
        EXPECT_TRUE(drive.Eject());
    }
    EXPECT_TRUE(ReadFile(dir.File("a.zip")) == archive);
    EXPECT_TRUE(ReadFile(dir.File("ro.st")) == raw);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.zip", "ro.st"}));
}

// An image whose folder takes no new files is inserted write-protected, with
// the reason: its write-back makes the new contents as a new file beside it,
// which would fail at eject. Root may write anywhere, so the drive runs as
// the unprivileged user.
TEST(FloppyDrive, AnImageInAFolderThatTakesNoFilesIsWriteProtected) {
    if (const std::string why = Unprivileged::CannotReach(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    std::filesystem::create_directory(dir.File("disks"));
    const std::string image = dir.File("disks/disk.st");
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(image, raw);
    ASSERT_EQ(chmod(image.c_str(), 0666), 0);  // the file itself may be written
    ASSERT_EQ(chmod(dir.File("disks").c_str(), 0555), 0);
    Unprivileged::LetIn();
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    PutInRam(0x4000, Sector(5));
    std::fflush(nullptr);
    const std::string seen = Unprivileged::Run([&image] {
        FloppyDrive drive;
        if (!drive.Insert(image.c_str())) return std::string("not inserted");
        std::string what = "writable " + std::to_string(drive.writable) + " (" +
                           (drive.protectedText ? drive.protectedText : "not protected") + ")";
        drive.WriteSector(0, 0, 1);
        what += ", modified " + std::to_string(drive.modified);
        what += drive.Eject() ? ", ejected" : ", not ejected";
        return what;
    });
    EXPECT_EQ(seen, std::string("writable 0 (") + AtomicFile::FolderClosedText + ": " + std::strerror(EACCES) +
                        "), modified 0, ejected");
    ASSERT_EQ(chmod(dir.File("disks").c_str(), 0755), 0);
    EXPECT_TRUE(ReadFile(image) == raw);
    EXPECT_EQ(std::vector<std::string>{"disk.st"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.File("disks")))
            names.push_back(e.path().filename().string());
        return names;
    }());
}

// A disk is written back only to the file it was read from. When by the
// eject its name leads elsewhere (a link to another file, another file put
// in its place, or nothing: the file read was renamed away), nothing is
// written through the name: the save fails, saying why, the run's changes go
// to a new file beside it, and the disk leaves the drive. A link to the very
// file read is that file.
TEST(FloppyDrive, OnlyTheFileReadIsWrittenBack) {
    const Bytes raw = RawImage(2, 80, 9);
    const Bytes victim(1000, 'v');
    const Bytes other = RawImage(2, 80, 10);
    struct Case {
        const char* name;
        // After the insert, once the file read has been renamed to read.st.
        std::function<void(const TempDir&)> swap;
        bool written;
        const char* untouched;  // a file that keeps its bytes, or null
        const Bytes* untouchedBytes;
        bool link;                       // disk.st stays a link
        std::vector<std::string> files;  // the folder afterwards
        std::string why;                 // of a failed save
    };
    const Case cases[] = {
        {"a link to another file",
         [&](const TempDir& d) {
             WriteFile(d.File("victim.txt"), victim);
             ASSERT_EQ(::symlink("victim.txt", d.File("disk.st").c_str()), 0);
         },
         false,
         "victim.txt",
         &victim,
         true,
         {"disk.st", "read.st", "victim.txt"},
         AtomicFile::ChangedText},
        {"another file in its place",
         [&](const TempDir& d) { WriteFile(d.File("disk.st"), other); },
         false,
         "disk.st",
         &other,
         false,
         {"disk.st", "read.st"},
         AtomicFile::ChangedText},
        {"nothing in its place",
         [](const TempDir&) {},
         false,
         nullptr,
         nullptr,
         false,
         {"read.st"},
         std::strerror(ENOENT)},
        {"a link to the file read",
         [](const TempDir& d) { ASSERT_EQ(::symlink("read.st", d.File("disk.st").c_str()), 0); },
         true,
         nullptr,
         nullptr,
         true,
         {"disk.st", "read.st"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string disk = dir.File("disk.st");
        WriteFile(disk, raw);
        FloppyDrive drive;
        ASSERT_TRUE(drive.Insert(disk.c_str()));
        ASSERT_TRUE(drive.writable);
        PutInRam(0x4000, Sector(21));
        ASSERT_TRUE(drive.WriteSector(0, 0, 1));
        std::filesystem::rename(disk, dir.File("read.st"));
        c.swap(dir);
        const Bytes ours = WithSectors(raw, {{0, Sector(21)}});
        std::vector<std::string> files = c.files;
        if (c.written) {
            EXPECT_TRUE(drive.Eject()) << drive.errorText;
            EXPECT_EQ(drive.keptIn, "");
        } else {
            EXPECT_FALSE(drive.Eject());
            EXPECT_EQ(drive.WriteBackFailure(),
                      "The disk image " + disk + " could not be written back:\n" + c.why + ".");
            files.push_back(KeptName(drive, dir.path(), "disk.st", ours));
            std::sort(files.begin(), files.end());
        }
        EXPECT_TRUE(ReadFile(dir.File("read.st")) == (c.written ? ours : raw));
        if (c.untouched) {
            EXPECT_TRUE(ReadFile(dir.File(c.untouched)) == *c.untouchedBytes) << c.untouched << " was written";
        }
        EXPECT_EQ(std::filesystem::is_symlink(disk), c.link);
        EXPECT_EQ(dir.List(), files);
    }
}

// Each insert writes back to the file it read, and each save to the file
// the one before made: the same name inserted again after its save (which
// put a new file in the old one's place), then another disk, saved twice.
TEST(FloppyDrive, EachInsertWritesBackToTheFileItRead) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(dir.File("disk.st"), raw);
    WriteFile(dir.File("other.st"), raw);
    FloppyDrive drive;
    const std::string disk = dir.File("disk.st"), other = dir.File("other.st");
    ASSERT_TRUE(drive.Insert(disk.c_str()));
    PutInRam(0x4000, Sector(1));
    ASSERT_TRUE(drive.WriteSector(0, 0, 1));
    ASSERT_TRUE(drive.Insert(disk.c_str())) << drive.errorText;
    ASSERT_TRUE(drive.writable);
    PutInRam(0x4000, Sector(2));
    ASSERT_TRUE(drive.WriteSector(0, 0, 2));
    ASSERT_TRUE(drive.Insert(other.c_str())) << drive.errorText;
    PutInRam(0x4000, Sector(3));
    ASSERT_TRUE(drive.WriteSector(0, 0, 3));
    // A save keeps the disk in the drive; the next one replaces the file the
    // first made.
    ASSERT_TRUE(drive.Save()) << drive.errorText;
    PutInRam(0x4000, Sector(4));
    ASSERT_TRUE(drive.WriteSector(0, 0, 4));
    ASSERT_TRUE(drive.Eject()) << drive.errorText;
    Bytes expected = raw;
    std::copy_n(Sector(1).begin(), 512, expected.begin());
    std::copy_n(Sector(2).begin(), 512, expected.begin() + 512);
    EXPECT_TRUE(ReadFile(disk) == expected);
    expected = raw;
    std::copy_n(Sector(3).begin(), 512, expected.begin() + 2 * 512);
    std::copy_n(Sector(4).begin(), 512, expected.begin() + 3 * 512);
    EXPECT_TRUE(ReadFile(other) == expected);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"disk.st", "other.st"}));
}

namespace {

// Another program writing into a file in place, as mcopy into an image or dd
// with conv=notrunc does: the same file, with other contents.
void WriteInPlace(const std::string& path, off_t at, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    ::close(fd);
}

timespec ModifiedAt(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

void SetModified(const std::string& path, timespec at) {
    const timespec times[2] = {{0, UTIME_OMIT}, at};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Waits until a twentieth of a second into the next second, so that what
// follows at once happens within one second of the file system's times.
void WaitForAFreshSecond() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::this_thread::sleep_for(std::chrono::nanoseconds(1'050'000'000 - now.tv_nsec));
}

// The descriptors this process has open on the file, each with whether it is
// closed at an exec.
std::vector<bool> DescriptorsClosedAtExec(const std::string& path) {
    std::vector<bool> found;
    const std::filesystem::path file = std::filesystem::canonical(path);
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) != file) continue;
        const int flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
        found.push_back(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
    return found;
}

}  // namespace

// What another program writes into the image file while the disk is in the
// drive stays: the write-back refuses a file that no longer holds the bytes
// read, whatever the other program did to the file's time (set later, or
// back to the very nanosecond read, as touch -d, cp -p and rsync -t do), also
// where the time cannot show the write (a file system of whole-second times,
// the write in the second of the read), and also after the drive's own
// write-back. The save fails saying why, the run's changes go to a new file
// beside the image, and the disk leaves the drive.
TEST(FloppyDrive, AnotherProgramsWritesIntoTheImageAreKept) {
    const Bytes raw = RawImage(2, 80, 9);
    enum Time { SetLater, SetBack, Untouched };
    const struct {
        const char* name;
        off_t at;           // where the other program writes a sector
        Time time;          // what it does to the file's time afterwards
        bool savedFirst;    // the drive writes the disk back once before
        bool wholeSeconds;  // the disk is on a file system of whole-second times
    } cases[] = {
        {"a sector rewritten, the size the same", 5 * 512, SetLater, false, false},
        {"a sector added, the time set back", off_t(raw.size()), SetBack, false, false},
        {"a sector rewritten, the time set back to the nanosecond", 5 * 512, SetBack, false, false},
        {"a sector rewritten after the drive's own save", 5 * 512, SetLater, true, false},
        {"a sector rewritten in the second of the read, times of whole seconds", 5 * 512, Untouched, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string folder = dir.path();
        std::unique_ptr<WholeSecondTimes> wholeSeconds;
        if (c.wholeSeconds) {
            wholeSeconds = std::make_unique<WholeSecondTimes>();
            if (!wholeSeconds->Why().empty()) {
                std::printf("skipped \"%s\": %s\n", c.name, wholeSeconds->Why().c_str());
                continue;
            }
            folder = wholeSeconds->Path() + "/disks";
            std::filesystem::create_directory(folder);
            WaitForAFreshSecond();
        }
        const std::string disk = folder + "/disk.st";
        WriteFile(disk, raw);
        FloppyDrive drive;
        ASSERT_TRUE(drive.Insert(disk.c_str())) << drive.errorText;
        ASSERT_TRUE(drive.writable);
        PutInRam(0x4000, Sector(41));
        ASSERT_TRUE(drive.WriteSector(0, 0, 1));
        Bytes ours = WithSectors(raw, {{0, Sector(41)}});
        if (c.savedFirst) {
            ASSERT_TRUE(drive.Save()) << drive.errorText;
            PutInRam(0x4000, Sector(42));
            ASSERT_TRUE(drive.WriteSector(0, 0, 2));
            ours = WithSectors(ours, {{1, Sector(42)}});
        }
        timespec time = ModifiedAt(disk);
        if (c.wholeSeconds) {
            EXPECT_EQ(time.tv_nsec, 0) << "the file system keeps times finer than seconds";
        }
        WriteInPlace(disk, c.at, Sector(77));
        // A second on, however fine-grained the file system's times are.
        if (c.time == SetLater) time.tv_sec += 1;
        if (c.time != Untouched) SetModified(disk, time);
        const timespec now = ModifiedAt(disk);
        if (c.time != SetLater && (now.tv_sec != time.tv_sec || now.tv_nsec != time.tv_nsec))
            std::printf("note \"%s\": the file's time moved all the same, which shows the write\n", c.name);
        const Bytes theirs = ReadFile(disk);
        g_osdLines[0].active = 1;
        EXPECT_FALSE(drive.Eject());
        EXPECT_EQ(drive.WriteBackFailure(),
                  "The disk image " + disk + " could not be written back:\n" + AtomicFile::ModifiedText + ".");
        const std::string kept = KeptName(drive, folder, "disk.st", ours);
        EXPECT_EQ(g_osdLines[0].text, "Disk not saved, kept in " + kept + ": " + AtomicFile::ModifiedText)
            << "the floppy line";
        EXPECT_TRUE(ReadFile(disk) == theirs);
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"disk.st", kept}));
    }
}

// Where the write-back fails and the image's folder takes no new file either
// (the disk is full; the folder was closed to new files after the insertion),
// the run's changes go to a new file in the working folder, which holds
// exactly them; the floppy line names it, and the disk leaves the drive. The
// closed folder stops root too only as the unprivileged user, who runs the
// drive then; the full disk is a small tmpfs of the test's, which needs root.
TEST(FloppyDrive, TheRunsChangesGoToTheWorkingFolderWhereTheImagesTakesNoFile) {
    const Bytes raw = RawImage(1, 80, 9);
    const Bytes ours = WithSectors(raw, {{0, Sector(12)}});
    const struct {
        const char* name;
        bool full;  // else the folder is closed
        std::string why;
    } cases[] = {
        {"the disk full", true, std::strerror(ENOSPC)},
        {"the folder closed since the insertion", false,
         std::string(AtomicFile::FolderClosedText) + ": " + std::strerror(EACCES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string work = dir.File("work");
        std::string folder = dir.File("disks");
        std::unique_ptr<FullTmpfs> disks;
        if (c.full) {
            disks = std::make_unique<FullTmpfs>(2 * raw.size() + 64 * 1024);  // the image and its new copy
            if (!disks->Mounted()) {
                std::printf("skipped \"%s\": %s\n", c.name, disks->Why().c_str());
                continue;
            }
            folder = disks->Path();
        } else if (const std::string why = Unprivileged::CannotReach(); !why.empty()) {
            std::printf("skipped \"%s\": %s\n", c.name, why.c_str());
            continue;
        } else {
            std::filesystem::create_directory(folder);
        }
        std::filesystem::create_directory(work);
        const std::string image = folder + "/disk.st";
        WriteFile(image, raw);
        if (!c.full) {
            Unprivileged::Give(folder);
            Unprivileged::Give(work);
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        }
        PutInRam(0x4000, Sector(12));
        auto run = [&]() -> std::string {
            const WorkingFolder in(work);
            if (!in.Why().empty()) return in.Why();
            FloppyDrive drive;
            if (!drive.Insert(image.c_str())) return std::string("not inserted: ") + drive.errorText;
            if (!drive.writable) return std::string("write-protected: ") + drive.protectedText;
            drive.WriteSector(0, 0, 1);
            if (c.full ? !disks->Fill() : ::chmod(folder.c_str(), 0555) != 0)
                return "the write-back cannot be made to fail";
            g_osdLines[0].active = 1;
            std::string what = drive.Eject() ? "ejected" : "not ejected";
            what += ", loaded " + std::to_string(drive.loaded) + ", kept in '" + drive.keptIn + "', told '" +
                    g_osdLines[0].text + "'";
            if (!c.full) ::chmod(folder.c_str(), 0755);
            return what;
        };
        const std::string seen = c.full ? run() : Unprivileged::Run(run);
        const std::vector<std::string> there = Names(work);
        ASSERT_EQ(there.size(), 1u) << seen;
        const std::string& kept = there[0];
        EXPECT_TRUE(kept.starts_with("disk.unsaved-") && kept.ends_with(".st")) << kept;
        EXPECT_EQ(seen, "not ejected, loaded 0, kept in '" + work + "/" + kept + "', told 'Disk not saved, kept in " +
                            kept + ": " + c.why + "'");
        EXPECT_TRUE(ReadFile(work + "/" + kept) == ours) << "the new file holds other bytes than the run's";
        EXPECT_TRUE(ReadFile(image) == raw);
        EXPECT_EQ(Names(folder),
                  c.full ? (std::vector<std::string>{"disk.st", "fill"}) : std::vector<std::string>{"disk.st"});
    }
}

// While a writable image is in a drive, the drive holds its file's lock: a
// second drive given it (in this process; the lock of one open of a file
// keeps out every other open, of this process or another) gets it
// write-protected, says why, and writes nothing back. A failed save whose
// changes are kept in a new file lets the disk and its lock go; once the
// first drive has let the disk go, the disk goes in writable again, also in
// the drive that had it. The descriptor that holds the lock
// is closed at an exec: a program the emulator starts does not keep it.
TEST(FloppyDrive, AnImageAnotherDriveHoldsGoesInWriteProtected) {
    TempDir dir;
    const std::string disk = dir.File("disk.st");
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(disk, raw);
    FloppyDrive first, second;
    ASSERT_TRUE(first.Insert(disk.c_str())) << first.errorText;
    ASSERT_TRUE(first.writable);
    EXPECT_TRUE(LockedElsewhere(disk));
    EXPECT_EQ(DescriptorsClosedAtExec(disk), std::vector<bool>{true});
    PutInRam(0x4000, Sector(51));
    ASSERT_TRUE(first.WriteSector(0, 0, 1));

    std::fflush(nullptr);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(second.Insert(disk.c_str())) << second.errorText;
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(second.writable);
    EXPECT_STREQ(second.protectedText, FloppyDrive::HeldText);
    EXPECT_EQ(told, ProgramSays("drive A: " + disk + " is write-protected: " + FloppyDrive::HeldText + "\n"));
    PutInRam(0x4000, Sector(52));
    second.WriteSector(0, 0, 2);
    EXPECT_FALSE(second.modified);
    EXPECT_TRUE(second.Eject());
    EXPECT_TRUE(ReadFile(disk) == raw);

    // The user's read-only mark makes the first drive's save fail.
    ASSERT_EQ(::chmod(disk.c_str(), 0444), 0);
    EXPECT_FALSE(first.Eject());
    const std::string kept = KeptName(first, dir.path(), "disk.st", WithSectors(raw, {{0, Sector(51)}}));
    EXPECT_FALSE(LockedElsewhere(disk));
    ASSERT_EQ(::chmod(disk.c_str(), 0644), 0);
    EXPECT_TRUE(ReadFile(disk) == raw);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"disk.st", kept}));

    // The first drive has let the disk go: it goes into the second writable,
    // again when the second takes it anew, and into the first once the
    // second has let it go.
    for (int insert = 0; insert < 2; ++insert) {
        ASSERT_TRUE(second.Insert(disk.c_str())) << second.errorText;
        EXPECT_TRUE(second.writable);
        EXPECT_EQ(second.protectedText, nullptr);
    }
    EXPECT_TRUE(LockedElsewhere(disk));
    ASSERT_TRUE(second.Eject());
    ASSERT_TRUE(first.Insert(disk.c_str())) << first.errorText;
    EXPECT_TRUE(first.writable);
}

namespace {

// Puts the next of a row of files under a name each time a watched file or
// folder is opened, before the open goes on: the name changes at the very
// moment the drive opens the disk or the folder. Each file put under the name
// is watched in turn. Watching opens that way (fanotify's permission events)
// needs root; Why says what stands in the way.
class NameChangedAtOpen {
public:
    NameChangedAtOpen(std::string name, std::vector<std::string> next)
        : name_(std::move(name)), next_(std::move(next)) {
        group_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (group_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
            why_ = std::string("opens cannot be watched here: ") + std::strerror(errno);
            return;
        }
        answering_ = std::thread([this] { Answer(); });
    }
    ~NameChangedAtOpen() {
        if (answering_.joinable()) {
            (void)!::write(stop_[1], "", 1);
            answering_.join();
        }
        for (const int fd : {group_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
    }
    NameChangedAtOpen(const NameChangedAtOpen&) = delete;
    NameChangedAtOpen& operator=(const NameChangedAtOpen&) = delete;

    const std::string& Why() const { return why_; }
    bool Watch(const std::string& path, bool folder = false) {
        return ::fanotify_mark(group_, FAN_MARK_ADD, FAN_OPEN_PERM | (folder ? FAN_ONDIR : 0), AT_FDCWD,
                               path.c_str()) == 0;
    }
    // While on, each open of a watched file or folder puts the next file
    // under the name.
    void Changing(bool on) { on_ = on; }
    size_t Changes() const { return changes_; }

private:
    void Answer() {
        pollfd waits[2] = {{group_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (waits[1].revents != 0) return;
            alignas(fanotify_event_metadata) char events[4096];
            ssize_t left = ::read(group_, events, sizeof events);
            for (auto* e = reinterpret_cast<fanotify_event_metadata*>(events); left > 0 && FAN_EVENT_OK(e, left);
                 e = FAN_EVENT_NEXT(e, left)) {
                if (e->fd < 0) continue;
                if (on_ && changes_ < next_.size() && Watch(next_[changes_]) &&
                    ::rename(next_[changes_].c_str(), name_.c_str()) == 0)
                    ++changes_;
                const fanotify_response allow{e->fd, FAN_ALLOW};
                (void)!::write(group_, &allow, sizeof allow);
                ::close(e->fd);
            }
        }
    }

    const std::string name_;
    const std::vector<std::string> next_;
    int group_ = -1;
    int stop_[2] = {-1, -1};
    std::string why_;
    std::atomic<bool> on_ = false;
    std::atomic<size_t> changes_ = 0;
    std::thread answering_;
};

}  // namespace

// The drive knows the file it read by the file it opened, and the file a save
// made by what the replace made, never by what the name leads to a moment
// later: when another file takes the name as the drive opens the disk, or as
// the save ends, the next write-back writes nothing through the name, and
// the run's changes go to a new file beside it.
TEST(FloppyDrive, TheFileReadIsTheOneOpenedNotTheOneTheNameLeadsToAfterwards) {
    const Bytes raw = RawImage(2, 80, 9);
    for (const bool atSave : {false, true}) {
        SCOPED_TRACE(atSave ? "the name changes as the save ends" : "the name changes as the disk is opened");
        TempDir dir;
        const std::string disk = dir.File("disk.st");
        WriteFile(disk, raw);
        std::filesystem::create_directory(dir.File("spare"));
        std::vector<std::string> spares;
        for (const char* name : {"1.st", "2.st", "3.st", "4.st"}) {
            spares.push_back(dir.File("spare/") + name);
            WriteFile(spares.back(), raw);
        }
        NameChangedAtOpen changer(disk, spares);
        if (!changer.Why().empty()) GTEST_SKIP() << changer.Why();
        ASSERT_TRUE(atSave ? changer.Watch(dir.path(), true) : changer.Watch(disk));
        FloppyDrive drive;
        changer.Changing(!atSave);
        ASSERT_TRUE(drive.Insert(disk.c_str())) << drive.errorText;
        ASSERT_TRUE(drive.writable);
        PutInRam(0x4000, Sector(31));
        ASSERT_TRUE(drive.WriteSector(0, 0, 1));
        if (atSave) {
            changer.Changing(true);
            ASSERT_TRUE(drive.Save()) << drive.errorText;
            PutInRam(0x4000, Sector(32));
            ASSERT_TRUE(drive.WriteSector(0, 0, 2));
        }
        changer.Changing(false);
        ASSERT_GE(changer.Changes(), 1u);
        EXPECT_FALSE(drive.Eject());
        EXPECT_EQ(drive.WriteBackFailure(),
                  "The disk image " + disk + " could not be written back:\n" + AtomicFile::ChangedText + ".");
        const Bytes ours =
            atSave ? WithSectors(raw, {{0, Sector(31)}, {1, Sector(32)}}) : WithSectors(raw, {{0, Sector(31)}});
        const std::string kept = KeptName(drive, dir.path(), "disk.st", ours);
        EXPECT_TRUE(ReadFile(disk) == raw) << "the file that took the name was written";
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"disk.st", kept, "spare"}));
    }
}

namespace {

// An attribute flag of a file or folder (FS_APPEND_FL: append-only) set while
// the object lives and taken off at its end, before the test's folder is
// removed. Setting one needs root and a file system that keeps such flags;
// Why() says what stands in the way.
class FlagSet {
public:
    FlagSet(const std::string& path, int flag) : path_(path), flag_(flag) {
        if (!Change(true)) why_ = "cannot set an attribute flag on " + path + ": " + std::strerror(errno);
    }
    ~FlagSet() {
        if (why_.empty()) Change(false);
    }
    FlagSet(const FlagSet&) = delete;
    FlagSet& operator=(const FlagSet&) = delete;

    const std::string& Why() const { return why_; }

private:
    bool Change(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | flag_ : flags & ~flag_;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const int error = errno;
        ::close(fd);
        errno = error;
        return done;
    }

    std::string path_;
    int flag_;
    std::string why_;
};

// A drive given the image: what it makes of it, a sector written and ejected.
std::string InsertWriteAndEject(const std::string& image) {
    FloppyDrive drive;
    if (!drive.Insert(image.c_str())) return std::string("not inserted: ") + drive.errorText;
    std::string what = "writable " + std::to_string(drive.writable) + ", protected by '" +
                       (drive.protectedText ? drive.protectedText : "nothing") + "'";
    drive.WriteSector(0, 0, 1);
    if (!drive.writable) drive.WriteTrack(0, 0);
    what += ", modified " + std::to_string(drive.modified);
    what += drive.Eject() ? ", ejected" : ", not ejected: " + drive.WriteBackFailure();
    return what;
}

}  // namespace

// An image whose file may not be written goes in write-protected, and the
// insertion tells why on standard error: the user's read-only mark holds for
// root too, and so do an append-only file (chattr +a), in which nothing may
// be written over, and an append-only folder, in which no file may be
// replaced. Sector writes change nothing, the eject writes nothing, and
// nothing is left beside the image.
TEST(FloppyDrive, AnImageThatMayNotBeWrittenGoesInWriteProtected) {
    const Bytes raw = RawImage(2, 80, 9);
    enum Flag { NoFlag, OnTheFile, OnTheFolder };
    const struct {
        const char* name;
        mode_t fileMode;
        Flag appendOnly;
        const char* why;
    } cases[] = {
        {"marked read-only", 0444, NoFlag, AtomicFile::ReadOnlyText},
        {"append-only", 0644, OnTheFile, AtomicFile::AppendOnlyText},
        {"in an append-only folder", 0644, OnTheFolder, AtomicFile::AppendOnlyFolderText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.File("disks"), image = folder + "/disk.st";
        std::filesystem::create_directory(folder);
        WriteFile(image, raw);
        ASSERT_EQ(::chmod(image.c_str(), c.fileMode), 0);
        std::unique_ptr<FlagSet> flag;
        if (c.appendOnly != NoFlag) {
            flag = std::make_unique<FlagSet>(c.appendOnly == OnTheFile ? image : folder, FS_APPEND_FL);
            if (!flag->Why().empty()) {
                std::printf("skipped \"%s\": %s\n", c.name, flag->Why().c_str());
                continue;
            }
        }
        PutInRam(0x4000, Sector(5));
        std::fflush(nullptr);
        testing::internal::CaptureStderr();
        const std::string seen = InsertWriteAndEject(image);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(seen, std::string("writable 0, protected by '") + c.why + "', modified 0, ejected");
        EXPECT_EQ(told, ProgramSays("drive A: " + image + " is write-protected: " + c.why + "\n"));
        EXPECT_TRUE(ReadFile(image) == raw);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"disk.st"});
    }
}

// An image that no new file could take the place of goes in writable all the
// same, and the run's changes are written into the file itself, which keeps
// its inode, owner, group and mode, with nothing left beside it: a file bound
// over the image's name (a mount point, as a container is given a single
// file), another user's file in a sticky folder (a shared /tmp), which no
// rename of this user's may replace, and a file of another user that this
// user may write as a member of its group, whose owner a new file of this
// user's could not be given. The drive runs as the unprivileged user on the
// last two, files of uid 65533.
TEST(FloppyDrive, AnImageNoNewFileCanReplaceIsWrittenIntoItself) {
    const Bytes raw = RawImage(2, 80, 9);
    const struct {
        const char* name;
        bool bound;  // else the file is uid 65533's, the drive runs as uid 65534
        mode_t folderMode, fileMode;
        gid_t group;
    } cases[] = {
        {"a file bound over the name", true, 0755, 0644, 0},
        {"another user's in a sticky folder", false, 01777, 0666, 65533},
        {"a group member's", false, 0777, 0664, Unprivileged::Gid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bound && !Unprivileged::Root()) {
            std::printf("skipped \"%s\": giving the file to another user needs root\n", c.name);
            continue;
        }
        if (const std::string why = Unprivileged::CannotReach(); !c.bound && !why.empty()) {
            std::printf("skipped \"%s\": %s\n", c.name, why.c_str());
            continue;
        }
        TempDir dir;
        const std::string folder = dir.File("disks"), image = folder + "/disk.st";
        std::filesystem::create_directory(folder);
        // The file that holds the image's bytes: bound over its name, or the
        // file of that name.
        const std::string file = c.bound ? dir.File("bound.st") : image;
        WriteFile(file, raw);
        std::unique_ptr<BoundFile> bound;
        if (c.bound) {
            WriteFile(image, {});
            bound = std::make_unique<BoundFile>(file, image);
            if (!bound->Bound()) {
                std::printf("skipped \"%s\": %s\n", c.name, bound->Why().c_str());
                continue;
            }
        } else {
            ASSERT_EQ(::chown(image.c_str(), 65533, c.group), 0);
            Unprivileged::LetIn();
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        PutInRam(0x4000, Sector(6));
        const std::string seen =
            c.bound ? InsertWriteAndEject(image) : Unprivileged::Run([&image] { return InsertWriteAndEject(image); });
        EXPECT_EQ(seen, "writable 1, protected by 'nothing', modified 1, ejected");
        EXPECT_TRUE(ReadFile(file) == WithSectors(raw, {{0, Sector(6)}})) << "the run's changes are not in the file";
        for (const std::string& name : {file, image}) {
            struct stat after {};
            ASSERT_EQ(::stat(name.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << name;
            EXPECT_EQ(after.st_uid, before.st_uid) << name;
            EXPECT_EQ(after.st_gid, before.st_gid) << name;
            EXPECT_EQ(after.st_mode, before.st_mode) << name;
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"disk.st"});
    }
}

// The floppy message line tells an image that went in write-protected.
TEST(FloppyDrive, AWriteProtectedImageIsToldOnTheFloppyLine) {
    TempDir dir;
    WriteFile(dir.File("disk.st"), RawImage(2, 80, 9));
    ASSERT_EQ(::chmod(dir.File("disk.st").c_str(), 0444), 0);
    g_osdLines[0].active = 1;
    std::snprintf(g_osdLines[0].text, sizeof g_osdLines[0].text, "%s", "");
    FloppyDrive drive;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(drive.Insert(dir.File("disk.st").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(g_osdLines[0].text, "Disk write-protected: it is marked read-only");
    EXPECT_EQ(drive.WriteProtectedLine(), "Disk write-protected: it is marked read-only");
}

// A name as long as the folder takes (249 to 255 bytes) still leaves room
// for the temporary file beside it: the disk is written back, and nothing
// else stays in the folder. The drive keeps 259 bytes of path, so the disk
// goes in by its bare name from its own folder.
TEST(FloppyDrive, ADiskWithALongNameIsWrittenBack) {
    const Bytes raw = RawImage(2, 80, 9);
    for (const size_t length : {249, 250, 255}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string name = std::string(length - 3, 'n') + ".st";
        WriteFile(dir.File(name), raw);
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        FloppyDrive drive;
        const bool inserted = drive.Insert(name.c_str());
        const bool writable = drive.writable;
        PutInRam(0x4000, Sector(8));
        drive.WriteSector(0, 0, 1);
        const bool ejected = drive.Eject();
        std::filesystem::current_path(before);
        ASSERT_TRUE(inserted) << drive.errorText;
        EXPECT_TRUE(writable);
        EXPECT_TRUE(ejected) << drive.errorText;
        Bytes expected = raw;
        std::copy_n(Sector(8).begin(), 512, expected.begin());
        EXPECT_TRUE(ReadFile(dir.File(name)) == expected);
        EXPECT_EQ(dir.List(), std::vector<std::string>{name});
    }
}

namespace {

// A raw track as a format program writes it, sectors 1 to count.
Bytes FormattedTrack(int track, int side, int count, bool withIds = true) {
    std::vector<Bytes> sectors;
    for (int s = 1; s <= count; ++s) sectors.push_back(Sector(uint8_t(s * 11)));
    return RawTrack(track, side, sectors, withIds);
}

}  // namespace

TEST(FloppyDrive, FormattingATrack) {
    TempDir dir;
    const Bytes raw = RawImage(2, 80, 9);
    WriteFile(dir.File("disk.st"), raw);
    FloppyDrive drive;
    ASSERT_TRUE(drive.Insert(dir.File("disk.st").c_str()));

    // No ID field: nothing placed, and the geometry stays.
    PutInRam(0x10000, FormattedTrack(0, 0, 9, false));
    drive.WriteTrack(0, 0);
    EXPECT_TRUE(drive.modified);
    EXPECT_EQ(drive.sectorsPerTrack, 9);
    ExpectEverySector(drive, raw, 2, 80, 9);
    // Outside the drive's reach: only marked modified.
    drive.WriteTrack(84, 0);
    EXPECT_EQ(drive.tracks, 80);

    // Ten sectors on track 0 side 0 of a nine-sector disk land at the first ten
    // places; the disk then reads as ten sectors per track.
    PutInRam(0x10000, FormattedTrack(0, 0, 10));
    drive.WriteTrack(0, 0);
    EXPECT_EQ(drive.sectorsPerTrack, 10);
    EXPECT_EQ(drive.imageLength, 2 * 80 * 10 * 512);
    for (int s = 1; s <= 10; ++s) {
        ASSERT_TRUE(drive.ReadSector(0, 0, s));
        EXPECT_TRUE(SectorRead(drive) == Sector(uint8_t(s * 11))) << s;
    }
    // A new track grows the disk.
    PutInRam(0x10000, FormattedTrack(81, 1, 10));
    drive.WriteTrack(81, 1);
    EXPECT_EQ(drive.tracks, 82);
    ASSERT_TRUE(drive.ReadSector(81, 1, 10));
    EXPECT_TRUE(SectorRead(drive) == Sector(110));
    ASSERT_TRUE(drive.Eject());
    EXPECT_EQ(ReadFile(dir.File("disk.st")).size(), size_t(2 * 82 * 10 * 512));
}

TEST(FloppyDrive, FdiRecordLookup) {
    const Bytes raw = RawImage(1, 2, 10);
    FloppyDrive drive;
    // Type 3: sectors 1-9 only.
    const Bytes plain = MakeFdiPlain(raw, 1, 2, 3);
    ASSERT_TRUE(drive.LoadFromMemory(plain.data(), plain.size()));
    EXPECT_TRUE(drive.ReadSector(1, 0, 9));
    EXPECT_FALSE(drive.ReadSector(1, 0, 10));

    Bytes data(512);
    for (size_t i = 0; i < 512; ++i) data[i] = uint8_t(i ^ 0x5A);
    Bytes t0 = {0x00, 0x15, 0x03, 0x19};  // one sector numbered 3
    t0.insert(t0.end(), data.begin(), data.end());
    t0.push_back(0xFF);
    // Side byte 0x81 matches side 1; an ID of size code 3 before 512 bytes of
    // data reads 1024 bytes, the rest zero; an ID of size code 7 cannot be read.
    Bytes t1 = {0x00, 0x13, 0x00, 0x81, 0x04, 0x03, 0x19};
    t1.insert(t1.end(), data.begin(), data.end());
    t1.insert(t1.end(), {0x13, 0x00, 0x01, 0x05, 0x07, 0x19});
    t1.insert(t1.end(), data.begin(), data.end());
    t1.push_back(0xFF);
    const Bytes mfm = MakeFdiTracks(2, 1, {t0, t1});
    ASSERT_TRUE(drive.LoadFromMemory(mfm.data(), mfm.size())) << drive.errorText;
    EXPECT_EQ(drive.sides, 2);
    ASSERT_TRUE(drive.ReadSector(0, 0, 3));
    EXPECT_EQ(drive.lastSectorSize, 512);
    EXPECT_TRUE(SectorRead(drive) == data);
    EXPECT_FALSE(drive.ReadSector(0, 0, 1));
    ASSERT_TRUE(drive.ReadSector(0, 1, 4));
    EXPECT_EQ(drive.lastSectorSize, 1024);
    Bytes padded = data;
    padded.resize(1024, 0);
    EXPECT_TRUE(SectorRead(drive) == padded);
    EXPECT_FALSE(drive.ReadSector(0, 1, 5));
    // Writes store nothing and say so.
    const Bytes before = drive.image;
    PutInRam(0x100, Sector(1));
    EXPECT_FALSE(drive.WriteSector(0, 0, 3));
    EXPECT_TRUE(drive.image == before);
    EXPECT_FALSE(drive.modified);
}

TEST(FloppyDrive, SectorBufferIsWordSwapped) {
    const Bytes raw = RawImage(1, 80, 9);
    FloppyDrive drive;
    ASSERT_TRUE(drive.LoadFromMemory(raw.data(), raw.size()));
    ASSERT_TRUE(drive.ReadSector(3, 0, 2));
    const size_t at = (3 * 9 + 1) * 512;
    EXPECT_EQ(drive.sectorBuffer[0], raw[at + 1]);
    EXPECT_EQ(drive.sectorBuffer[1], raw[at]);
    EXPECT_EQ(drive.sectorBuffer[511], raw[at + 510]);
}
