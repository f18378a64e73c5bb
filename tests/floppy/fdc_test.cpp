// The floppy controller through its register page: the commands with their
// status values and exact timing (the jitter generator seeded), the DMA into
// RAM, the events the scheduler runs, and the "FDC!" body.
#include "floppy/fdc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "cpu/cpu.h"
#include "floppy/floppy_drive.h"
#include "machine/global_objects.h"
#include "machine/io_registers.h"
#include "machine/machine_reset.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "sound/drive_noise.h"
#include "ui/osd.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"
#include "tests/floppy/disk_fixtures.h"

namespace {

// Expected rewinds the generator to this value, so a test can compute a command's random delays
// before it issues the command.
constexpr uint32_t Seed = 12345;
constexpr uint32_t Page = 0xFF8600;

// Sets up the machine without running a program. A test writes registers at cycle times it
// chooses, checks the time and kind of the pending event, then lets Fire carry that event out.
class FdcTest : public ::testing::Test {
protected:
    TempDir dir;
    Bytes disk = RawImage(2, 80, 9);

    void SetUp() override {
        GlobalObjects::Construct();
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
        SetRamSize(1);  // 1 MB
        Cpu::BuildOpcodeTable();
        ResetMachine(true);
        // Supervisor mode with interrupt level 7, so an interrupt raised by the controller does
        // not start a handler.
        g_cpu.sr = 0x2700;
        std::memset(g_ramBase, 0, RamAreaSize);
        FastDisk = 0;
        FloppyAProtected = 0;
        // A machine reset leaves the controller as it is, so what an earlier test left behind has
        // to be cleared by hand.
        g_fdc = {};
        // -1 means that no DMA address is waiting to be shown. Zero would not do, as it is a valid
        // address.
        g_fdcPendingDmaAddress = -1;
        g_fdcRegisterSelect = 0;
        g_hdcSelected = 0;
        g_ymRegs[14] = 0x05;  // drive A, side 0
        // Inputs high means idle: bit 5 is the floppy controller's line and is active when low.
        g_mfpRegs[MfpReg::Gpip] = 0xFF;
        g_osdLines[0].text[0] = '\0';
        g_osdLines[0].active = 1;  // the start-up posts line 0 for the floppy messages
        Fdc::SeedRandom(Seed);
        Insert(disk, "disk.st");
    }
    void TearDown() override {
        g_driveA.Eject();
        FreeEmulatedMemory();
        GlobalObjects::Destroy();
    }

    void Insert(const Bytes& bytes, const std::string& name) {
        WriteFile(dir.File(name), bytes);
        ASSERT_TRUE(g_driveA.Insert(dir.File(name).c_str())) << g_driveA.errorText;
    }

    // The controller counts the time of the resulting event from `now`, so a test that checks
    // pendingTime must include it.
    static void WriteWord(uint32_t offset, uint32_t value, int32_t now = 0) {
        Fdc::WriteWord(Page + offset, value, nullptr, now);
    }
    static uint32_t ReadWord(uint32_t offset) { return Fdc::ReadWord(Page + offset, nullptr, 0); }
    // Mode word selecting a register (the floppy side, reads from disk).
    static void Select(uint32_t mode) { WriteWord(0x06, 0x80 | mode); }
    // Mode 0x80 routes the next write of 0x04 to the command register. That mode also sets the
    // direction from disk to memory, so tests that need another mode write both registers
    // themselves.
    static void Command(uint32_t command, int32_t now) {
        Select(0x00);
        WriteWord(0x04, command, now);
    }
    // 1 track, 2 sector, 3 data, 4 sector count.
    static void SetRegister(uint32_t select, uint32_t value) {
        // Registers 1 to 3 sit in bits 1 and 2 of the mode word, giving 0x82, 0x84 and 0x86. The
        // sector count is chosen by bit 4 instead, giving 0x90.
        Select(select == 4 ? 0x10 : select << 1);
        WriteWord(0x04, value);
    }
    // The address goes in as three bytes, low one first: 0x20200 is written as 0x00 to 0x0d, 0x02
    // to 0x0b and 0x02 to 0x09.
    static void SetDmaAddress(uint32_t a) {
        for (int shift : {0, 8, 16})
            Fdc::WriteByte(Page + (shift == 0 ? 0x0d : shift == 8 ? 0x0b : 0x09), a >> shift, nullptr, 0);
    }
    // The unused upper half of these words reads as ones, 0xFF34 for a stored 0x34, so it is
    // masked off.
    static uint32_t DmaAddress() {
        return (ReadWord(0x08) & 0xFF) << 16 | (ReadWord(0x0a) & 0xFF) << 8 | (ReadWord(0x0c) & 0xFF);
    }
    static bool IrqLineActive() { return (g_mfpRegs[MfpReg::Gpip] & 0x20) == 0; }

    // The jitter the controller will draw, in order, for these ranges; the
    // generator is left at the start again.
    static std::vector<int32_t> Expected(std::initializer_list<int32_t> ranges) {
        // The ranges must be listed in the order in which the controller draws them. Call this
        // right before the command, since a draw in between would shift the sequence.
        Fdc::SeedRandom(Seed);
        std::vector<int32_t> r;
        for (int32_t range : ranges) r.push_back(Fdc::RandomDelay(range));
        Fdc::SeedRandom(Seed);
        return r;
    }

    // Runs the pending event through the scheduler, moved to cycle 1000 of
    // the frame; returns the cycles it was ahead of the command time given.
    static void Fire() {
        ASSERT_NE(g_fdc.pendingEvent, FdcEventNone);
        // Overwrites the time the command computed, so that time has to be checked before Fire.
        // Whatever the event schedules next counts from cycle 1000.
        g_fdc.pendingTime = 1000;
        g_cpu.odometer = 1000;
        g_cpu.stopAndPending = 0;
        // Moves the other events away to cycle 150000, so the floppy event is the one that is due.
        g_scanLine = LinesPerFrame;
        g_vblTime = g_hblTime = g_keyboardEventTime = 150000;
        EventScheduler::Next();
    }

