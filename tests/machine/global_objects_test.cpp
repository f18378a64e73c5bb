// The global objects are built and destroyed explicitly, in one place.
#include "tests/config/rom_files.h"
#include "machine/machine_chunks.h"
#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

class GlobalObjectsTest : public FrameFixture {};

TEST_F(GlobalObjectsTest, DestroyEndsEveryObjectAndConstructStartsThemAfresh) {
    ASSERT_TRUE(GlobalObjects::Constructed());
    const std::string rom = WriteRom("tos.img", TosImage(0xFC0000, 1024));
    ASSERT_GE(g_romList.Add(rom.c_str()), 0);
    ASSERT_TRUE(g_snapshotRegistry.Register(SnapshotTag("TEST"), LoadMainChunk, SaveMainChunk));
    ScratchDir::Write("disk.st", std::string(80 * 2 * 9 * 512, '\0'));  // a double-sided 9-sector disk
    ASSERT_TRUE(g_driveA.Insert("disk.st"));
    g_screenshot.Capture();
    g_osdLines[3].active = true;

    GlobalObjects::Construct();  // already built: nothing happens
    EXPECT_EQ(g_romList.Count(), 1);

    GlobalObjects::Destroy();
    EXPECT_FALSE(GlobalObjects::Constructed());
    GlobalObjects::Destroy();  // a second time does nothing
    GlobalObjects::Construct();
    EXPECT_EQ(g_romList.Count(), 0);
    EXPECT_EQ(g_romList.nextId, 0);
    EXPECT_EQ(g_snapshotRegistry.count, 0);
    EXPECT_EQ(g_driveA.loaded, 0);
    EXPECT_FALSE(g_screenshot.HasCapture());
    EXPECT_FALSE(g_osdLines[3].active);
}

}  // namespace
}  // namespace FrameTest
