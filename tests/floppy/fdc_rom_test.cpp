// Our 68000 programs drive the floppy controller through the DMA chip as the
// system's floppy code does, on raw, MSA and ZIP-member images; a test ROM
// boots from a disk built here; the headless tool shows the sectors it read.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "floppy/msa_image.h"
#include "tests/floppy/disk_fixtures.h"
#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

// ST RAM addresses where the test and the driver program meet. A request holds its number at +0,
// six parameter words from +4 and the DMA address at +16. The answer repeats the number at +0,
// then gives the status word at +4, the DMA address at +8, the poll count at +12 and the line
// state at +16.
constexpr uint32_t Request = 0x900, Answer = 0x940;

// These numbers go to the driver program as a word at Request + 4, so they must agree with the
// values it tests for.
enum Op : uint16_t { Read = 1, Write = 2, Format = 3, ReadAddress = 4, CutRead = 5 };

// Run stores the members one by one, so padding does not matter to the driver, but the tests fill
// the struct by position and depend on this order.
struct Req {
    Op op;
    uint16_t track, side, sector, count, argument;
    uint32_t dma;
};
// The tests take a polls value of zero or more as the sign that the interrupt line fell, which is
// why it is signed.
struct Ans {
    uint32_t status, dma, line;
    int32_t polls;
};

class FdcRomTest : public FrameFixture {
protected:
    Bytes disk = RawImage(2, 80, 9);
    // Raised before use, so the first request is number 1 and an answer left by the request before
    // can't pass for the current one.
    uint32_t sequence = 0;

    std::string Disk(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.Path() + "/" + name;
        WriteFile(path, bytes);
        return path;
    }
    // Returns void because the ASSERT macros need it. The closing turn lets the ROM program run
    // for a frame before a caller looks at the mailbox.
    void StartWith(const std::string& rom, const std::string& diskPath, const std::string& machine = "") {
        SKIP_WITHOUT_INSTRUCTIONS(rom);
        ScratchDir::Write("run.ini", SettingsText(RomPath(rom), machine) + "[Disks]\nDriveA=" + diskPath + "\n");
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_EQ(g_runState, RunState::Running);
        ASSERT_TRUE(g_driveA.loaded) << g_driveA.errorText;
        ASSERT_TRUE(Turns(1));
    }
    void StartDriver(const std::string& diskPath) {
        StartWith("fdc_driver", diskPath);
        ASSERT_EQ(Long(Mailbox), 0xF10BB1E5u) << "the driver runs";
    }

    // Stores big-endian, as the 68000 reads it: 0x1234 at 0x900 puts 0x12 at 0x900 and 0x34 at
    // 0x901. SetStByte hides how the host lays out ST RAM.
    static void PutWord(uint32_t a, uint32_t v) {
        SetStByte(g_ramBase, a, uint8_t(v >> 8));
        SetStByte(g_ramBase, a + 1, uint8_t(v));
    }
    static void PutLong(uint32_t a, uint32_t v) {
        PutWord(a, v >> 16);
        PutWord(a + 2, v & 0xFFFF);
    }
    static void PutBytes(uint32_t a, const Bytes& b) {
        for (size_t i = 0; i < b.size(); ++i) SetStByte(g_ramBase, uint32_t(a + i), b[i]);
    }
    // Fetches through StByte, so the result is in 68000 byte order and compares directly with
    // bytes of an image file.
    static Bytes Ram(uint32_t a, size_t n) {
        Bytes out(n);
        for (size_t i = 0; i < n; ++i) out[i] = StByte(g_ramBase, uint32_t(a + i));
        return out;
    }

    // Hands a request to the program and runs frames until it answers.
    Ans Run(const Req& r, int frames = 300) {
        PutWord(Request + 4, r.op);
        PutWord(Request + 6, r.track);
        PutWord(Request + 8, r.side);
        PutWord(Request + 10, r.sector);
        PutWord(Request + 12, r.count);
        PutWord(Request + 14, r.argument);
        PutLong(Request + 16, r.dma);
        // The number goes in after the parameters, and the program signals completion by repeating
        // it at Answer.
        PutLong(Request, ++sequence);
        // Ends on the matching number, after the frame limit or when a turn fails. The check after
        // the loop reports the last two cases.
        for (int i = 0; i < frames && Long(Answer) != sequence; ++i)
            if (!Turns(1)) break;
        EXPECT_EQ(Long(Answer), sequence) << "no answer to operation " << r.op;
        // The status is a word, so the long read at Answer + 4 carries it in its upper half:
        // 0x0090 there comes out as 0x90 after the shift.
        return {Long(Answer + 4) >> 16, Long(Answer + 8), Long(Answer + 16), int32_t(Long(Answer + 12))};
    }