    Bytes Ram(uint32_t address, size_t n) const {
        Bytes out(n);
        for (size_t i = 0; i < n; ++i) out[i] = StByte(g_ramBase, uint32_t(address + i));
        return out;
    }
    void PutRam(uint32_t address, const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) SetStByte(g_ramBase, uint32_t(address + i), bytes[i]);
    }
    // Reads from the original image and not from the drive, so it gives the expected bytes even if
    // a write changed the inserted copy.
    Bytes DiskSector(int track, int side, int sector) const { return SectorOf(disk, 2, 9, track, side, sector); }
};

// The generator is the controller's own: the same seed gives the same draws.
TEST_F(FdcTest, JitterStaysBelowItsRangeAndRepeatsFromASeed) {
    std::vector<int32_t> first;
    Fdc::SeedRandom(99);
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = Fdc::RandomDelay(8000);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 8000);
        first.push_back(v);
    }
    Fdc::SeedRandom(99);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(Fdc::RandomDelay(8000), first[size_t(i)]);
}

TEST_F(FdcTest, RestoreFromTrack80AtEachStepRate) {
    for (int rate = 0; rate < 4; ++rate) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        g_fdc = {};
        g_fdc.track = 80;
        // A running motor needs no spin-up, so the step jitter is the only draw.
        g_fdc.motorOn = 1;
        const int32_t jitter = Expected({4000})[0];
        g_driveNoiseChunk = nullptr;
        Command(0x00 | rate, 5000);
        // The register is at 80, so 80 steps are made. At rate 2 this is 5000 + 80 * 16000 +
        // 120000 = 1405000 cycles plus the jitter.
        EXPECT_EQ(g_fdc.pendingTime, 5000 + 80 * g_fdcStepRates[rate] + 120000 + jitter);
        EXPECT_EQ(g_fdc.status, 0xA1) << "busy, motor on, spin-up complete";
        EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseSeek);
        // The track changes when the command is written. Only the status and the interrupt wait
        // for the event.
        EXPECT_EQ(g_fdc.track, 0);
        EXPECT_FALSE(IrqLineActive());
        Fire();
        EXPECT_EQ(g_fdc.status, 0xA4);
        EXPECT_TRUE(IrqLineActive());
        // There is a single pending event, and after a command completes it is reused for stopping
        // the motor.
        EXPECT_EQ(g_fdc.pendingEvent, FdcEventMotorOff);
        EXPECT_EQ(g_fdc.pendingTime, 1000 + FdcTiming::MotorOffDelay);
    }
    // At 8 MHz these are steps of 6, 12, 2 and 3 milliseconds, in the order of the command's two
    // rate bits.
    EXPECT_EQ(g_fdcStepRates[0], 48000);
    EXPECT_EQ(g_fdcStepRates[1], 96000);
    EXPECT_EQ(g_fdcStepRates[2], 16000);
    EXPECT_EQ(g_fdcStepRates[3], 24000);
}

// The spin-up is drawn before the step jitter; with h set there is none.
TEST_F(FdcTest, SpinUpWithTheMotorOff) {
    // Drawing these in the other order would give different values for both, so the test also
    // fixes the order of the draws.
    const std::vector<int32_t> draws = Expected({4000000, 4000});
    const int32_t spin = draws[0], step = draws[1];
    g_fdc.track = 2;
    Command(0x03, 0);
    EXPECT_EQ(g_fdc.pendingTime, 9600000 + spin + 2 * 24000 + 120000 + step);
    EXPECT_EQ(g_fdc.motorOn, 1);
    // Busy and motor on, but without 0x20, which marks a completed spin-up.
    EXPECT_EQ(g_fdc.status, 0x81);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseSpinUp);

    // Starts again with the motor off, as a running motor would leave out the spin-up whether h is
    // set or not.
    g_fdc = {};
    const int32_t alone = Expected({4000})[0];
    g_fdc.track = 2;
    Command(0x0B, 0);  // h: no spin-up
    EXPECT_EQ(g_fdc.pendingTime, 2 * 24000 + 120000 + alone);
    EXPECT_EQ(g_fdc.motorOn, 0);
    EXPECT_EQ(g_fdc.status, 0x81);
}

