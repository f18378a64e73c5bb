// The program's start with a disk that goes into drive A write-protected:
// standard error tells it at once, and the floppy message line, which the
// start makes only after the disk is in, tells it too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "tests/machine/frame_fixture.h"
#include "tests/standard_error.h"
#include "ui/osd.h"

namespace {

class StartDiskTest : public FrameTest::FrameFixture {};

TEST_F(StartDiskTest, AWriteProtectedDiskIsToldOnTheFloppyLine) {
    std::memset(g_osdLines, 0, sizeof g_osdLines);
    ScratchDir::Write("disk.st", std::string(80 * 9 * 512, '\0'));
    ASSERT_EQ(::chmod("disk.st", 0444), 0);
    ScratchDir::Write("run.ini",
                      FrameTest::SettingsText(FrameTest::RomPath("write_sector")) + "[Disks]\nDriveA=disk.st\n");
    testing::internal::CaptureStderr();
    const bool started = !Start("-autorun run.ini").has_value();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    EXPECT_EQ(told, ProgramSays("drive A: disk.st is write-protected: it is marked read-only\n"));
    EXPECT_TRUE(g_osdLines[0].active);
    EXPECT_STREQ(g_osdLines[0].text, "Disk write-protected: it is marked read-only");
}

}  // namespace
