// The options page: its enabling rules, what each control writes and which
// ones ask for a restart, the drop-down lists, the frame-skip arrows, and
// the ROM list with its cells, Add, Set Active and Delete.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/rom_list.h"
#include "config/settings.h"
#include "input/host_input.h"
#include "machine/memory.h"
#include "tests/floppy/disk_fixtures.h"
#include "tests/ui/menu_fixture.h"
#include "ui/options_page.h"
#include "video/display.h"

namespace {

using MenuTest::Box;
using namespace OptionsId;

// Boxes compare by text, caption and style together, so a test that expects this notice fails on a
// change to a single character of it.
const Box kNotice{"You must restart Ostra to validate that change.", "Ostra Message", MessageStyle::Ok};

// Puts a fake two-entry adapter table and known settings in place before each test. Tests change
// the globals first and build an OptionsPage afterwards, because the page takes its state from
// them when it is constructed. Commands then go to that page, and the tests check the globals, the
// page's controls and the boxes the scripted dialogs recorded.
class OptionsPageTest : public MenuTest::MenuFixture {
protected:
    // The base set-up comes first because it constructs the global objects and allocates the
    // emulated memory; the values below then go on top of its defaults.
    void SetUp() override {
        MenuFixture::SetUp();
        AdapterRecord& a = g_adapters[0];
        // Clears the whole record, since tests switch off flags such as isR5G6B5 and
        // dynamicTextures in this global table and the next test must not inherit them.
        a = AdapterRecord{};
        std::snprintf(a.identifier.description, sizeof a.identifier.description, "%s", "First adapter");
        a.width = 1024;
        a.height = 768;
        a.refreshCount = 3;
        a.refreshRates[0] = 60;
        a.refreshRates[1] = 75;
        a.refreshRates[2] = 85;
        a.isR5G6B5 = true;
        a.textureSupport = true;
        a.dynamicTextures = true;
        // Copied once the first record is complete, so both adapters offer the same mode and
        // refresh rates and differ by description alone.
        g_adapters[1] = a;
        std::snprintf(g_adapters[1].identifier.description, sizeof a.identifier.description, "%s", "Second");
        g_adapterCount = 2;
        // Points into the table instead of at a copy, so a test that edits g_adapters[0] also
        // changes the current adapter.
        g_adapter = &g_adapters[0];
        g_texturesReady = true;
        VideoAdapter = 0;
        // One of the three listed rates, so building a page finds a match. The drop-down test sets
        // 70 instead to reach the fallback.
        VideoRefresh = 75;
        bFullscreen = false;
        ForceVBLSync = 0;
        FrameSkip = 1;
        Machine = 0;
        bUseTexture = 0;
        g_softwareMode = 0;
        FullSpeed = 0;
        RAMSize = 1;
        g_joystickPresent = 0;
    }
    void TearDown() override {
        // The adapter globals outlive the fixture, so they go back to "no adapter" here; the base
        // tear-down does not touch them.
        g_adapter = nullptr;
        g_adapterCount = 0;
        g_texturesReady = false;
        bFullscreen = false;
        MenuFixture::TearDown();
    }
    // Returns the full path for use with the ROM list or the chooser. The stream is a temporary,
    // so it is flushed and closed at the end of its statement and the file is complete when the
    // path is returned.
    std::string WriteFile(const std::string& name, std::vector<uint8_t> bytes) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // A TOS image with its version, date and country words; 192 KB.
    std::string Tos(const std::string& name, uint8_t major, uint8_t minor, uint16_t country, uint32_t base = 0xFC0000) {
        std::vector<uint8_t> b(0x30000, 0);
        b[0] = 0x60;
        b[1] = 0x2E;
        b[2] = major;
        b[3] = minor;
        // Stores the base address high byte first, as the 68000 reads it: 0xFC0000 becomes 00 FC
        // 00 00 at offsets 8 to 11.
        for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(base >> (24 - 8 * i));
        // The date bytes are binary-coded decimal: 02, 20, 19 86 must come out as "20/2/1986" in
        // the list, so 0x20 means 20 and not 32.
        b[0x18] = 0x02;  // month
        b[0x19] = 0x20;  // day
        b[0x1a] = 0x19;
        b[0x1b] = 0x86;
        // The low bit of this word marks PAL and the bits above it give the country: 0x0005 is
        // country 2 with PAL, shown as France, and 0x00FF is country 127 with PAL.
        b[0x1c] = static_cast<uint8_t>(country >> 8);
        b[0x1d] = static_cast<uint8_t>(country);
        return WriteFile(name, b);
    }
    // A 128 KB image with the magic in its first four bytes, high byte first, and `fill`
    // everywhere else. The fill lets a test recognise the image once it is loaded into memory.
    std::string Cartridge(const std::string& name, uint32_t magic, uint8_t fill) {
        std::vector<uint8_t> b(0x20000, fill);
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(magic >> (24 - 8 * i));
        return WriteFile(name, b);
    }
    int Row(const OptionsPage& page, int id) {
        for (size_t i = 0; i < page.RomIds().size(); ++i)
            if (page.RomIds()[i] == id) return static_cast<int>(i);
        return -1;
    }