TEST_F(FdcTest, TypeOneCommands) {
    const struct {
        const char* name;
        int32_t track, data, direction, command;
        // A distance of -1 marks a single step, which has no settle time. A seek gives the number
        // of tracks moved, and 0 still costs the settle time.
        int32_t newTrack, completion, newDirection, distance;
        const DriveNoiseChunk* noise;
    } cases[] = {
        {"seek to the current track", 5, 5, 1, 0x18, 5, 0xA0, 1, 0, nullptr},
        {"seek up over 30 tracks", 10, 40, 0, 0x18, 40, 0xA0, 1, 30, &g_driveNoiseSeek},
        {"seek down to 0", 3, 0, 1, 0x18, 0, 0xA4, 0, 3, &g_driveNoiseStep},
        {"step in", 7, 0, 0, 0x48, 8, 0xA0, 1, -1, &g_driveNoiseStep},
        {"step out from track 0", 0, 0, 1, 0x68, -1, 0xA0, 0, -1, &g_driveNoiseStep},
        {"step out to track 0", 1, 0, 1, 0x68, 0, 0xA4, 0, -1, &g_driveNoiseStep},
        {"step keeps the direction in", 7, 0, 1, 0x28, 8, 0xA0, 1, -1, &g_driveNoiseStep},
        {"step keeps the direction out", 7, 0, 0, 0x28, 6, 0xA0, 0, -1, &g_driveNoiseStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_fdc = {};
        g_fdc.track = c.track;
        g_fdc.data = c.data;
        g_fdc.stepDirection = c.direction;
        g_driveNoiseChunk = nullptr;
        const int32_t jitter = Expected({4000})[0];
        Command(c.command, 100);  // rate 0, h set: no spin-up
        EXPECT_EQ(g_fdc.track, c.newTrack);
        EXPECT_EQ(g_fdc.completionStatus, c.completion);
        EXPECT_EQ(g_fdc.stepDirection, c.newDirection);
        // The track-0 bit 0x04 in the running status follows the track the head starts from, while
        // completionStatus follows the track it arrives at. A step out from track 0 thus shows
        // 0x85 first and completes with 0xA0 at track -1.
        EXPECT_EQ(g_fdc.status, c.track == 0 ? 0x85 : 0x81);
        EXPECT_EQ(g_driveNoiseChunk, c.noise);
        // A step has no settle time; a seek moves by the distance.
        const int32_t expected = c.distance < 0 ? 48000 + jitter : c.distance * 48000 + 120000 + jitter;
        // A seek from 10 to 40 ends at 100 + 30 * 48000 + 120000 = 1560100 plus the jitter.
        EXPECT_EQ(g_fdc.pendingTime, 100 + expected);
    }
}

TEST_F(FdcTest, ABusyControllerTakesOnlySeekAndForceInterrupt) {
    SetRegister(2, 1);
    Command(0x88, 0);  // read sector, h set
    ASSERT_EQ(g_fdc.status & 1, 1);
    // The whole state is compared, so a refused command may not move the running event's time or
    // change a register either.
    const FdcState running = g_fdc;
    // A restore is refused too, although it moves the head as a seek does.
    for (uint32_t command : {0x08u, 0x48u, 0x68u, 0x28u, 0x88u, 0xA8u, 0xC0u, 0xE0u, 0xF0u}) {
        Command(command, 500);
        EXPECT_TRUE(g_fdc == running) << std::hex << command;
    }
    SetRegister(3, 20);
    Command(0x18, 500);
    EXPECT_EQ(g_fdc.track, 20);
    EXPECT_EQ(g_fdc.completionStatus, 0xA0);
    // With a condition bit set, the force interrupt is due at the very time it was written.
    Command(0xD8, 600);
    EXPECT_EQ(g_fdc.pendingTime, 600);
}

TEST_F(FdcTest, ReadOneSector) {
    g_fdc.track = 3;
    g_fdc.motorOn = 1;
    SetRegister(2, 4);
    g_ymRegs[14] = 0x04;  // bit 0 low: side 1
    SetDmaAddress(0x20000);
    const int32_t sectorJitter = Expected({8000})[0];
    Command(0x80, 50);
    EXPECT_EQ(g_fdc.status, 0x81);
    // A sector takes 160000 cycles plus a jitter below 8000. The motor is running and the settle
    // bit is clear, so nothing else is added.
    EXPECT_EQ(g_fdc.pendingTime, 50 + 160000 + sectorJitter);
    EXPECT_TRUE(Ram(0x20000, 512) == DiskSector(3, 1, 4)) << "copied when the command is written";
    EXPECT_EQ(DmaAddress(), 0x20000u) << "the new address shows at the event";
    Fire();
    EXPECT_EQ(g_fdc.status, 0x80);
    EXPECT_EQ(DmaAddress(), 0x20200u);
    EXPECT_TRUE(IrqLineActive());
    // A single-sector read leaves the sector register where it was, whereas a multiple read moves
    // it on.
    EXPECT_EQ(g_fdc.sector, 4);
}

TEST_F(FdcTest, ReadNineSectorsOneEventApart) {
    g_fdc.motorOn = 1;
    SetRegister(1, 7);
    SetRegister(2, 1);
    SetRegister(4, 9);
    EXPECT_EQ(g_fdc.sectorCount, 9);
    SetDmaAddress(0x30000);
    // One draw for each sector, made when that sector is started and not when the command is
    // written.
    const std::vector<int32_t> jitter = Expected({8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000});
    // 0x94 is a read, 0x80, with the multiple bit 0x10 and the settle bit 0x04. The settle time is
    // added once, before the first sector.
    Command(0x94, 0);  // multiple, settle time
    EXPECT_EQ(g_fdc.pendingTime, 120000 + 160000 + jitter[0]);
    // When the loop reaches s, sector s - 1 is already in RAM and the register names the next one.
    // Firing the event makes the address of the finished data visible and starts sector s, so for
    // s = 2 the address becomes 0x30200.
    for (int s = 2; s <= 9; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(g_fdc.pendingEvent, FdcEventNextSector);
        EXPECT_EQ(g_fdc.sector, s);
        Fire();  // at cycle 1000
        EXPECT_EQ(DmaAddress(), 0x30000u + 512u * uint32_t(s - 1));
        EXPECT_FALSE(IrqLineActive());
        EXPECT_EQ(g_fdc.pendingTime, 1000 + 160000 + jitter[size_t(s - 1)]) << "one sector after the last";
    }
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventDone);
    Fire();
    // The register ends one past the last sector read.
    EXPECT_EQ(g_fdc.sector, 10);
    EXPECT_EQ(g_fdc.status, 0x80);
    EXPECT_EQ(DmaAddress(), 0x30000u + 9 * 512);
    for (int s = 1; s <= 9; ++s) EXPECT_TRUE(Ram(0x30000 + 512 * (s - 1), 512) == DiskSector(7, 0, s)) << s;
}

// A multi-sector read transfers exactly its count of sectors, also when the
// last of them is the track's last: the RAM after them keeps its bytes and
// the command ends without a missing-sector error.
TEST_F(FdcTest, MultiSectorReadsStopAtTheirCount) {
    // The first three runs end at the track's last sector, where reading on would hit a missing
    // sector. The other three end before it, where reading on would overwrite RAM.
    const struct { int first, count; } cases[] = {{8, 2}, {9, 1}, {1, 9}, {7, 2}, {8, 1}, {1, 1}};
    constexpr uint32_t At = 0x40000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sectors " << c.first << " + " << c.count);
        std::memset(g_ramBase, 0xAA, RamAreaSize);
        g_fdc = {};
        g_fdc.motorOn = 1;
        g_fdcPendingDmaAddress = -1;
        SetRegister(1, 5);
        SetRegister(2, uint32_t(c.first));
        SetRegister(4, uint32_t(c.count));
        SetDmaAddress(At);
        Command(0x90, 0);  // multiple sectors
        // The limit ends the loop even if the controller never stops asking for another sector.
        int events = 0;
        while (g_fdc.pendingEvent == FdcEventNextSector && ++events < 20) Fire();
        ASSERT_EQ(g_fdc.pendingEvent, FdcEventDone);
        Fire();
        EXPECT_EQ(g_fdc.status, 0x80) << "no missing-sector error";
        EXPECT_EQ(DmaAddress(), At + 512u * uint32_t(c.count));
        for (int s = 0; s < c.count; ++s)
            EXPECT_TRUE(Ram(At + 512 * uint32_t(s), 512) == DiskSector(5, 0, c.first + s)) << "sector " << c.first + s;
        EXPECT_TRUE(Ram(At + 512 * uint32_t(c.count), 512) == Bytes(512, 0xAA)) << "one sector too many";
    }
}

