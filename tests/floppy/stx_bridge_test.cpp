// The STX bridge against a stand-in library of our own, loaded at run time as
// the real one would be: loading, the routing of the register page and of
// port A, the clock, the interrupt line, the DMA callback, the state inside
// "FDC!", and a library that is missing or is no STX library.
#include "floppy/pasti_bridge.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "floppy/fdc.h"
#include "floppy/floppy_drive.h"
#include "host/headless_host.h"
#include "machine/global_objects.h"
#include "machine/io_registers.h"
#include "machine/machine_reset.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "sound/drive_noise.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"
#include "tests/floppy/disk_fixtures.h"
#include "tests/floppy/fake_pasti.h"

#ifndef FAKE_PASTI_PATH
#error "FAKE_PASTI_PATH names the stand-in STX library"
#endif

namespace {

// Keeps each box as one string, "caption|text", with "|warning" added for the warning icon, so
// that a test compares title, text and severity at once. The answer is Ok straight away, so code
// that shows a box goes on without a user.
class MessageHost : public HeadlessHost {
public:
    std::vector<std::string> messages;
    MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons, MessageIcon icon) override {
        messages.push_back(std::string(caption) + "|" + text + (icon == MessageIcon::Warning ? "|warning" : ""));
        return MessageAnswer::Ok;
    }
};

class StxBridgeTest : public ::testing::Test {
protected:
    TempDir dir;
    MessageHost host;
    void* handle = nullptr;
    FakePasti* fake = nullptr;
    std::string stx;

