// The crash log's exact bytes.
#include "machine/crash_log.h"

#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

class CrashLogTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
    }
    void TearDown() override {
        FreeEmulatedMemory();
        FrameFixture::TearDown();
    }
};

TEST_F(CrashLogTest, TwelveLinesWithCrLf) {
    g_cpu.pc = 0x00FC0031;
    g_cpu.sr = 0x2714;
    for (int n = 0; n < 8; ++n) {
        g_cpu.d[n] = 0x10000000u * static_cast<uint32_t>(n) + 0xAB;
        g_cpu.a[n] = 0xFFFFFF00u + static_cast<uint32_t>(n);
    }
    g_cpu.otherStackPointer = 0x00007FFE;
    g_cpu.odometer = -12;
    // 0x466 holds the upper word of the long, 0x468 the lower one.
    SetStByte(g_ramBase, 0x466, 0x12);
    SetStByte(g_ramBase, 0x467, 0x34);
    SetStByte(g_ramBase, 0x468, 0x56);
    SetStByte(g_ramBase, 0x469, 0x78);
    ScratchDir::Write(CrashLogPath, "an older log that is longer than the new one will be ...........");
    WriteCrashLog(CrashLogPath);
    const std::string expected =
        "PC: $00fc0031  SR: $2714\r\n"
        "D0: $000000ab  A0: $ffffff00\r\n"
        "D1: $100000ab  A1: $ffffff01\r\n"
        "D2: $200000ab  A2: $ffffff02\r\n"
        "D3: $300000ab  A3: $ffffff03\r\n"
        "D4: $400000ab  A4: $ffffff04\r\n"
        "D5: $500000ab  A5: $ffffff05\r\n"
        "D6: $600000ab  A6: $ffffff06\r\n"
        "D7: $700000ab  A7: $ffffff07\r\n"
        "ASP: $00007ffe\r\n"
        "Odometer: $fffffff4\r\n"
        "$466 = $12345678\r\n";
    EXPECT_EQ(ScratchDir::Read(CrashLogPath), expected);
}

TEST_F(CrashLogTest, UncreatableFileIsSkipped) {
    WriteCrashLog("no-such-folder/crashLog.txt");
    EXPECT_FALSE(ScratchDir::Exists("no-such-folder/crashLog.txt"));
}

}  // namespace
}  // namespace FrameTest