TEST_F(FdcTest, DmaStaysInsideRam) {
    // Bytes that fall on addresses 0 to 7 are dropped but still counted, so address 0 stores 504
    // bytes and ends at 512. At the end of RAM the address stops as well: 100 bytes before it, 100
    // are stored and it stays at 0x100000.
    const struct {
        const char* name;
        uint32_t address;
        uint32_t mode;
        uint32_t written;  // bytes of the sector that land
        uint32_t pending;  // DMA address after the event
    } cases[] = {
        {"address 0 drops the first 8 bytes", 0, 0x80, 504, 512},
        {"address 4 drops 4 bytes", 4, 0x80, 508, 516},
        {"100 bytes before the end of RAM", 0x100000 - 100, 0x80, 100, 0x100000},
        {"past the end of RAM", 0x100000, 0x80, 0, 0x100000},
        {"DMA disabled", 0x1000, 0xC0, 0, 0x1000},
        {"DMA towards the disk", 0x1000, 0x180, 0, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(g_ramBase, 0xAA, RamAreaSize);
        g_fdc = {};
        g_fdc.motorOn = 1;
        g_fdcPendingDmaAddress = -1;
        SetRegister(2, 1);
        SetDmaAddress(c.address);
        // Written directly, as Command would put mode 0x80 in its place.
        WriteWord(0x06, c.mode);
        WriteWord(0x04, 0x88);
        Fire();
        EXPECT_EQ(g_fdc.dmaAddress, int32_t(c.pending));
        const Bytes sector = DiskSector(0, 0, 1);
        const bool transfer = c.mode == 0x80;
        int wrong = 0;
        // Looks from 16 bytes before the address to 600 after it, so a byte stored outside the
        // sector's range shows up as well.
        for (uint32_t a = c.address >= 16 ? c.address - 16 : 0; a < c.address + 600 && a < RamAreaSize; ++a) {
            // Wraps to a huge value below the start address. The test for a >= c.address keeps
            // such a value from being used as an index.
            const uint32_t i = a - c.address;
            const bool lands = transfer && a >= c.address && i < 512 && a >= 8 && a < 0x100000;
            const uint8_t want = lands ? sector[i] : 0xAA;
            // Reports three wrong addresses at the most, so a misplaced sector does not flood the
            // output.
            if (StByte(g_ramBase, a) != want && ++wrong < 4) ADD_FAILURE() << "address " << std::hex << a;
        }
        uint32_t landed = 0;
        // Counts by the same rule, so the table's figure is checked too: from address 4, the bytes
        // with i of 4 and up land, which is 508.
        for (uint32_t i = 0; i < 512; ++i) landed += transfer && c.address + i >= 8 && c.address + i < 0x100000;
        EXPECT_EQ(landed, c.written);
    }
}

TEST_F(FdcTest, ASectorThatIsNotThere) {
    const struct {
        const char* name;
        int32_t track, sector;
        uint8_t portA;
    } cases[] = {{"sector 10 of 9", 0, 10, 5}, {"sector 0", 0, 0, 5}, {"track 80", 80, 1, 5}, {"track -1", -1, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_fdc = {};
        g_fdc.motorOn = 1;
        // Set directly because a write through the register page keeps 8 bits, so -1 could not get
        // in that way.
        g_fdc.track = c.track;
        g_fdc.sector = c.sector;
        g_ymRegs[14] = c.portA;
        SetDmaAddress(0x4000);
        std::memset(g_ramBase + 0x4000, 0x11, 512);
        Command(0x88, 10);
        // The search for a missing sector takes 6400000 cycles, 0.8 seconds at 8 MHz, with no
        // jitter.
        EXPECT_EQ(g_fdc.pendingTime, 10 + 6400000);
        EXPECT_EQ(g_fdc.completionStatus, 0x90);
        Fire();
        EXPECT_EQ(g_fdc.status, 0x90);
        EXPECT_EQ(g_ramBase[0x4000], 0x11);
    }
}

TEST_F(FdcTest, WriteSectorTakesTheBytesAtTheDmaAddress) {
    Bytes data(512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3 + 1);
    PutRam(0x8000, data);
    SetDmaAddress(0x8000);
    g_fdc.track = 5;
    SetRegister(2, 6);
    // Bit 8 of the mode turns the transfer towards the disk. Command would clear it, so the test
    // writes mode and command itself.
    WriteWord(0x06, 0x180);  // towards the disk
    const int32_t jitter = Expected({8000})[0];
    WriteWord(0x04, 0xA0, 10);
    EXPECT_EQ(g_fdc.status, 0x80) << "the busy bit stays clear";
    // The motor is off here, yet a write adds no spin-up: it costs 1024 cycles, one sector time
    // and the jitter.
    EXPECT_EQ(g_fdc.pendingTime, 10 + 1024 + 160000 + jitter);
    Fire();
    EXPECT_EQ(g_fdc.status, 0x80);
    EXPECT_EQ(DmaAddress(), 0x8200u);
    ASSERT_TRUE(g_driveA.ReadSector(5, 0, 6));
    Bytes back(512);
    // The drive's buffer holds the two bytes of a word swapped, so i ^ 1 takes byte 1 first, then
    // byte 0, and gives the order on the disk.
    for (size_t i = 0; i < 512; ++i) back[i] = g_driveA.sectorBuffer[i ^ 1];
    EXPECT_TRUE(back == data);
    EXPECT_TRUE(g_driveA.modified);
}

// Bytes past the configured RAM (1 MB here) reach the disk as zeros.
TEST_F(FdcTest, AWriteTakesOnlyBytesInsideRam) {
    // Fills the host memory past the 1 MB limit as well, so a byte wrongly taken from there would
    // show as 0x3C instead of zero.
    std::memset(g_ramBase, 0x3C, RamAreaSize);
    SetDmaAddress(0x100000 - 100);
    SetRegister(2, 2);
    WriteWord(0x06, 0x180);
    WriteWord(0x04, 0xA0, 0);
    // Read back without firing the event, since the write command has already stored the data in
    // the image.
    ASSERT_TRUE(g_driveA.ReadSector(0, 0, 2));
    Bytes expected(512, 0);
    std::fill(expected.begin(), expected.begin() + 100, 0x3C);
    Bytes back(512);
    for (size_t i = 0; i < 512; ++i) back[i] = g_driveA.sectorBuffer[i ^ 1];
    EXPECT_TRUE(back == expected);
}

// A protected disk, an image that cannot be written back and an FDI image
// (whose records are never written) refuse writes with the write-protect bit;
// a sector that is not there is not found, as its read is. The image, the
// file and the DMA address stay as they were, and the drive is not modified.
TEST_F(FdcTest, WritesThatFail) {
    enum Kind { St, SingleSided, Zip, Fdi };
    // Write protection is decided before the search for the sector, so the missing sector of the
    // FDI track gives 0xC0 when written and 0x90 when read.
    const struct {
        const char* name;
        Kind kind;
        bool protectedSetting;
        int32_t track, sector;
        uint8_t portA;       // bit 0 low selects side 1
        int32_t status;      // of the write
        int32_t readStatus;  // of a read of the same sector
    } cases[] = {
        {"FloppyAProtected", St, true, 0, 1, 5, 0xC0, 0x80},
        {"image inside a ZIP archive", Zip, false, 0, 1, 5, 0xC0, 0x80},
        {"FDI image", Fdi, false, 3, 2, 5, 0xC0, 0x80},
        {"sector 10 of an FDI track of 9", Fdi, false, 3, 10, 5, 0xC0, 0x90},
        {"sector 10 of 9", St, false, 0, 10, 5, 0x90, 0x90},
        {"sector 10 of 9, last track, side 1", St, false, 79, 10, 4, 0x90, 0x90},
        {"sector 0", St, false, 0, 0, 5, 0x90, 0x90},
        {"sector 255", St, false, 0, 255, 5, 0x90, 0x90},
        {"track beyond the image", St, false, 80, 1, 5, 0x90, 0x90},
        {"track -1", St, false, -1, 1, 5, 0x90, 0x90},
        {"side 1 of a single-sided disk", SingleSided, false, 0, 1, 4, 0x90, 0x90},
    };
    const Bytes singleSided = RawImage(1, 80, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        Bytes bytes;
        switch (c.kind) {
            case St: bytes = disk, file = "disk.st"; break;
            case SingleSided: bytes = singleSided, file = "single.st"; break;
            case Zip: bytes = MakeZip({{"disk.st", disk}}), file = "disk.zip"; break;
            case Fdi: bytes = MakeFdiPlain(disk, 2, 80, 3), file = "disk.fdi"; break;
        }
        WriteFile(dir.File(file), bytes);
        const std::string path = dir.File(file) + (c.kind == Zip ? "/disk.st" : "");
        ASSERT_TRUE(g_driveA.Insert(path.c_str())) << g_driveA.errorText;
        // This tells whether the image can be written back. The FloppyAProtected setting is
        // separate, so the first case is writable and still refuses.
        ASSERT_EQ(g_driveA.writable, c.kind == St || c.kind == SingleSided);
        const Bytes image = g_driveA.image;
        FloppyAProtected = c.protectedSetting;

        g_fdc = {};
        g_fdc.motorOn = 1;
        g_fdc.track = c.track;
        g_fdc.sector = c.sector;
        g_ymRegs[14] = c.portA;
        std::memset(g_ramBase + 0x8000, 0x77, 512);
        SetDmaAddress(0x8000);
        Command(0xA0, 0);
        // A refused write takes the time of a failed search, even when the sector exists and only
        // the protection stops it.
        EXPECT_EQ(g_fdc.pendingTime, 1024 + 6400000);
        EXPECT_EQ(g_fdc.status, c.status) << "a poller sees the failure at once";
        Fire();
        EXPECT_EQ(g_fdc.status, c.status);
        EXPECT_EQ(DmaAddress(), 0x8000u);
        EXPECT_TRUE(g_driveA.image == image) << "the image is unchanged";
        EXPECT_FALSE(g_driveA.modified);

        // The read starts from a cleared state, so its status can't be left over from the write.
        g_fdc = {};
        g_fdc.motorOn = 1;
        g_fdc.track = c.track;
        g_fdc.sector = c.sector;
        Command(0x88, 0);
        Fire();
        EXPECT_EQ(g_fdc.status, c.readStatus) << "the read of the same sector";

        // The setting is global and would otherwise protect the disks of later cases.
        FloppyAProtected = 0;
        ASSERT_TRUE(g_driveA.Eject());
        EXPECT_TRUE(ReadFile(dir.File(file)) == bytes) << "the file is unchanged";
    }
}

TEST_F(FdcTest, TypeThreeCommands) {
    // Only write track takes longer than the fixed 1024 cycles: it adds 1440000, the time of nine
    // sectors without jitter.
    const struct {
        uint32_t command;
        int32_t time;
        const char* message;
    } cases[] = {
        {0xC0, 1024, ""},
        {0xE0, 1024, "FDC READ TRACK !"},
        {0xF0, 1024 + 1440000, "FDC WRITE TRACK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        g_fdc = {};
        // Read address posts no text, so an old message has to be removed before its empty result
        // means anything.
        g_osdLines[0].text[0] = '\0';
        Command(c.command, 20);
        EXPECT_EQ(g_fdc.status, 0xA0) << "not busy";
        EXPECT_EQ(g_fdc.pendingTime, 20 + c.time);
        EXPECT_EQ(g_fdc.pendingEvent, FdcEventDone);
        EXPECT_STREQ(g_osdLines[0].text, c.message);
        Fire();
        EXPECT_EQ(g_fdc.status, 0xA0);
    }
}

TEST_F(FdcTest, WriteTrackFormatsFromTheDmaAddress) {
    std::vector<Bytes> sectors;
    for (int s = 1; s <= 10; ++s) sectors.push_back(Bytes(512, uint8_t(s * 5)));
    const Bytes raw = RawTrack(0, 0, sectors);
    PutRam(0x40000, raw);
    SetDmaAddress(0x40000);
    g_ymRegs[14] = 0x05;
    WriteWord(0x06, 0x180);
    WriteWord(0x04, 0xF0, 0);
    EXPECT_EQ(g_driveA.sectorsPerTrack, 10);
    ASSERT_TRUE(g_driveA.ReadSector(0, 0, 10));
    // The tenth sector is filled with 10 * 5 = 50, the same in each byte, so the swapped order of
    // the buffer does not matter here.
    EXPECT_EQ(g_driveA.sectorBuffer[0], 50);

    FloppyAProtected = 1;
    // A protected disk makes write track fail with the time and status of a refused sector write.
    g_fdc = {};
    Command(0xF0, 0);
    EXPECT_EQ(g_fdc.pendingTime, 1024 + 6400000);
    EXPECT_EQ(g_fdc.completionStatus, 0xC0);
    EXPECT_EQ(g_fdc.status, 0xC0);
}

TEST_F(FdcTest, ForceInterrupt) {
    // Without conditions during a read: the line falls at once, no MFP
    // interrupt, the read never completes and the motor stops much later.
    g_mfpRegs[MfpReg::Ierb] |= 0x80;
    // The floppy channel is enabled and unmasked, so a clear pending bit means that none was
    // raised and not that the MFP held it back.
    g_mfpRegs[MfpReg::Imrb] |= 0x80;
    g_fdc.motorOn = 1;
    SetRegister(2, 1);
    SetRegister(4, 9);
    SetDmaAddress(0x1000);
    Command(0x98, 0);
    ASSERT_FALSE(IrqLineActive());
    // Taken after the read has drawn its own delay, so the rewound generator serves the force
    // interrupt alone.
    const int32_t jitter = Expected({160000})[0];
    Command(0xD0, 300);
    EXPECT_TRUE(IrqLineActive());
    EXPECT_EQ(g_mfpRegs[MfpReg::Iprb] & 0x80, 0) << "no MFP interrupt";
    EXPECT_EQ(g_fdc.status, 0xA0);
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventMotorOff);
    // The wait is the usual 14400000 cycles, 90 frames, plus a jitter that the motor-off after a
    // normal command does not have.
    EXPECT_EQ(g_fdc.pendingTime, 300 + 14400000 + jitter);
    Fire();
    EXPECT_EQ(g_fdc.status, 0);
    EXPECT_EQ(g_fdc.motorOn, 0);
    EXPECT_EQ(g_fdc.sector, 2) << "only the first sector was read";
    EXPECT_EQ(g_mfpRegs[MfpReg::Iprb] & 0x80, 0);

    // With a condition: done at once with 0xA0, status kept until then.
    g_fdc = {};
    // Sets a busy status by hand, so the test can tell that the command leaves it alone until the
    // event.
    g_fdc.status = 0x81;
    Command(0xD8, 400);
    EXPECT_EQ(g_fdc.pendingTime, 400);
    EXPECT_EQ(g_fdc.status, 0x81);
    Fire();
    EXPECT_EQ(g_fdc.status, 0xA0);
}

TEST_F(FdcTest, FastDiskCompletesEveryCommand1024CyclesLater) {
    FastDisk = 1;
    for (uint32_t command : {0x00u, 0x10u, 0x20u, 0x40u, 0x60u, 0x80u, 0x90u, 0xA0u, 0xC0u, 0xE0u, 0xF0u}) {
        SCOPED_TRACE(command);
        g_fdc = {};
        g_fdc.track = 40;
        // Sector 1 exists on track 40, so the short time is checked on successful transfers and
        // not on a failed search.
        g_fdc.sector = 1;
        g_fdc.sectorCount = 2;
        // The motor is off in this state, so with FastDisk the spin-up, the steps and the jitter
        // all drop out.
        Command(command, 777);
        EXPECT_EQ(g_fdc.pendingTime, 777 + 1024);
    }
    // ContinueRead works from the stored state, so a read with one sector left is set up by hand
    // before it is called directly.
    g_fdc.pendingEvent = FdcEventNextSector;
    g_fdc.sectorsRemaining = 1;
    g_fdc.sector = 2;
    g_fdc.track = 0;
    Fdc::ContinueRead(5000);
    EXPECT_EQ(g_fdc.pendingTime, 5000 + 1024);
    FastDisk = 0;
}

TEST_F(FdcTest, MotorStopsAfterItsDelay) {
    g_fdc.motorOn = 1;
    // A restore from track 0 moves nothing, but its completion still starts the wait for the
    // motor-off.
    Command(0x08, 0);
    Fire();
    ASSERT_EQ(g_fdc.pendingEvent, FdcEventMotorOff);
    EXPECT_EQ(g_fdc.pendingTime, 1000 + 14400000);
    EXPECT_EQ(g_fdc.status, 0xA4);
    Fire();
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventNone);
    EXPECT_EQ(g_fdc.motorOn, 0);
    EXPECT_EQ(g_fdc.status, 0);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseStop);
    // A command during the motor-off wait keeps the motor running.
    g_fdc.motorOn = 1;
    g_fdc.pendingEvent = FdcEventMotorOff;
    g_fdc.pendingTime = 9000;
    // The new command takes over the single pending event, so the planned stop is dropped. The
    // 0x20 bit shows that the motor counts as already up to speed.
    Command(0x00, 100);
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventDone);
    EXPECT_EQ(g_fdc.status & 0x20, 0x20);
}