    // Joins consecutive sectors of one side, counted from 1, of a two-sided image. Track 5, side
    // 1, sector 3 with nine per track is the block at ((5 * 2 + 1) * 9 + 2) * 512 = 51712.
    Bytes Sectors(const Bytes& image, int track, int side, int first, int count, int spt = 9) const {
        Bytes out;
        for (int s = first; s < first + count; ++s) {
            const Bytes one = SectorOf(image, 2, spt, track, side, s);
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    }
};

TEST_F(FdcRomTest, ReadsOneAndSeveralSectorsFromEveryKindOfImage) {
    const std::string raw = Disk("disk.st", disk);
    const std::string msa = Disk("disk.msa", MakeMsa(disk, 2, 80, 9));
    // A member is addressed by the archive's path followed by its name, as if the archive were a
    // folder.
    const std::string zip = Disk("disk.zip", MakeZip({{"disk.st", disk}})) + "/disk.st";
    StartDriver(raw);
    for (const std::string& path : {raw, msa, zip}) {
        SCOPED_TRACE(path);
        // StartDriver has already put the raw image in the drive. The other two are swapped in
        // while the same driver keeps running.
        if (path != raw) {
            ASSERT_TRUE(g_driveA.Insert(path.c_str())) << g_driveA.errorText;
        }
        // Clears 0x20000 to 0x3FFFF, which covers both read buffers. The three images hold the
        // same data, so without this a read that stored nothing would still match from the round
        // before.
        std::memset(g_ramBase + 0x20000, 0, 0x20000);

        Ans a = Run({Read, 5, 1, 3, 1, 0, 0x20000});
        EXPECT_GE(a.polls, 0) << "the interrupt line fell";
        EXPECT_EQ(a.status, 0x80u);
        EXPECT_EQ(a.dma, 0x20200u);
        EXPECT_TRUE(Ram(0x20000, 512) == Sectors(disk, 5, 1, 3, 1));

        a = Run({Read, 2, 0, 1, 9, 0, 0x30000});
        EXPECT_EQ(a.status, 0x80u);
        EXPECT_EQ(a.dma, 0x30000u + 9 * 512);
        EXPECT_TRUE(Ram(0x30000, 9 * 512) == Sectors(disk, 2, 0, 1, 9));
        EXPECT_EQ(StByte(g_ramBase, 0x30000 + 9 * 512), 0) << "nothing past the ninth sector";

        // 0x90 is the motor bit 0x80 with the record-not-found bit 0x10.
        a = Run({Read, 2, 0, 10, 1, 0, 0x20000});
        EXPECT_EQ(a.status, 0x90u) << "sector 10 of a nine-sector disk";
    }
}

// After the eject the image file holds the original with the written sectors
// replaced; a ZIP member is read-only and refuses the write.
TEST_F(FdcRomTest, WritesSectors) {
    Bytes data(3 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    Bytes expected = disk;
    for (int k = 0; k < 3; ++k) {
        // Sector numbers start at 1, hence the - 1. For k = 0 this is ((10 * 2 + 1) * 9 + 3) * 512
        // = 98304, the place of track 10, side 1, sector 4.
        const size_t at = ((10 * 2 + 1) * 9 + (4 + k - 1)) * 512;
        std::copy(data.begin() + k * 512, data.begin() + (k + 1) * 512, expected.begin() + long(at));
    }
    const std::string raw = Disk("disk.st", disk);
    const std::string msa = Disk("disk.msa", MakeMsa(disk, 2, 80, 9));
    const Bytes zipBytes = MakeZip({{"disk.st", disk}});
    const std::string zip = Disk("disk.zip", zipBytes);
    StartDriver(raw);
    for (const std::string& path : {raw, msa}) {
        SCOPED_TRACE(path);
        if (path != raw) {
            ASSERT_TRUE(g_driveA.Insert(path.c_str()));
        }
        PutBytes(0x40000, data);
        const Ans a = Run({Write, 10, 1, 4, 3, 0, 0x40000});
        EXPECT_EQ(a.status, 0x80u);
        ASSERT_TRUE(g_driveA.Eject());
        const Bytes file = ReadFile(path);
        if (path == raw) {
            EXPECT_TRUE(file == expected);
        } else {  // MSA
            Bytes unpacked;
            ASSERT_EQ(DecodeMsa(file.data(), file.size(), 2, 80, 9, unpacked), nullptr);
            // Vector equality also compares lengths, so the unpacked data is first brought to the
            // 737280 bytes of the raw image.
            unpacked.resize(expected.size());
            EXPECT_TRUE(unpacked == expected);
        }
    }
    ASSERT_TRUE(g_driveA.Insert((zip + "/disk.st").c_str()));
    // The same request as for the other images, so only the kind of image can make the status
    // differ.
    const Ans a = Run({Write, 10, 1, 4, 3, 0, 0x40000});
    EXPECT_EQ(a.status, 0xC0u) << "write protect";
    ASSERT_TRUE(g_driveA.Eject());
    EXPECT_TRUE(ReadFile(zip) == zipBytes);
}

// A write that would store nothing fails as the system's code sees it: a
// sector the disk does not have is not found, as its read is, and an FDI
// image, whose records are never written, is write-protected. The file stays
// as it was.
TEST_F(FdcRomTest, AWriteThatStoresNothingFails) {
    const Bytes fdiBytes = MakeFdiPlain(disk, 2, 80, 3);
    const std::string raw = Disk("disk.st", disk);
    const std::string fdi = Disk("disk.fdi", fdiBytes);
    // Write and read have separate expected values because write protection is reported ahead of a
    // missing sector: sector 10 of the FDI track gives 0xC0 when written and 0x90 when read. The
    // path and file members refer to the locals above, which must outlive the table.
    const struct {
        const char* name;
        const std::string& path;
        const Bytes& file;
        uint16_t track, side, sector;
        uint32_t writeStatus, readStatus;
    } cases[] = {
        {"sector 10 of a nine-sector disk", raw, disk, 10, 1, 10, 0x90, 0x90},
        {"sector 0", raw, disk, 0, 0, 0, 0x90, 0x90},
        {"sector 1 of an FDI image", fdi, fdiBytes, 10, 1, 1, 0xC0, 0x80},
        {"sector 10 of an FDI track of nine", fdi, fdiBytes, 10, 1, 10, 0xC0, 0x90},
    };
    StartDriver(raw);
    Bytes data(512, 0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended with an eject, so the image has to go in again even when two
        // cases share a file.
        ASSERT_TRUE(g_driveA.Insert(c.path.c_str())) << g_driveA.errorText;
        PutBytes(0x40000, data);
        Ans a = Run({Write, c.track, c.side, c.sector, 1, 0, 0x40000});
        EXPECT_EQ(a.status, c.writeStatus);
        EXPECT_EQ(a.dma, 0x40000u) << "no bytes taken";
        EXPECT_FALSE(g_driveA.modified);
        a = Run({Read, c.track, c.side, c.sector, 1, 0, 0x20000});
        EXPECT_EQ(a.status, c.readStatus) << "the read of the same sector";
        ASSERT_TRUE(g_driveA.Eject());
        // Compared only after the eject, the moment at which changed data would reach the file.
        EXPECT_TRUE(ReadFile(c.path) == c.file) << "the file is unchanged";
    }
}

TEST_F(FdcRomTest, FormatsATrackWithWriteTrack) {
    std::vector<Bytes> sectors;
    // Sector s is filled with 0x10 + s, so sector 10 holds 0x1A, the value looked for after the
    // format.
    for (int s = 1; s <= 10; ++s) sectors.push_back(Bytes(512, uint8_t(0x10 + s)));
    const Bytes raw = RawTrack(0, 0, sectors);
    const std::string path = Disk("disk.st", disk);
    StartDriver(path);
    PutBytes(0x50000, raw);
    Ans a = Run({Format, 0, 0, 1, 1, 0, 0x50000});
    EXPECT_EQ(a.status, 0xA0u);
    EXPECT_EQ(g_driveA.sectorsPerTrack, 10);
    // The disk now reads with ten sectors per track.
    a = Run({Read, 0, 0, 10, 1, 0, 0x20000});
    EXPECT_EQ(a.status, 0x80u);
    EXPECT_TRUE(Ram(0x20000, 512) == Bytes(512, 0x1A));
    ASSERT_TRUE(g_driveA.Eject());
    // Formatting one track with ten sectors changes the layout of the whole image: the file grows
    // from 737280 to 819200 bytes.
    EXPECT_EQ(ReadFile(path).size(), size_t(2 * 80 * 10 * 512));
}

TEST_F(FdcRomTest, ReadAddress) {
    StartDriver(Disk("disk.st", disk));
    const Ans a = Run({ReadAddress, 4, 0, 1, 1, 0, 0x20000});
    EXPECT_EQ(a.status, 0xA0u);
    EXPECT_GE(a.polls, 0);
}

// A force interrupt without conditions cuts a nine-sector read short: the
// line falls at once and no later sector arrives.
TEST_F(FdcRomTest, ForceInterruptCutsAReadShort) {
    StartDriver(Disk("disk.st", disk));
    // The cleared 8192 bytes reach past the furthest sector looked at below: with eight sectors
    // read the last check ends at 10 * 512 = 5120.
    std::memset(g_ramBase + 0x60000, 0, 0x2000);
    const Ans a = Run({CutRead, 3, 0, 1, 9, 20000, 0x60000});
    EXPECT_EQ(a.line, 0u) << "the line is active right after the force interrupt";
    EXPECT_EQ(a.status, 0xA0u);
    // The DMA address moves on by 512 for a finished sector, so 0x60400 means that two were read.
    const uint32_t read = (a.dma - 0x60000) / 512;
    EXPECT_EQ(a.dma % 512, 0u);
    EXPECT_GE(read, 1u);
    EXPECT_LT(read, 9u);
    EXPECT_TRUE(Ram(0x60000, read * 512) == Sectors(disk, 3, 0, 1, int(read)));
    // One sector is skipped because the controller copies a sector to RAM when it starts it,
    // before the DMA address moves on. With two sectors counted, the third may already lie at
    // 0x60400, so the check looks at 0x60600.
    EXPECT_TRUE(Ram(0x60000 + (read + 1) * 512, 512) == Bytes(512, 0)) << "the read stopped";
}

// Builds a disk whose boot sector adds up to 0x1234, the sum that marks it executable, or to
// 0x1235 when valid is false.
Bytes BootableDisk(bool valid) {
    Bytes image = RawImage(2, 80, 9);
    std::ifstream in(std::string(OSTRA_TEST_ROM_DIR) + "/boot_sector.bin", std::ios::binary);
    const Bytes code((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(code.empty());
    image[0] = 0x60;
    image[1] = 0x1C;  // bra.s to 0x1E, past the BIOS parameter block
    // The code has room from 0x1E up to byte 510, that is 480 bytes. Anything longer would be
    // overwritten by the checksum word.
    std::copy(code.begin(), code.end(), image.begin() + 0x1E);
    uint16_t sum = 0;
    for (int i = 0; i < 255; ++i) sum = uint16_t(sum + (image[2 * i] << 8 | image[2 * i + 1]));
    // Makes up the difference modulo 65536. If the first 255 big-endian words add up to 0x2000,
    // the last one becomes 0xF234, and the total wraps to 0x1234.
    const uint16_t last = uint16_t(0x1234 - sum + (valid ? 0 : 1));
    image[510] = uint8_t(last >> 8);
    image[511] = uint8_t(last);
    return image;
}

TEST_F(FdcRomTest, BootsFromAnExecutableBootSector) {
    for (bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "bootable" : "checksum off by one");
        // The loop starts the machine twice in one process, so the start state is restored here
        // and the machine is shut down at the end of the round.
        RestoreProgramStart();
        const Bytes image = BootableDisk(valid);
        StartWith("fdc_boot", Disk("boot.st", image));
        int frames = 0;
        for (; frames < 300 && Long(Mailbox) != 0xB0070000u; ++frames) ASSERT_TRUE(Turns(1));
        // The motor's spin-up alone is 9600000 cycles, 60 frames; the seek,
        // the settle time and nine sectors add under 10 more.
        EXPECT_GE(frames, 59);
        // The 25 frames are the random part of the spin-up, below 4000000 cycles at 160000 a
        // frame. The lower limit is 59 rather than 60 because StartWith has already run one turn.
        EXPECT_LE(frames, 60 + 25 + 10);
        // Gives the program time to fill in the mailbox fields checked below.
        ASSERT_TRUE(Turns(2));
        EXPECT_EQ(Long(Mailbox), 0xB0070000u);
        EXPECT_EQ(Long(Mailbox + 4), 0x80u);
        EXPECT_EQ(Long(Mailbox + 8), 0x10000u + 9 * 512);
        EXPECT_TRUE(Ram(0x10000, 9 * 512) == Sectors(image, 0, 0, 1, 9));
        EXPECT_EQ(Long(Mailbox + 12) & 0xFFFF, valid ? 0x1234u : 0x1235u);
        EXPECT_EQ(Long(Mailbox + 16), valid ? 0xB007D0E5u : 0u);
        EXPECT_EQ(Long(Mailbox + 20), valid ? 0xB0075EC7u : 0u) << "the boot code ran";
        EXPECT_EQ(Long(Mailbox + 24), valid ? 0x1001Eu : 0u) << "where it ran";
        App::Shutdown();
    }
}

// A FAT disk made by mtools, with a file whose 512-byte blocks are stamped
// with their number written over the whole data area, then the boot sector
// zeroed as a game's own boot loader would leave it. Empty when mtools is
// missing; `firstData` receives the disk's first data sector.
Bytes MtoolsDisk(const std::string& folder, int sides, int tracks, int spt, int& firstData, int& stamps) {
    const std::string image = folder + "/mtools.st", stamp = folder + "/stamp.bin";
    // The same file name serves for each geometry, so the image of the round before has to go
    // first.
    std::remove(image.c_str());
    const std::string quiet = " > " + folder + "/mtools.txt 2>&1";
    const std::string format = "MTOOLS_SKIP_CHECK=1 mformat -C -i " + image + " -t " + std::to_string(tracks) + " -h " +
                               std::to_string(sides) + " -s " + std::to_string(spt) + " ::" + quiet;
    if (std::system(format.c_str()) != 0) return {};
    Bytes disk = ReadFile(image);
    auto le16 = [&](int at) { return disk[size_t(at)] | disk[size_t(at) + 1] << 8; };
    const int perCluster = disk[13], total = le16(0x13);
    // Reserved sectors, plus the FATs, plus the root directory at 32 bytes an entry. For instance
    // 1 reserved sector, 2 FATs of 3 sectors and 112 entries give 1 + 6 + 7 = 14.
    firstData = le16(14) + disk[16] * le16(22) + le16(17) * 32 / 512;
    // Rounded down to whole clusters, as a file can't use part of one: 1427 free sectors at 2 per
    // cluster give 1426 stamps.
    stamps = (total - firstData) / perCluster * perCluster;
    Bytes blocks;
    for (int k = 0; k < stamps; ++k) {
        char text[512];
        std::memset(text, '.', sizeof text);
        std::snprintf(text, sizeof text, "STAMP %05d", k);
        blocks.insert(blocks.end(), text, text + 512);
    }
    WriteFile(stamp, blocks);
    const std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -i " + image + " " + stamp + " ::STAMP.BIN" + quiet;
    if (std::system(copy.c_str()) != 0) return {};
    disk = ReadFile(image);
    // With the parameter block gone, the drive can't take the geometry from the boot sector.
    std::fill(disk.begin(), disk.begin() + 512, uint8_t{0});
    return disk;
}

// Raw images of the common sizes without a usable boot sector get their
// standard geometry: every sector that the controller reads on the first,
// second, middle and last tracks is the one mtools wrote at that place.
TEST_F(FdcRomTest, RawImagesWithoutABootSectorGetTheirStandardGeometry) {
    if (std::system("command -v mformat > /dev/null && command -v mcopy > /dev/null") != 0)
        GTEST_SKIP() << "mtools is not installed";
    const struct {
        const char* what;
        int sides, tracks, spt;
    } disks[] = {
        {"360 KB", 1, 80, 9},  {"400 KB", 1, 80, 10}, {"720 KB", 2, 80, 9},
        {"800 KB", 2, 80, 10}, {"820 KB", 2, 82, 10}, {"880 KB", 2, 80, 11},
    };
    bool started = false;
    for (const auto& d : disks) {
        SCOPED_TRACE(d.what);
        int firstData = 0, stamps = 0;
        const Bytes image = MtoolsDisk(dir.Path(), d.sides, d.tracks, d.spt, firstData, stamps);
        // Also catches the empty result of a failed mtools command, whose output is then shown.
        ASSERT_EQ(image.size(), size_t(d.sides) * d.tracks * d.spt * 512)
            << ScratchDir::Read(dir.Path() + "/mtools.txt");
        // The sizes in the table differ, so naming the file by its size in KB gives each image its
        // own.
        const std::string path = Disk(std::string("disk") + std::to_string(image.size() / 1024) + ".st", image);
        if (!started) {
            StartDriver(path);
            started = true;
        } else {
            ASSERT_TRUE(g_driveA.Insert(path.c_str())) << g_driveA.errorText;
        }
        ASSERT_EQ(g_driveA.sides, d.sides);
        ASSERT_EQ(g_driveA.tracks, d.tracks);
        ASSERT_EQ(g_driveA.sectorsPerTrack, d.spt);
        int stamped = 0;
        for (int track : {0, 1, d.tracks / 2, d.tracks - 1})
            for (int side = 0; side < d.sides; ++side) {
                const Ans a = Run({Read, uint16_t(track), uint16_t(side), 1, uint16_t(d.spt), 0, 0x20000});
                ASSERT_EQ(a.status, 0x80u) << "track " << track << " side " << side;
                for (int s = 1; s <= d.spt; ++s) {
                    // Sides alternate within a track: track 40, side 1, sector 1 with two sides of
                    // nine is (40 * 2 + 1) * 9 = 729.
                    const int logical = (track * d.sides + side) * d.spt + s - 1;
                    const Bytes read = Ram(0x20000 + uint32_t(s - 1) * 512, 512);
                    const Bytes there(image.begin() + logical * 512, image.begin() + (logical + 1) * 512);
                    EXPECT_TRUE(read == there) << "track " << track << " side " << side << " sector " << s;
                    // Negative for the boot sector, the FATs and the root directory, which are
                    // compared with the image but carry no stamp.
                    const int k = logical - firstData;
                    if (k >= 0 && k < stamps) {
                        char stamp[16];
                        std::snprintf(stamp, sizeof stamp, "STAMP %05d", k);
                        EXPECT_EQ(std::string(read.begin(), read.begin() + 11), stamp)
                            << "track " << track << " side " << side << " sector " << s;
                        ++stamped;
                    }
                }
            }
        // Keeps the stamp comparison from passing because it was hardly reached. With one side of
        // nine sectors, more than 18 of the 36 sectors read must carry a stamp.
        EXPECT_GT(stamped, 2 * d.sides * d.spt) << "sectors of the file read";
    }
}

// The headless tool with a disk and a test ROM reading it shows the sectors
// in its memory dump.
TEST_F(FdcRomTest, HeadlessToolDumpsTheSectorsRead) {
    SKIP_WITHOUT_INSTRUCTIONS("fdc_boot");
    // The wrong checksum keeps the ROM from running the boot code, so memory shows just what the
    // disk read put there.
    const Bytes image = BootableDisk(false);
    const std::string path = Disk("disk.st", image);
    const std::string dump = dir.Path() + "/dump.bin";
    // 0x10000 is where the ROM loads the sectors, and 4608 is nine of them. 200 frames leave ample
    // time, as the boot takes 95 at the most.
    const std::string command = std::string(OSTRA_HEADLESS) + " --rom " + RomPath("fdc_boot") + " --disk " + path +
                                " --frames 200 --dump 0x10000:4608:" + dump + " > " + dir.Path() + "/out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ScratchDir::Read(dir.Path() + "/out.txt");
    EXPECT_TRUE(ReadFile(dump) == Sectors(image, 0, 0, 1, 9));
}

}  // namespace
}  // namespace FrameTest