    TempDir dir;
};

// Each row sets the globals, builds a new page and compares the enabled flags, so the rules are
// tested in combination and not one at a time.
TEST_F(OptionsPageTest, EnablingFollowsTheWindowTheMachineAndTheAdapter) {
    struct Case {
        const char* name;
        bool fullscreen;
        int vblSync, machine, joystick, texture;
        bool r5g6b5, textures;
        // enabled: STE DAC, PC joystick, VBL sync box, refresh list, desktop box, frame skip, speed radios,
        // CPU radio, GPU radio, software modes, filtering
        bool dac, pcJoystick, vbl, refresh, desktop, frameSkip, speed, cpu, gpu, modes, filtering;
    };
    // The rows separate conditions that look alike. Frame skip needs both full screen and VBL
    // sync: the first row has only the sync, the second only full screen, and the third has both
    // and is the one that enables it. The third row also drops R5G6B5, which disables the CPU
    // radio in full screen.
    const Case cases[] = {
        {"window", false, 1, 0, 0, 0, true, true, false, false, false, false, false, false, true, true, true, true,
         false},
        {"full screen", true, 0, 1, 1, 1, true, true, true, true, true, true, true, false, false, true, true, false,
         true},
        {"full screen, vbl sync", true, 1, 0, 0, 0, false, true, false, false, true, true, true, true, false, false,
         true, true, false},
        {"no textures", false, 0, 1, 0, 0, true, false, true, false, false, false, false, false, true, true, false,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bFullscreen = c.fullscreen;
        ForceVBLSync = c.vblSync;
        Machine = c.machine;
        g_joystickPresent = c.joystick;
        bUseTexture = c.texture;
        // Set to 1 so that a checked "ST 8Mhz" can't come from the setting; the windowed rows must
        // show it unchecked.
        FullSpeed = 1;
        g_adapters[0].isR5G6B5 = c.r5g6b5;
        g_adapters[0].textureSupport = c.textures;
        OptionsPage page;
        EXPECT_EQ(page.controls[SteDac].enabled, c.dac);
        EXPECT_EQ(page.controls[PcJoystick].enabled, c.pcJoystick);
        EXPECT_EQ(page.controls[VblSync].enabled, c.vbl);
        EXPECT_EQ(page.controls[Refresh].enabled, c.refresh);
        EXPECT_EQ(page.controls[Desktop].enabled, c.desktop);
        EXPECT_EQ(page.controls[FrameSkipField].enabled, c.frameSkip);
        EXPECT_EQ(page.controls[FrameSkipArrows].enabled, c.frameSkip);
        EXPECT_EQ(page.controls[St8Mhz].enabled, c.speed);
        EXPECT_EQ(page.controls[PcFullSpeed].enabled, c.speed);
        // In full screen "ST 8Mhz" is shown checked whatever FullSpeed says.
        EXPECT_EQ(page.controls[St8Mhz].checked, c.fullscreen);
        EXPECT_EQ(page.controls[CpuRendering].enabled, c.cpu);
        EXPECT_EQ(page.controls[GpuTexture].enabled, c.gpu);
        for (int id = FirstSoftwareMode; id <= LastSoftwareMode; ++id) EXPECT_EQ(page.controls[id].enabled, c.modes);
        EXPECT_EQ(page.controls[Filtering].enabled, c.filtering);
        // FrameSkip is 1 from the set-up. The text follows VBL sync alone, so the windowed first
        // row shows "1" although its field is disabled.
        EXPECT_EQ(page.controls[FrameSkipField].text, c.vblSync ? "1" : "");
        EXPECT_FALSE(page.controls[FirstRam + 3].enabled) << "4MB";
    }
}

// Runs one command per row on a new page. Three of the five restart requests are in this table;
// the other two come from the adapter and refresh lists, tested with the drop-down lists.
TEST_F(OptionsPageTest, EachControlWritesItsSettingAndFiveAskForARestart) {
    struct Case {
        int id;
        bool checked;
        int32_t* setting;
        int32_t want;
        bool notice;
    };
    // Copies of bFullscreen and bForceDesktop, which let the table reach them through the same
    // int32_t pointer as the other settings. They are refreshed after each command, before the
    // comparison.
    int32_t fullscreen = 0, desktop = 0;
    // Settings are not put back between rows, so order matters: St8Mhz proves a change to 0
    // because the PcFullSpeed row left 1, and RealTime follows UltraFast for the same reason.
    // PcJoystick and SteDac are disabled under the start settings, yet their commands still write.
    const Case cases[] = {
        {CpuRendering, true, &bUseTexture, 0, false},
        {GpuTexture, true, &bUseTexture, 1, false},
        {FirstSoftwareMode + 2, true, &g_softwareMode, 2, false},
        {VblSync, true, &ForceVBLSync, 1, false},
        {Fullscreen, true, &fullscreen, 1, true},
        {DefaultSnapshotRun, true, &bDefautMemRun, 1, false},
        {ConfirmQuit, false, &bConfirmQuit, 0, false},
        {Desktop, false, &desktop, 0, true},
        {Stfm, true, &Machine, 0, false},
        {FirstRam + 2, true, &RAMSize, 2, false},
        {UltraFast, true, &FastDisk, 1, false},
        {RealTime, true, &FastDisk, 0, false},
        {PcFullSpeed, true, &FullSpeed, 1, false},
        {St8Mhz, true, &FullSpeed, 0, false},
        {ArrowJoystick, true, &bArrowForJoystick, 1, false},
        {PcJoystick, true, &bUseJoystick, 1, false},
        {Stereo, true, &bSoundStereo, 1, false},
        {Mono, true, &bSoundStereo, 0, false},
        {OptionsId::Ym2149, false, &YMSound, 0, false},
        {SteDac, true, &bDacSound, 1, false},
        {DiskNoise, false, &DiskSound, 0, false},
        {LowPass, true, &bLowPass, 1, false},
        {KeepSound, true, &bSoundStickyFocus, 1, true},
        {Profile, true, &bProfile, 1, false},
        {SoundDebug, true, &bSoundDebug, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OptionsPage page;
        dialogs.boxes.clear();
        page.Command(c.id, c.checked);
        fullscreen = bFullscreen;
        desktop = bForceDesktop;
        EXPECT_EQ(*c.setting, c.want);
        EXPECT_EQ(dialogs.boxes == std::vector<Box>{kNotice}, c.notice);
        // The comparison above only shows that the list is not exactly one restart notice. Without
        // this check, a control that raised some other box would pass.
        if (!c.notice) {
            EXPECT_TRUE(dialogs.boxes.empty());
        }
        // The page is not rebuilt after the command, so the command itself has to move the radio's
        // mark.
        if (page.controls[c.id].kind == ControlKind::Radio) {
            EXPECT_TRUE(page.controls[c.id].checked);
        }
    }
    // The RAM row chose size 2, which gives 2 MB, or 0x200000 bytes.
    EXPECT_EQ(g_ramBytes, 0x200000) << "the RAM size applies at once";

    // The desktop box explains itself first when checked; STE warns.
    OptionsPage page;
    dialogs.boxes.clear();
    page.Command(Desktop, true);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{"The screen will be streched to the desktop resolution only in GPU "
                                                "mode. (not CPU)",
                                                "Ostra Message", MessageStyle::Ok},
                                               kNotice}));
    dialogs.boxes.clear();
    page.Command(Ste, true);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{"Ostra STE mode is far to be perfect. Use STFM mode with TOS 1.0 if "
                                                "you encounter compatibility problem.",
                                                "Warning !", MessageStyle::Warning}}));
    EXPECT_EQ(Machine, 1);
    // Still the same page: choosing the machine must update the DAC box's enabling in both
    // directions without a rebuild.
    EXPECT_TRUE(page.controls[SteDac].enabled);
    page.Command(Stfm, true);
    EXPECT_FALSE(page.controls[SteDac].enabled);
}