TEST_F(FdcTest, RegisterPage) {
    // Mode 0x0080 then command 0x80: a read sector.
    WriteWord(0x06, 0x80);
    SetRegister(2, 1);
    // SetRegister left the mode at the sector register, so the command register must be selected
    // again.
    WriteWord(0x06, 0x80);
    WriteWord(0x04, 0x88);
    EXPECT_EQ(g_fdc.status, 0x81);
    g_fdc.status = 0;
    // Mode 0x0090 then 9: the sector count; mode 0x0086 reads the data register.
    WriteWord(0x06, 0x90);
    WriteWord(0x04, 9);
    EXPECT_EQ(g_fdc.sectorCount, 9);
    EXPECT_EQ(ReadWord(0x04), 9u);
    WriteWord(0x06, 0x86);
    WriteWord(0x04, 0xBEEF);
    // The data register keeps 16 bits, unlike the track register below, which cuts 0x1FF to 0xFF.
    EXPECT_EQ(g_fdc.data, 0xBEEF);
    EXPECT_EQ(ReadWord(0x04), 0xBEEFu);
    WriteWord(0x06, 0x82);
    WriteWord(0x04, 0x1FF);
    EXPECT_EQ(ReadWord(0x04), 0xFFu) << "track keeps 8 bits";
    // The DMA status reads every bit set; a word write to 0x08 sets bits 23-16.
    EXPECT_EQ(ReadWord(0x06), 0xFFFFu);
    WriteWord(0x08, 0x1234);
    EXPECT_EQ(ReadWord(0x08), 0xFF34u);
    EXPECT_EQ(Fdc::ReadByte(Page + 0x09, nullptr, 0), 0x34u);
    WriteWord(0x0a, 0x56);
    WriteWord(0x0c, 0x79);
    EXPECT_EQ(g_fdc.dmaAddress, 0x345679) << "bit 0 is stored too";
    for (uint32_t o : {0x00u, 0x02u, 0x0eu, 0x10u, 0x80u}) EXPECT_EQ(ReadWord(o), 0xFFFFu) << o;
    for (uint32_t o : {0x04u, 0x05u, 0x06u, 0x08u, 0x0au, 0x0cu, 0x0fu})
        EXPECT_EQ(Fdc::ReadByte(Page + o, nullptr, 0), 0xFFu) << o;
    // Byte writes to 0x04 and 0x06 are ignored.
    Fdc::WriteByte(Page + 0x04, 0x80, nullptr, 0);
    Fdc::WriteByte(Page + 0x06, 0x00, nullptr, 0);
    // Still register 1 from mode 0x82. Had the byte write of 0x00 been taken, this would be 0.
    EXPECT_EQ(g_fdcRegisterSelect, 1);
    // Mode 0x0088 selects the hard-disk side: a write of 0x04 clears
    // sector count x 128 bytes and nothing else.
    std::memset(g_ramBase, 0x55, 0x200000);
    // Two sectors at 128 bytes give 256, so 0x6000 to 0x60FF are cleared and the bytes on both
    // sides stay.
    g_fdc.sectorCount = 2;
    SetDmaAddress(0x6000);
    WriteWord(0x06, 0x88);
    EXPECT_NE(g_hdcSelected, 0);
    const FdcState before = g_fdc;
    WriteWord(0x04, 0x80);
    EXPECT_TRUE(g_fdc == before);
    EXPECT_EQ(StByte(g_ramBase, 0x5FFF), 0x55);
    EXPECT_EQ(StByte(g_ramBase, 0x6000), 0);
    EXPECT_EQ(StByte(g_ramBase, 0x60FF), 0);
    EXPECT_EQ(StByte(g_ramBase, 0x6100), 0x55);
    // It never clears 0-7, the reset vectors.
    SetDmaAddress(0);
    // The 128 bytes run from 0 to 127. The first eight are skipped and not made up for at the end,
    // so byte 128 stays.
    g_fdc.sectorCount = 1;
    WriteWord(0x04, 0);
    for (uint32_t a = 0; a < 8; ++a) EXPECT_EQ(StByte(g_ramBase, a), 0x55) << a;
    EXPECT_EQ(StByte(g_ramBase, 8), 0);
    EXPECT_EQ(StByte(g_ramBase, 127), 0);
    EXPECT_EQ(StByte(g_ramBase, 128), 0x55);
    // An odd address clears from that byte on.
    SetDmaAddress(0x7001);
    WriteWord(0x04, 0);
    EXPECT_EQ(StByte(g_ramBase, 0x7000), 0x55);
    EXPECT_EQ(StByte(g_ramBase, 0x7001), 0);
    EXPECT_EQ(StByte(g_ramBase, 0x7080), 0);
    EXPECT_EQ(StByte(g_ramBase, 0x7081), 0x55);
    // Near the end of RAM it stops there.
    SetDmaAddress(0x100000 - 10);
    // 100 * 128 = 12800 bytes are asked for, but only 10 are left before the end of the 1 MB.
    g_fdc.sectorCount = 100;
    WriteWord(0x04, 0);
    EXPECT_EQ(StByte(g_ramBase, 0x100000 - 1), 0);
    EXPECT_EQ(StByte(g_ramBase, 0x100000), 0x55);
    WriteWord(0x06, 0x00);
    EXPECT_NE(g_hdcSelected, 0) << "bit 7 clear selects the hard disk too";
}

