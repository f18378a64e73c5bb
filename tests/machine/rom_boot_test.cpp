// A TOS-form image goes through the settings' ROM list and the loader, is
// mapped at the base its header names and boots from its own reset vector.
#include "config/rom_list.h"

#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

struct BootCase {
    const char* image;
    uint32_t base;
};

class RomBootTest : public FrameFixture, public ::testing::WithParamInterface<BootCase> {};

TEST_P(RomBootTest, ImageBootsAtTheBaseItsHeaderNames) {
    SKIP_WITHOUT_INSTRUCTIONS("boot_mark");
    const BootCase& c = GetParam();
    StartRom(c.image);
    EXPECT_EQ(g_tosLoaded, 1);
    EXPECT_EQ(static_cast<uint32_t>(g_romBaseAddress), c.base);
    ASSERT_TRUE(Turns(2));
    EXPECT_EQ(Long(Mailbox), 0x0B007ED0u) << "the program ran";
    EXPECT_EQ(Long(Mailbox + 4), c.base + 0x30) << "from its header's base";
}

INSTANTIATE_TEST_SUITE_P(Bases, RomBootTest,
                         ::testing::Values(BootCase{"boot_mark", 0xFC0000}, BootCase{"boot_mark_e00000", 0xE00000}));

}  // namespace
}  // namespace FrameTest