// With textures not ready, choosing GPU leaves the setting at 0 and the marks must return to CPU.
// The flag is then raised under the same page, which shows that the command checks it when called
// and not just at construction.
TEST_F(OptionsPageTest, TheRenderRadiosShowTheSettingWhenTexturesAreMissing) {
    g_texturesReady = false;
    OptionsPage page;
    page.Command(GpuTexture, true);
    EXPECT_EQ(bUseTexture, 0);
    EXPECT_TRUE(page.controls[CpuRendering].checked);
    EXPECT_FALSE(page.controls[GpuTexture].checked);
    g_texturesReady = true;
    page.Command(GpuTexture, true);
    EXPECT_EQ(bUseTexture, 1);
    EXPECT_TRUE(page.controls[GpuTexture].checked);
    EXPECT_TRUE(page.controls[Filtering].enabled);
    EXPECT_FALSE(page.controls[FirstSoftwareMode].enabled);
}

TEST_F(OptionsPageTest, DropDownListsAndFrameSkipArrows) {
    bFullscreen = true;
    VideoRefresh = 70;  // not listed: the first line, written back in full screen
    OptionsPage page;
    EXPECT_EQ(page.adapterLines, (std::vector<std::string>{"First adapter", "Second"}));
    EXPECT_EQ(page.refreshLines, (std::vector<std::string>{"60 Hz", "75 Hz", "85 Hz"}));
    EXPECT_EQ(page.refreshChoice, 0);
    EXPECT_EQ(VideoRefresh, 60);
    EXPECT_EQ(page.controls[TextureNote].text, "(Dynamic-Texture supported)");
    EXPECT_EQ(page.controls[ModeNote].text, "( 1024*768 )");

    page.ChooseLine(Adapter, 0);
    page.ChooseLine(Refresh, 0);
    EXPECT_TRUE(dialogs.boxes.empty()) << "the same line asks nothing";
    page.ChooseLine(Adapter, 1);
    page.ChooseLine(Refresh, 2);
    EXPECT_EQ(VideoAdapter, 1);
    EXPECT_EQ(VideoRefresh, 85);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{kNotice, kNotice}));

    // The delta is subtracted and the result is held between 1 and 9. From 1, -1 gives 2 and -5
    // gives 7; another -5 would give 12 and stops at 9; 1 gives 8; 20 would give -12 and stops at
    // 1.
    const struct { int delta, want; } steps[] = {{-1, 2}, {-5, 7}, {-5, 9}, {1, 8}, {20, 1}, {1, 1}};
    for (const auto& s : steps) {
        page.FrameSkipDelta(s.delta);
        EXPECT_EQ(FrameSkip, s.want);
        EXPECT_EQ(page.controls[FrameSkipField].text, std::to_string(s.want));
    }

    g_adapters[0].dynamicTextures = false;
    // A new page is built here so that the note is made from the changed flag.
    EXPECT_EQ(OptionsPage().controls[TextureNote].text, "(No Dynamic-Texture)");
}