TEST_F(FdcTest, AnAddressLoadedDuringAReadStays) {
    g_fdc.motorOn = 1;
    SetRegister(2, 1);
    SetRegister(4, 3);
    SetDmaAddress(0x10000);
    Command(0x98, 0);
    // The first sector is already in RAM and 0x10200 waits to be shown at the event. Writing the
    // low byte gives 0x10040 and drops the waiting address, which would otherwise replace it.
    Fdc::WriteByte(Page + 0x0d, 0x40, nullptr, 0);
    Fire();
    EXPECT_EQ(DmaAddress(), 0x10040u);
    EXPECT_TRUE(Ram(0x10040, 512) == DiskSector(0, 0, 2)) << "the next sector goes to the new address";
}

TEST_F(FdcTest, MachineResetKeepsTheController) {
    g_fdc.motorOn = 1;
    SetRegister(2, 3);
    SetDmaAddress(0x1234);
    Command(0x88, 0);
    const FdcState before = g_fdc;
    // The command is still running, so its pending event and the DMA address have to survive the
    // reset as well.
    ResetMachine(false);
    EXPECT_TRUE(g_fdc == before);
}

// The "FDC!" body through a stream over a file of the test's own.
class FdcChunkTest : public FdcTest {
protected:
    Bytes Save() {
        const std::string path = dir.File("chunk");
        SnapshotStream s;
        EXPECT_TRUE(s.Open(path.c_str(), true));
        EXPECT_TRUE(Fdc::SaveState(s));
        // Closed before the file is read back, so the whole body is on disk by then.
        EXPECT_TRUE(s.Close());
        return ReadFile(path);
    }
    bool Load(const Bytes& body) {
        const std::string path = dir.File("chunk");
        WriteFile(path, body);
        SnapshotStream s;
        EXPECT_TRUE(s.Open(path.c_str(), false));
        return Fdc::LoadState(s);
    }
    // The body is a row of 32-bit words, low byte first: 3 becomes 03 00 00 00.
    static Bytes Body(const std::vector<uint32_t>& words) {
        Bytes b;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
        return b;
    }
};