    void SetUp() override {
        GlobalObjects::Construct();
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
        SetRamSize(1);  // 1 MB
        Cpu::BuildOpcodeTable();
        ResetMachine(true);
        g_host = &host;
        ::setenv("OSTRA_STX_LIBRARY", FAKE_PASTI_PATH, 1);
        // A library still held by the bridge would keep the first insert of a test from going
        // through loading, and the counts of initialisations would be off.
        PastiBridge::Unload();
        // The test's own handle keeps the library, and its notes, in memory.
        handle = dlopen(FAKE_PASTI_PATH, RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        fake = static_cast<FakePasti*>(dlsym(handle, "fake_pasti"));
        ASSERT_NE(fake, nullptr);
        // The library's data can outlive a single test, so the log and the controls start from
        // zero here. Zero in the next two controls means a failed initialisation and a refused
        // image, which is why both are then set to 1.
        std::memset(fake, 0, sizeof *fake);
        fake->control.initResult = 1;
        fake->control.acceptImage = 1;
        // A kilobyte of a running pattern, byte i being i * 13 modulo 256, with the four signature
        // bytes laid over its start.
        Bytes image(1024);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
        std::memcpy(image.data(), "RSY\0", 4);
        stx = dir.File("game.stx");
        WriteFile(stx, image);
        // The interrupt input is low when active, so all ones means that no interrupt is asked
        // for. The tests watch bit 5, which turns 0xFF into 0xDF.
        g_mfpRegs[MfpReg::Gpip] = 0xFF;
        g_pastiIrqPending = 0;
        g_driveNoiseChunk = nullptr;
    }
    void TearDown() override {
        // The order matters: the disk goes while the library is still there to be told, then the
        // bridge lets go, and the test's own handle is closed last so that the code stays mapped
        // until then.
        g_driveA.Eject();
        PastiBridge::Unload();
        if (handle) dlclose(handle);
        ::unsetenv("OSTRA_STX_LIBRARY");
        g_host = nullptr;
        FreeEmulatedMemory();
        GlobalObjects::Destroy();
    }

    // A failed ASSERT here leaves only this helper, not the test that called it.
    void InsertStx() {
        ASSERT_TRUE(g_driveA.Insert(stx.c_str())) << g_driveA.errorText;
        ASSERT_TRUE(Fdc::StxMode());
    }
    template <typename F>
    F Callback(const char* name) {
        // The cast is unchecked, so F must match the signature of the exported function exactly.
        // The result is null when the library exports no such name.
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    // The result is the body followed by a four-byte marker, so its length is four more than what
    // the controller wrote. LoadChunk uses the marker to see that loading took exactly the bytes
    // that saving produced.
    Bytes SaveChunk() {
        SnapshotStream s;
        EXPECT_TRUE(s.Open(dir.File("chunk").c_str(), true));
        EXPECT_TRUE(Fdc::SaveState(s));
        SnapshotStream::WriteU32(s, 0x600DF00D);  // the next chunk's first word
        EXPECT_TRUE(s.Close());
        return ReadFile(dir.File("chunk"));
    }
    // Loads a body; the word after it must read as the next chunk's start.
    bool LoadChunk(const Bytes& body) {
        WriteFile(dir.File("chunk"), body);
        SnapshotStream s;
        EXPECT_TRUE(s.Open(dir.File("chunk").c_str(), false));
        const bool ok = Fdc::LoadState(s);
        // The position is checked only after a successful load; a refused body may stop anywhere.
        if (ok) {
            EXPECT_EQ(SnapshotStream::ReadU32(s), 0x600DF00Du);
        }
        return ok;
    }
};

TEST_F(StxBridgeTest, TwoInsertsLoadTheLibraryOnceAndResetItEachTime) {
    InsertStx();
    InsertStx();
    // The second insert finds the library loaded: initialisation stays at one while resets and
    // images go up with each insert.
    EXPECT_EQ(fake->log.inits, 1);
    EXPECT_EQ(fake->log.resets, 2);
    EXPECT_EQ(fake->log.images, 2);
    const PastiInitBlock& b = fake->log.initBlock;
    EXPECT_EQ(b.size, sizeof(PastiInitBlock));
    EXPECT_EQ(b.version, 3u);
    EXPECT_EQ(b.applicationVersion, 2u);
    EXPECT_EQ(b.flags, 1u);
    EXPECT_EQ(b.reserved, 0u);
    EXPECT_NE(fake->callbacks.dmaTransfer, nullptr);
    EXPECT_NE(fake->callbacks.motor, nullptr);
    EXPECT_NE(fake->callbacks.irq, nullptr);
    EXPECT_NE(fake->callbacks.spare4, nullptr);
    const int32_t args[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fake->log.imageArgs[i], args[i]);
    EXPECT_EQ(fake->log.image.mode, 2u);
    EXPECT_EQ(fake->log.image.flags, 3u);
    EXPECT_STREQ(fake->log.image.extension, ".stx");
    EXPECT_EQ(fake->log.image.length, 1024u);
    EXPECT_EQ(fake->log.image.bufferLength, 1024u);
    EXPECT_EQ(std::memcmp(fake->log.imageHead, "RSY\0", 4), 0);
    // Inserting resets the library, and the clock starts again from 0 with it, as it does for
    // Fdc::Reset.
    EXPECT_EQ(g_pastiClock, 0u);

    // An image the library refuses leaves the drive empty.
    fake->control.acceptImage = 0;
    EXPECT_FALSE(g_driveA.Insert(stx.c_str()));
    EXPECT_FALSE(g_driveA.loaded);
    EXPECT_FALSE(Fdc::StxMode());
}

TEST_F(StxBridgeTest, RegisterPageAndPortAGoToTheLibrary) {
    InsertStx();
    fake->control.readValue = 0x4200;
    g_cpu.pc = 0xFC1234;
    // This copy is compared after all the accesses, to show that none of them touched the built-in
    // controller's state.
    const FdcState before = g_fdc;
    // Writes differ by width: 0x1234 goes out as 0x34 from a byte write and whole from a word
    // write.
    const struct {
        const char* name;
        int kind;  // 1 read, 2 write
        bool word;
        uint32_t address, value;
        uint32_t sent, returned;
    } cases[] = {
        {"byte read", 1, false, 0xFF8609, 0, 0, 0x4209},
        {"word read", 1, true, 0xFF8604, 0, 0, 0x4204},
        {"byte write", 2, false, 0xFF860D, 0x1234, 0x34, 0},
        {"word write", 2, true, 0xFF8604, 0x1234, 0x1234, 0},
        {"word write of the mode", 2, true, 0xFF8606, 0x0190, 0x0190, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t calls = fake->log.ioCalls;
        uint32_t got = 0;
        if (c.kind == 1)
            got = c.word ? Fdc::ReadWord(c.address, nullptr, 0) : Fdc::ReadByte(c.address, nullptr, 0);
        else if (c.word)
            Fdc::WriteWord(c.address, c.value, nullptr, 0);
        else
            Fdc::WriteByte(c.address, c.value, nullptr, 0);
        // One access must make one call; a second would disturb a library whose registers change
        // when they are read.
        EXPECT_EQ(fake->log.ioCalls, calls + 1);
        EXPECT_EQ(fake->log.last.kind, c.kind);
        EXPECT_EQ(fake->log.last.address, c.address);
        EXPECT_EQ(fake->log.last.pc, 0xFC1234u);
        if (c.kind == 1) {
            EXPECT_EQ(got, c.returned);
        } else {
            EXPECT_EQ(fake->log.last.data, c.sent);
        }
    }
    EXPECT_TRUE(g_fdc == before) << "the controller of our own is not used";

    g_cpu.odometer = 5000;
    Fdc::OnPortAWrite(0x1FE);
    EXPECT_EQ(fake->log.portA, 0xFEu) << "the byte stored into register 14";
    EXPECT_EQ(fake->log.portAClock, g_pastiClock);

    // The reset is counted relative to the one the insert already made.
    const int32_t resets = fake->log.resets;
    Fdc::Reset();
    EXPECT_EQ(fake->log.resets, resets + 1);
    EXPECT_EQ(g_pastiClock, 0u);
}

// The clock counts processor cycles across the frame end's rebasing.
TEST_F(StxBridgeTest, ClockAcrossAFrameEnd) {
    InsertStx();
    g_cpu.odometer = 150000;
    // The clock's value at this point does not matter; the later checks are differences from it.
    const uint32_t start = PastiBridge::Clock();
    g_cpu.odometer = 160000;
    EXPECT_EQ(PastiBridge::Clock(), start + 10000);
    g_cpu.odometer = 100;  // the frame ended
    // The odometer went back by a frame of 160256 cycles. From 160000 to the frame end is 256, and
    // 100 more have run since, so 356 are added to the earlier 10000.
    EXPECT_EQ(PastiBridge::Clock(), start + 10356);
    // Asking again with the odometer unchanged adds nothing, so the frame is not counted twice.
    EXPECT_EQ(PastiBridge::Clock(), start + 10356);
    Fdc::ReadWord(0xFF8604, nullptr, 0);
    EXPECT_EQ(fake->log.last.clock, start + 10356);
}

TEST_F(StxBridgeTest, InterruptLineRule) {
    InsertStx();
    // A line value of 1 means active and clears bit 5; 0 sets it. Pending is raised only on the
    // change from inactive to active, so a line that stays active leaves it at 0.
    const struct {
        const char* name;
        uint8_t gpipBefore;
        int32_t line;
        uint8_t gpipAfter;
        uint8_t pending;
    } cases[] = {
        {"line falls", 0xFF, 1, 0xDF, 1},
        {"line stays active", 0xDF, 1, 0xDF, 0},
        {"line rises", 0xDF, 0, 0xFF, 0},
        {"line stays inactive", 0xFF, 0, 0xFF, 0},
    };
    const auto irq = Callback<void (*)(int32_t)>("fake_pasti_irq");
    ASSERT_NE(irq, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the line returned by a register access...
        g_mfpRegs[MfpReg::Gpip] = c.gpipBefore;
        // Cleared before each route, so that a 1 left by the previous one cannot pass for a new
        // edge.
        g_pastiIrqPending = 0;
        fake->control.irqLine = c.line;
        Fdc::ReadWord(0xFF8604, nullptr, 0);
        EXPECT_EQ(g_mfpRegs[MfpReg::Gpip], c.gpipAfter);
        EXPECT_EQ(g_pastiIrqPending, c.pending);
        // ...and through the library's callback.
        g_mfpRegs[MfpReg::Gpip] = c.gpipBefore;
        g_pastiIrqPending = 0;
        irq(c.line);
        EXPECT_EQ(g_mfpRegs[MfpReg::Gpip], c.gpipAfter);
        EXPECT_EQ(g_pastiIrqPending, c.pending);
    }
}

TEST_F(StxBridgeTest, DmaCallbackStaysInsideRam) {
    InsertStx();
    const auto dma = Callback<int32_t (*)(uint32_t, uint32_t, const uint8_t*)>("fake_pasti_dma");
    ASSERT_NE(dma, nullptr);
    Bytes bytes(600);
    // The values run from 1 to 255 and start over (index 254 gives 255, index 255 gives 1). With
    // RAM zeroed first, each nonzero byte found later is one that the callback wrote.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 255 + 1);  // never 0
    // The first address past the 1 MB that SetUp gave the machine.
    const uint32_t end = 0x100000;
    // Bytes are copied in pairs, and a pair that does not fit is dropped. A count of 5 copies two
    // pairs, 4 bytes. From end - 3 the pair at 0xFFFFD fits, while the next would start at 0xFFFFF
    // and cross the end, so 2 bytes are written.
    const struct {
        const char* name;
        uint32_t count, address, written;
    } cases[] = {
        {"512 bytes", 512, 0x1000, 512},
        {"a count of 1", 1, 0x1000, 0},
        {"an odd count copies whole words", 5, 0x1000, 4},
        {"across the end of RAM", 8, end - 3, 2},
        {"at the end of RAM", 8, end, 0},
        {"far past it", 8, 0xFFFFFFF0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(g_ramBase, 0, RamAreaSize);
        // The callback answers 1 even when nothing was copied.
        EXPECT_EQ(dma(c.count, c.address, bytes.data()), 1);
        uint32_t nonzero = 0;
        // The whole RAM area is searched, beyond the machine's 1 MB, so a stray write past the end
        // is counted as well. The loop after it checks place and order, which a count alone
        // cannot.
        for (uint32_t a = 0; a < RamAreaSize; ++a) nonzero += g_ramBase[a] != 0;
        EXPECT_EQ(nonzero, c.written);
        for (uint32_t i = 0; i < c.written; ++i) EXPECT_EQ(StByte(g_ramBase, c.address + i), bytes[i]) << i;
    }
}

TEST_F(StxBridgeTest, LineUpdatesMotorAndHead) {
    InsertStx();
    // The scheduler's end-of-line events update the library, and no event of
    // the controller of our own runs.
    g_fdc.pendingEvent = FdcEventDone;
    g_fdc.pendingTime = 0;
    g_cpu.odometer = 4000;
    g_scanLine = 0;
    // The other events are moved far beyond 4000, so the end of the line is what the scheduler
    // meets first.
    g_vblTime = g_hblTime = g_keyboardEventTime = 150000;
    fake->control.headTrack = 0xFF;
    EventScheduler::Next();
    EXPECT_GE(fake->log.updates, 1);
    EXPECT_EQ(fake->log.last.kind, PASTI_IO_UPDATE);
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventDone);
    EXPECT_EQ(g_driveNoiseChunk, nullptr) << "the head did not move";
    // A track other than the last one known counts as a step: it starts the step sound and is
    // remembered.
    fake->control.headTrack = 3;
    PastiBridge::UpdateScanline(PastiBridge::Clock());
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseStep);
    EXPECT_EQ(g_pastiHeadTrack, 3);

    const auto motor = Callback<void (*)(int32_t)>("fake_pasti_motor");
    motor(1);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseSpinUp);
    motor(0);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseStop);
}