TEST_F(OptionsPageTest, RomListCellsFromTheHeaders) {
    const int tos = g_romList.Add(Tos("tos100.img", 0x01, 0x00, 0x0005).c_str());
    const int usa = g_romList.Add(Tos("usa.img", 0x01, 0x04, 0x0000, 0xE00000).c_str());
    const int far = g_romList.Add(Tos("far.img", 0x02, 0x06, 0x00FF).c_str());
    const int cart = g_romList.Add(Cartridge("cart.stc", 0xABCDEF42, 0x11).c_str());
    const int diag = g_romList.Add(Cartridge("diag.stc", 0xFA52235F, 0x22).c_str());
    // Checks all five ids at once: one negative id, meaning a file was not accepted, pulls the
    // minimum below zero.
    ASSERT_GE(std::min({tos, usa, far, cart, diag}), 0);
    // Makes this the active ROM, so "Yes" is expected in its row and an empty cell in the others.
    g_romList.Select(tos);
    const struct {
        int id;
        std::vector<std::string> cells;
    } rows[] = {
        {tos, {"tos100.img", "TOS ROM", "$FC0000", "1.0", "20/2/1986", "France (PAL)", "Yes"}},
        {usa, {"usa.img", "TOS ROM", "$E00000", "1.4", "20/2/1986", "USA (NTSC)", ""}},
        {far, {"far.img", "TOS ROM", "$FC0000", "2.6", "20/2/1986", "Country 127 (PAL)", ""}},
        {cart, {"cart.stc", "Application", "$FA0000", "", "", "", ""}},
        {diag, {"diag.stc", "Diagnostic", "$FA0000", "", "", "", ""}},
    };
    for (const auto& r : rows)
        for (int column = 0; column < RomColumnCount; ++column)
            EXPECT_EQ(RomListCell(r.id, column), r.cells[column]) << r.cells[0] << " column " << column;
    // An id that is not in the list gives an empty cell.
    EXPECT_EQ(RomListCell(9999, RomType), "");

    // The list is sorted by file name.
    OptionsPage page;
    std::vector<std::string> names;
    for (int id : page.RomIds()) names.push_back(RomListCell(id, RomFilename));
    // The files were added in a different order, so this result can't come from the order of
    // insertion.
    EXPECT_EQ(names, (std::vector<std::string>{"cart.stc", "diag.stc", "far.img", "tos100.img", "usa.img"}));
}