TEST_F(FdcChunkTest, RoundTripsByteForByte) {
    g_fdc.motorOn = 1;
    SetRegister(1, 12);
    SetRegister(2, 3);
    SetRegister(4, 5);
    SetDmaAddress(0xABCDE);
    g_ymRegs[14] = 0x24;
    // A multiple read has the most state to save: a pending event, a waiting DMA address and
    // sectors still to read.
    Command(0x9C, 40);
    const Bytes first = Save();
    ASSERT_EQ(first.size(), 18u * 4);
    // The first sector is already done: the sector register has moved from 3 to 4, four of the
    // five sectors remain, and the waiting address is 512 past the current one. Port A comes from
    // the sound chip's register, not from g_fdc.
    const std::vector<uint32_t> expected = {
        3, uint32_t(g_fdc.pendingTime), 3, 1, 12, 4, 0, 0x81, 0x80, 0, 0xABCDE, 0xABCDE + 512, 0, 0, 5, 4, 0x24, 0};
    EXPECT_TRUE(first == Body(expected));
    const FdcState saved = g_fdc;
    // Everything the body holds is wiped, so values found after the load must come from the file.
    g_fdc = {};
    g_fdcPendingDmaAddress = -1;
    g_ymRegs[14] = 0;
    ASSERT_TRUE(Load(first));
    EXPECT_TRUE(g_fdc == saved);
    EXPECT_EQ(g_fdcPendingDmaAddress, 0xABCDE + 512);
    EXPECT_EQ(g_ymRegs[14], 0x24);
    EXPECT_TRUE(Save() == first);
}