TEST_F(StxBridgeTest, StateInsideTheFdcChunk) {
    InsertStx();
    fake->control.stateSize = 40;
    g_cpu.odometer = 0;
    g_pastiLastOdometer = 0;
    // Moving on by 7777 cycles gives the saved state a clock other than 0, so the comparisons
    // below mean something.
    g_cpu.odometer = 7777;
    PastiBridge::Clock();
    const Bytes body = SaveChunk();
    // The body is 18 words of the controller, the last being the STX flag, then a size word and
    // the 40 state bytes; the marker makes it 120 bytes.
    ASSERT_EQ(body.size(), 18 * 4 + 4 + 40 + 4);
    EXPECT_EQ(body[17 * 4], 1) << "the STX flag";
    EXPECT_EQ(body[18 * 4], 40) << "the state's size";
    EXPECT_EQ(fake->log.saveClock, g_pastiClock);
    uint32_t clock;
    std::memcpy(&clock, &body[19 * 4], 4);
    EXPECT_EQ(clock, g_pastiClock);

    // Unlike any clock saved above, so the check below shows that the bridge takes its clock from
    // what the library reports after loading.
    fake->control.loadedClock = 123456;
    fake->control.motorOn = 1;
    fake->control.headTrack = 9;
    ASSERT_TRUE(LoadChunk(body));
    EXPECT_EQ(fake->log.loads, 1);
    EXPECT_EQ(fake->log.loadedSize, 40u);
    EXPECT_EQ(std::memcmp(fake->log.loadedState, &body[19 * 4], 40), 0);
    EXPECT_EQ(g_pastiClock, 123456u);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseStep) << "the head moved after the motor started";
    EXPECT_EQ(g_pastiHeadTrack, 9);

    // A size past the end of the body, or past any state, is refused.
    Bytes longer = body;
    longer.resize(18 * 4 + 4);
    longer[18 * 4 + 1] = 0x10;  // 4136 bytes
    EXPECT_FALSE(LoadChunk(longer));
    Bytes huge = body;
    huge[18 * 4 + 3] = 0x7F;
    EXPECT_FALSE(LoadChunk(huge));
    // Still one load: both bodies were turned down before the library was given anything.
    EXPECT_EQ(fake->log.loads, 1);

    // A library that claims an enormous state saves none.
    fake->control.stateSize = 0x7FFFFFFF;
    const Bytes none = SaveChunk();
    // The size word is written as 0 and the marker follows it directly, so such a chunk keeps its
    // form.
    ASSERT_EQ(none.size(), 18 * 4 + 4 + 4);
    EXPECT_EQ(none[18 * 4], 0);
}

