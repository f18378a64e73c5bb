// The operating system in ../shared/emutos/ on the floppy controller: its
// desktop shows the drives, and on a FAT12 disk built with mtools a program
// of ours in \AUTO\ runs at boot and writes a file that mtools reads back.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/floppy/disk_fixtures.h"
#include "tests/machine/frame_fixture.h"
#include "video/display.h"

namespace FrameTest {
namespace {

class EmuTosFloppyTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (!std::filesystem::exists(OSTRA_EMUTOS)) GTEST_SKIP() << "no EmuTOS image at " << OSTRA_EMUTOS;
    }

    void Boot(const std::string& disk) {
        ScratchDir::Write("run.ini", SettingsText(OSTRA_EMUTOS) + "[Disks]\nDriveA=" + disk + "\n");
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_EQ(g_runState, RunState::Running);
        ASSERT_TRUE(g_driveA.loaded) << g_driveA.errorText;
    }

    // A blank double-sided 720 KB FAT12 disk made by mtools, and the
    // commands given run on it.
    static bool Mtools(const std::string& command) {
        return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::string MakeFat12Disk() {
        const std::string path = dir.Path() + "/disk.st";
        WriteFile(path, Bytes(80 * 2 * 9 * 512, 0));
        EXPECT_TRUE(Mtools("mformat -i " + path + " -t 80 -h 2 -s 9 ::")) << "mformat";
        return path;
    }

    // The picture as the screenshot shows it (800 x 600, each line twice), as
    // RGB565 values.
    static uint16_t Pixel(int x, int y) {
        int32_t pitch = 0;
        const uint8_t* surface = Display3D::LockForReading(&pitch);
        uint16_t p = 0xFFFF;
        if (surface != nullptr) std::memcpy(&p, surface + ptrdiff_t(2 * (y / 2)) * pitch + 2 * x, 2);
        Display3D::Unlock();
        return p;
    }
    static int BlackPixels(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Pixel(x, y) == 0;
        return n;
    }

    // Whether RAM holds these bytes at an even address (RAM is word-swapped).
    static bool RamHolds(const std::string& text, uint32_t* where = nullptr) {
        std::string swapped = text;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        const uint8_t* ram = g_ramBase;
        const size_t n = size_t(g_ramBytes);
        for (size_t a = 0; a + swapped.size() <= n; a += 2)
            if (std::memcmp(ram + a, swapped.data(), swapped.size()) == 0) {
                if (where) *where = uint32_t(a);
                return true;
            }
        return false;
    }
};

TEST_F(EmuTosFloppyTest, DesktopShowsTheFloppyDrives) {
    Boot(MakeFat12Disk());
    ASSERT_TRUE(Turns(1500));
    EXPECT_EQ(Long(0x4A6) >> 16, 2u) << "_nflops: two drives found";
    EXPECT_EQ(Long(0x4C2) & 3, 3u) << "_drvbits: A and B";
    // The icons of drives A and B, outlined in black, in the desktop's top
    // row; the same box further right is plain desktop.
    EXPECT_GT(BlackPixels(120, 115, 180, 168), 200) << "DISK A";
    EXPECT_GT(BlackPixels(285, 115, 340, 168), 200) << "DISK B";
    EXPECT_EQ(BlackPixels(450, 115, 510, 168), 0) << "the empty desktop";
}

TEST_F(EmuTosFloppyTest, AutoProgramRunsAtBootAndWritesAFile) {
    std::ifstream in(std::string(OSTRA_TEST_ROM_DIR) + "/auto_program.bin", std::ios::binary);
    const Bytes code((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(code.empty());
    // A program file: the header (text size, no data, bss or symbols), the
    // code and an empty relocation table.
    Bytes program = {0x60, 0x1A};
    for (uint32_t field : {uint32_t(code.size()), 0u, 0u, 0u, 0u, 0u})
        for (int i = 3; i >= 0; --i) program.push_back(uint8_t(field >> (8 * i)));
    program.insert(program.end(), {0, 0});
    program.insert(program.end(), code.begin(), code.end());
    program.insert(program.end(), {0, 0, 0, 0});
    ASSERT_EQ(program.size(), 28 + code.size() + 4);
    const std::string prg = dir.Path() + "/OSTRAUTO.PRG";
    WriteFile(prg, program);
    const std::string disk = MakeFat12Disk();
    ASSERT_TRUE(Mtools("mmd -i " + disk + " ::AUTO"));
    ASSERT_TRUE(Mtools("mcopy -i " + disk + " " + prg + " ::AUTO/OSTRAUTO.PRG"));

    Boot(disk);
    uint32_t at = 0;
    bool done = false;
    for (int frame = 0; frame < 3000 && !done; frame += 50) {
        ASSERT_TRUE(Turns(50));
        done = RamHolds("OSTRAUTORAN!", &at) && Long(at + 20) == 0x444F4E45;  // "DONE"
    }
    ASSERT_TRUE(done) << (RamHolds("OSTRAUTORAN!") ? "the program did not finish" : "the program did not run");
    EXPECT_EQ(Long(at + 12), 30u) << "the bytes Fwrite wrote";
    EXPECT_EQ(Long(at + 16), 0u) << "Fclose";

    ASSERT_TRUE(g_driveA.Eject());
    const std::string out = dir.Path() + "/result.txt";
    ASSERT_TRUE(Mtools("mcopy -i " + disk + " ::RESULT.TXT " + out)) << "mtools finds no RESULT.TXT";
    EXPECT_EQ(ScratchDir::Read(out), "Written by the AUTO program.\r\n");
}

}  // namespace
}  // namespace FrameTest