TEST_F(OptionsPageTest, AddThroughTheFileChooserThenSetActiveAndDelete) {
    const Box note{"Don't forget to activate the new ROM by clicking on the Set-Active button", "Note",
                   MessageStyle::Warning};
    const Box warning{"Ostra prefer TOS 1.00 version. If you encounter problems, please use a TOS 1.00 instead.",
                      "TOS Warning !", MessageStyle::Warning};
    OptionsPage page;
    // No file is scripted, so the dialog service reports a cancel. It records the request first,
    // which is why the filter can be checked below.
    page.Command(Add);  // cancelled
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_STREQ(dialogs.requests[0].pattern, "*.*");
    EXPECT_STREQ(dialogs.requests[0].filterName, "All Files");
    EXPECT_TRUE(dialogs.requests[0].mustExist);
    EXPECT_TRUE(page.RomIds().empty());

    // TOS 1.0 brings the activation note alone. Version 1.4 and the cartridge bring the TOS
    // warning first and then the note, and the order counts in the comparison.
    const struct {
        std::string file;
        std::vector<Box> boxes;
    } adds[] = {
        {Tos("a100.img", 0x01, 0x00, 0), {note}},
        {Tos("b104.img", 0x01, 0x04, 0), {warning, note}},
        {Cartridge("c.stc", 0xABCDEF42, 0x33), {warning, note}},
        {WriteFile("d.txt", std::vector<uint8_t>(64, 'x')), {}},  // refused: nothing more
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(a.file);
        dialogs.boxes.clear();
        dialogs.files = {a.file};
        page.Command(Add);
        EXPECT_EQ(dialogs.boxes, a.boxes);
    }
    ASSERT_EQ(page.RomIds().size(), 3u);

    dialogs.boxes.clear();
    // Adding files selects no row, so this command must ask for a selection and change nothing.
    page.Command(SetActive);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{"Please select a line in the ROM-List before clicking on the "
                                                "SET-Active button.",
                                                "Note", MessageStyle::Warning}}));
    // Set Active on a TOS: the only active TOS, loaded.
    page.SelectRom(1);  // b104.img
    // SelectRom takes a row, while the cells are looked up by id. Rows are sorted by name, so row
    // 1 is b104.img.
    const int b = page.RomIds()[1];
    page.Command(SetActive);
    EXPECT_EQ(g_tosLoaded, 1);
    EXPECT_EQ(g_romBaseAddress, 0xFC0000);
    for (int id : page.RomIds())
        EXPECT_EQ(RomListCell(id, RomActive), id == b ? "Yes" : "") << RomListCell(id, RomFilename);

    // A cartridge toggles: loaded, then the area is 0xFF again.
    page.SelectRom(2);
    page.Command(SetActive);
    // Offset 0x100 lies past the four magic bytes, so a loaded cartridge shows its fill value,
    // 0x33, here.
    EXPECT_EQ(g_memoryBlock[CartridgeAreaOffset + 0x100], 0x33);
    page.Command(SetActive);
    EXPECT_EQ(g_memoryBlock[CartridgeAreaOffset + 0x100], 0xFF);
    EXPECT_EQ(RomListCell(page.RomIds()[2], RomActive), "");

    page.SelectRom(0);
    page.Command(Delete);
    EXPECT_EQ(page.RomIds().size(), 2u);
    EXPECT_EQ(g_romList.Count(), 2);
    // Deleting clears the selection instead of moving it to the next row, so a repeated Delete
    // can't remove a second ROM.
    EXPECT_EQ(page.SelectedRom(), -1);
    page.Command(Delete);  // nothing selected: nothing
    EXPECT_EQ(g_romList.Count(), 2);
}

// The ROM chooser takes every type: a typed name is the file's, with or
// without an extension.
TEST_F(OptionsPageTest, AddTakesTheTypedNameAsItIs) {
    // Both files exist side by side, so a chooser that added an extension to "etos" would open the
    // wrong one without failing.
    Tos("etos", 0x01, 0x00, 0);
    Tos("etos.img", 0x01, 0x00, 0);  // not taken for "etos"
    // The dialog service puts this folder into its copy of the page's request, so the real chooser
    // model looks for the typed names among the test's files.
    dialogs.typedFolder = dir.path();
    OptionsPage page;
    for (const char* typed : {"etos", "etos.img"}) {
        dialogs.typed = {typed};
        page.Command(Add);
    }
    // One request per typed name shows that each Add reached the dialog; the names below show
    // which file each one took.
    ASSERT_EQ(dialogs.requests.size(), 2u);
    std::vector<std::string> names;
    for (int id : page.RomIds()) names.push_back(RomListCell(id, RomFilename));
    EXPECT_EQ(names, (std::vector<std::string>{"etos", "etos.img"}));
}

}  // namespace