TEST_F(StxBridgeTest, AMissingLibrary) {
    ::setenv("OSTRA_STX_LIBRARY", dir.File("nowhere.so").c_str(), 1);
    // The second round shows that a failed load is not remembered: the library is looked for, and
    // the box shown, once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(g_driveA.Insert(stx.c_str()));
        EXPECT_FALSE(g_driveA.loaded);
        EXPECT_FALSE(PastiBridge::IsLoaded());
    }
    const std::string box = "PASTI.DLL !|Unable to load Pasti.dll ( STX image disk file support).|warning";
    EXPECT_EQ(host.messages, (std::vector<std::string>{box, box})) << "shown at each try";
    EXPECT_EQ(fake->log.inits, 0);

    // A library without the entry point is not loaded either, without a box.
    ::setenv("OSTRA_STX_LIBRARY", FAKE_PASTI_NO_ENTRY_PATH, 1);
    host.messages.clear();
    EXPECT_FALSE(g_driveA.Insert(stx.c_str()));
    EXPECT_TRUE(host.messages.empty());
    // Nor one whose initialisation fails.
    ::setenv("OSTRA_STX_LIBRARY", FAKE_PASTI_PATH, 1);
    fake->control.initResult = 0;
    EXPECT_FALSE(g_driveA.Insert(stx.c_str()));
    // Initialisation was reached this time, and its failure makes the bridge drop the library
    // again.
    EXPECT_EQ(fake->log.inits, 1);
    EXPECT_FALSE(PastiBridge::IsLoaded());
}

// A snapshot taken with an STX disk, loaded where the library is missing:
// the box, and the state block skipped exactly.
TEST_F(StxBridgeTest, StxStateWithoutTheLibrary) {
    InsertStx();
    fake->control.stateSize = 24;
    const Bytes body = SaveChunk();
    g_driveA.Eject();
    // With the library gone from the bridge, loading the state below has to look for it anew.
    PastiBridge::Unload();
    ::setenv("OSTRA_STX_LIBRARY", dir.File("nowhere.so").c_str(), 1);
    // A trial load skips the block without trying the library.
    g_snapshotTrial = true;
    // LoadChunk also checks the marker, so success here means that the 24 state bytes were stepped
    // over exactly.
    ASSERT_TRUE(LoadChunk(body));
    g_snapshotTrial = false;
    EXPECT_TRUE(host.messages.empty());
    ASSERT_TRUE(LoadChunk(body));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(fake->log.loads, 0);
}

}  // namespace