TEST_F(FdcChunkTest, OlderVersionsAndBadBodies) {
    // Version 1 has 16 words. Version 2 adds port A as the 17th and version 3 one more, so the
    // later bodies here are made by appending to this one.
    std::vector<uint32_t> v1 = {1, 500, 2, 7, 40, 2, 0x1234, 0xA0, 0xA4, 1, 0x8000, 0xFFFFFFFF, 1, 0, 9, 0};
    g_ymRegs[14] = 0x66;
    ASSERT_TRUE(Load(Body(v1)));
    EXPECT_EQ(g_ymRegs[14], 0x66) << "a version 1 body has no port A";
    EXPECT_EQ(g_fdc.motorOn, 1) << "any nonzero value";
    EXPECT_EQ(g_fdc.track, 40);
    EXPECT_EQ(g_fdc.dmaWrite, 1);
    EXPECT_EQ(g_fdcPendingDmaAddress, -1);

    std::vector<uint32_t> v2 = v1;
    v2[0] = 2;
    v2.push_back(0x1FE);
    ASSERT_TRUE(Load(Body(v2)));
    // Only the low 8 bits of the stored word are kept, so 0x1FE gives 0xFE.
    EXPECT_EQ(g_ymRegs[14], 0xFE);

    std::vector<uint32_t> v9 = v2;
    v9[0] = 9;
    v9.push_back(0);
    ASSERT_TRUE(Load(Body(v9))) << "later versions read as 3";

    // An event none of the four is refused, and nothing changes.
    const FdcState before = g_fdc;
    // Valid events are 0 to 3. The two large values are negative as signed numbers, so a test of
    // the upper limit alone would let them through.
    for (uint32_t event : {4u, 0xFFFFFFFFu, 0x80000000u}) {
        std::vector<uint32_t> bad = v9;
        bad[2] = event;
        EXPECT_FALSE(Load(Body(bad))) << event;
        EXPECT_TRUE(g_fdc == before);
    }
    // A trial load checks and changes nothing.
    g_snapshotTrial = true;
    std::vector<uint32_t> other = v9;
    // Word 4 is the track, so a trial load that stored anything would show as track 77.
    other[4] = 77;
    EXPECT_TRUE(Load(Body(other)));
    std::vector<uint32_t> bad = v9;
    bad[2] = 9;
    EXPECT_FALSE(Load(Body(bad)));
    // The flag is global, and leaving it set would turn later loads into trials.
    g_snapshotTrial = false;
    EXPECT_TRUE(g_fdc == before);
    // The DMA address counter keeps 24 bits whatever the body says.
    std::vector<uint32_t> wide = v9;
    wide[10] = 0xFF123456;
    // The top bit alone does not mean that no address is waiting. This is cut to 0x10, while
    // 0xFFFFFFFF in the version 1 body stayed -1.
    wide[11] = 0x80000010;
    ASSERT_TRUE(Load(Body(wide)));
    EXPECT_EQ(g_fdc.dmaAddress, 0x123456);
    EXPECT_EQ(g_fdcPendingDmaAddress, 0x10);
}

}  // namespace
