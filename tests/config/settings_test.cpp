// Loading and saving every setting: where they come from, the fix-ups on load,
// the exact file written at exit and the ROM list kept with them.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/machine_core_link.h"
#include "config/rom_list.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "tests/config/rom_files.h"
#include "tests/config/scratch_dir.h"
#include "tests/config/start_values.h"
#include "tests/unprivileged.h"
#include "tests/config/unreadable_files.h"
#include "tests/full_tmpfs.h"

namespace {

void ResetToStartValues() { ResetSettingsToStartValues(); }

const char kDefaultIni[] =
    "[ROMS]\n"
    "Count=0\n"
    "\n"
    "[Graphics]\n"
    "ForceVBLSync=0\n"
    "FrameSkip=1\n"
    "VideoDevice=0\n"
    "VideoAdapter=0\n"
    "VideoRefresh=0\n"
    "bFullscreen=0\n"
    "bAskFullscreen=1\n"
    "bConfirmQuit=1\n"
    "nCurrentSlot=-1\n"
    "bForceDesktop=0\n"
    "\n"
    "[Machine]\n"
    "RAMSize=2\n"
    "FastDisk=0\n"
    "YMSound=1\n"
    "bDACSound=1\n"
    "bLowPass=1\n"
    "bProfile=0\n"
    "bSoundDebug=0\n"
    "bUseJoystick=0\n"
    "bArrowForJoystick=1\n"
    "bUseTexture=0\n"
    "bUseTextureFiltering=0\n"
    "g_softwareMode=1\n"
    "FullSpeed=0\n"
    "bDontShow=0\n"
    "bSoundStickyFocus=0\n"
    "bSoundStereo=0\n"
    "DiskSound=1\n"
    "Machine=0\n"
    "bDefautMemRun=1\n"
    "\n"
    "[Disks]\n"
    "DriveA=\n"
    "DriveB=\n"
    "Directory=\n"
    "AutoInsertDiskA=1\n"
    "FloppyAProtected=0\n"
    "AutoAskReset=1\n";

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { ResetToStartValues(); }
    ~SettingsTest() override { ResetToStartValues(); }
    ScratchDir dir;
};

TEST_F(SettingsTest, NothingStoredGivesDefaultsAndSavesBothBackEnds) {
    Settings::Load();
    EXPECT_EQ(FrameSkip, 1);
    EXPECT_EQ(nCurrentSlot, -1);
    EXPECT_EQ(RAMSize, 2);
    EXPECT_TRUE(bAskFullscreen);
    EXPECT_EQ(g_softwareMode, 1);
    EXPECT_EQ(g_romList.Count(), 0);

    Settings::Save();
    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), kDefaultIni);
    ASSERT_TRUE(ScratchDir::Exists(dir.RegistryFile()));

    // The registry holds the same settings.
    RegistrySettingsStore reg;
    reg.Open("SOFTWARE\\Ostra");
    reg.OpenSection("Machine", false);
    EXPECT_EQ(reg.ReadInt("bDacSound", -5), 1);
    EXPECT_EQ(reg.ReadInt("bDefautMemRun", -5), 1);
    reg.Close();
}

TEST_F(SettingsTest, LoadAndSaveRoundTripIsByteExact) {
    const std::string tos = WriteRom("tos.img", TosImage(0xFC0000, 64));
    const std::string cart = WriteRom("cart.img", RomImage({0xAB, 0xCD, 0xEF, 0x42}, 64));
    std::string text = kDefaultIni;
    auto set = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    set("Count=0\n", "Count=2\nROM1=" + tos + "\nActive1=1\nROM0=" + cart + "\nActive0=0\n");
    set("FrameSkip=1", "FrameSkip=4");
    set("RAMSize=2", "RAMSize=3");
    set("DriveA=\n", "DriveA=/disks/game.st\n");
    ScratchDir::Write("Ostra.ini", text);
    Settings::Load();
    Settings::Save();
    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), text);
    // Loading what was saved gives the same file again.
    ResetToStartValues();
    Settings::Load();
    Settings::Save();
    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), text);
}

struct FixUpCase {
    const char* section;
    const char* line;
    std::function<int()> value;
    int expected;
};

TEST_F(SettingsTest, LoadFixUps) {
    const FixUpCase cases[] = {
        {"Machine", "RAMSize=6", [] { return RAMSize; }, 2},
        {"Machine", "RAMSize=3", [] { return RAMSize; }, 3},
        {"Graphics", "FrameSkip=0", [] { return FrameSkip; }, 1},
        {"Graphics", "FrameSkip=-4", [] { return FrameSkip; }, 1},
        {"Graphics", "FrameSkip=20", [] { return FrameSkip; }, 9},
        {"Graphics", "FrameSkip=9", [] { return FrameSkip; }, 9},
        {"Graphics", "FrameSkip=2147483647", [] { return FrameSkip; }, 9},
        {"Graphics", "FrameSkip=-2147483648", [] { return FrameSkip; }, 1},
        {"Graphics", "nCurrentSlot=5", [] { return nCurrentSlot; }, -1},
        {"Graphics", "bFullscreen=7", [] { return int(bFullscreen); }, 1},
        {"Graphics", "bAskFullscreen=0", [] { return int(bAskFullscreen); }, 0},
        {"Machine", "bUseTexture=5", [] { return bUseTexture; }, 1},
        {"Machine", "bUseTextureFiltering=-1", [] { return int(bUseTextureFiltering); }, 1},
        {"Machine", "bDacSound=0", [] { return bDacSound; }, 0},
        {"Machine", "Machine=1", [] { return Machine; }, 1},
        {"Disks", "FloppyAProtected=1", [] { return FloppyAProtected; }, 1},
        // Out of the range its page or its use allows: the default.
        {"Graphics", "ForceVBLSync=2", [] { return ForceVBLSync; }, 0},
        {"Graphics", "VideoAdapter=-3", [] { return VideoAdapter; }, 0},
        {"Graphics", "VideoAdapter=2", [] { return VideoAdapter; }, 2},
        {"Graphics", "VideoRefresh=-60", [] { return VideoRefresh; }, 0},
        {"Graphics", "VideoRefresh=75", [] { return VideoRefresh; }, 75},
        {"Graphics", "bConfirmQuit=-1", [] { return bConfirmQuit; }, 1},
        {"Graphics", "bForceDesktop=2", [] { return bForceDesktop; }, 0},
        {"Machine", "FastDisk=2", [] { return FastDisk; }, 0},
        {"Machine", "YMSound=-2147483648", [] { return YMSound; }, 1},
        {"Machine", "Machine=3", [] { return Machine; }, 0},
        {"Machine", "bSoundStereo=1", [] { return bSoundStereo; }, 1},
        {"Machine", "bArrowForJoystick=5", [] { return bArrowForJoystick; }, 1},
        {"Machine", "g_softwareMode=3", [] { return g_softwareMode; }, 3},
        {"Machine", "g_softwareMode=4", [] { return g_softwareMode; }, 1},
        {"Machine", "g_softwareMode=-1", [] { return g_softwareMode; }, 1},
        {"Machine", "FullSpeed=2", [] { return FullSpeed; }, 0},
        {"Disks", "AutoAskReset=9", [] { return AutoAskReset; }, 1},
        {"Disks", "FloppyAProtected=-1", [] { return FloppyAProtected; }, 0},
        // Kept and written back, read by nothing else: any value.
        {"Graphics", "VideoDevice=-7", [] { return VideoDevice; }, -7},
        {"Machine", "bDontShow=7", [] { return bDontShow; }, 7},
    };
    for (const FixUpCase& c : cases) {
        ResetToStartValues();
        ScratchDir::Write("Ostra.ini", std::string("[") + c.section + "]\n" + c.line + "\n");
        Settings::Load();
        EXPECT_EQ(c.value(), c.expected) << c.line;
    }
}

TEST_F(SettingsTest, HandEditedDacKeyIsReadAndSavedInTheWrittenSpelling) {
    ScratchDir::Write("Ostra.ini", "[Machine]\nbDacSound=0\n[Mine]\nkeep=me\n");
    Settings::Load();
    EXPECT_EQ(bDacSound, 0);
    Settings::Save();
    const std::string saved = ScratchDir::Read("Ostra.ini");
    EXPECT_EQ(saved.rfind("[Machine]\nbDACSound=0\n", 0), 0u);
    EXPECT_EQ(saved.find("bDacSound"), std::string::npos);
    // A section the program does not know survives the save.
    EXPECT_NE(saved.find("\n[Mine]\nkeep=me\n"), std::string::npos);
}

TEST_F(SettingsTest, OutOfRangeValuesAreSavedClamped) {
    ScratchDir::Write("Ostra.ini", "[Graphics]\nFrameSkip=2147483647\nForceVBLSync=7\n[Machine]\ng_softwareMode=9\n");
    Settings::Load();
    Settings::Save();
    const std::string saved = ScratchDir::Read("Ostra.ini");
    EXPECT_EQ(saved.rfind("[Graphics]\nFrameSkip=9\nForceVBLSync=0\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\ng_softwareMode=1\n"), std::string::npos) << saved;
}

// A hand-edited file loses only the values the program writes: comments,
// blank lines, keys and sections it does not know stay where they were.
TEST_F(SettingsTest, SaveKeepsCommentsBlankLinesAndUnknownKeys) {
    const std::string cart = WriteRom("cart.img", RomImage({0xAB, 0xCD, 0xEF, 0x42}, 64));
    const std::string before =
        "; my settings\n"
        "\n"
        "[Graphics]\n"
        "; two vertical blanks per picture\n"
        "FrameSkip=2\n"
        "MyOwnKey=hello\n"
        "\n"
        "\n"
        "[ROMS]\n"
        "Count=3\n"
        "ROM2=" +
        cart +
        "\n"
        "Active2=1\n"
        "ROM1=gone1.img\n"
        "Active1=0\n"
        "ROM0=gone0.img\n"
        "Active0=1\n"
        "; end of the list\n";
    ScratchDir::Write("Ostra.ini", before);
    Settings::Load();
    ASSERT_EQ(g_romList.Count(), 1);
    FrameSkip = 3;
    Settings::Save();
    const std::string saved = ScratchDir::Read("Ostra.ini");
    EXPECT_EQ(saved.rfind("; my settings\n"
                          "\n"
                          "[Graphics]\n"
                          "; two vertical blanks per picture\n"
                          "FrameSkip=3\n"
                          "MyOwnKey=hello\n"
                          "ForceVBLSync=0\n",
                          0),
              0u)
        << saved;
    // The list shrank to one entry: the entries past it are gone, the comment stays.
    EXPECT_NE(saved.find("\n\n\n[ROMS]\nCount=1\nROM0=" + cart + "\nActive0=0\n; end of the list\n"), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("gone"), std::string::npos) << saved;
    // Saving again changes nothing.
    ResetToStartValues();
    Settings::Load();
    Settings::Save();
    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), saved);
}

TEST_F(SettingsTest, RegistryIsReadWhenThereIsNoIniFile) {
    {
        RegistrySettingsStore reg;
        reg.Open("SOFTWARE\\Ostra");
        reg.OpenSection("Graphics", true);
        reg.WriteInt("FrameSkip", 4);
        reg.Close();
    }
    Settings::Load();
    EXPECT_EQ(FrameSkip, 4);
    Settings::Save();
    EXPECT_NE(ScratchDir::Read("Ostra.ini").find("FrameSkip=4\n"), std::string::npos);
}

TEST_F(SettingsTest, AutorunReadsItsFileAndSavesNothing) {
    ScratchDir::Write("Ostra.ini", "[Graphics]\nFrameSkip=5\n");
    ScratchDir::Write("auto.ini", "[Graphics]\nFrameSkip=3\n");
    g_autorun = 1;
    std::strcpy(g_autorunPath, "./auto.ini");
    Settings::Load();
    EXPECT_EQ(FrameSkip, 3);
    FrameSkip = 9;  // changed in the menu
    Settings::Save();
    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), "[Graphics]\nFrameSkip=5\n");
    EXPECT_EQ(ScratchDir::Read("auto.ini"), "[Graphics]\nFrameSkip=3\n");
    EXPECT_FALSE(ScratchDir::Exists(dir.RegistryFile()));
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Settings kept in a dotfiles folder, reached through links: a save keeps
// the links and writes the files they lead to, also files not made yet.
TEST_F(SettingsTest, SavesThroughLinksKeepTheLinks) {
    for (bool iniExists : {true, false}) {
        SCOPED_TRACE(iniExists ? "Ostra.ini there, registry file not yet" : "registry file there, Ostra.ini not yet");
        ScratchDir here;
        ResetToStartValues();
        std::filesystem::create_directories("dotfiles");
        std::filesystem::create_directories("xdg/Ostra");
        const std::string realIni = here.Path() + "/dotfiles/Ostra.ini";
        const std::string realRegistry = here.Path() + "/dotfiles/SOFTWARE_Ostra.reg";
        if (iniExists)
            ScratchDir::Write(realIni, "; mine\n[Graphics]\nFrameSkip=4\n");
        else
            ScratchDir::Write(realRegistry, "[\"Graphics\"]\n\"FrameSkip\"=dword:00000004\n");
        ASSERT_EQ(::symlink("dotfiles/Ostra.ini", "Ostra.ini"), 0);
        ASSERT_EQ(::symlink(realRegistry.c_str(), here.RegistryFile().c_str()), 0);
        Settings::Load();
        EXPECT_EQ(FrameSkip, 4);
        FrameSkip = 6;
        EXPECT_TRUE(Settings::Save().empty());

        EXPECT_TRUE(IsLink("Ostra.ini"));
        EXPECT_TRUE(IsLink(here.RegistryFile()));
        const std::string ini = ScratchDir::Read(realIni);
        EXPECT_NE(ini.find("FrameSkip=6\n"), std::string::npos) << ini;
        EXPECT_EQ(ini.starts_with("; mine\n"), iniExists) << ini;
        const std::string registry = ScratchDir::Read(realRegistry);
        EXPECT_NE(registry.find("\"FrameSkip\"=dword:00000006\n"), std::string::npos) << registry;
    }
}

// A save that cannot write a file names it with the system's reason. Where a
// regular file stands in place of the registry's folder ($XDG_CONFIG_HOME or
// its "Ostra"), that is "Not a directory"; Ostra.ini on a full disk gives
// "No space left on device", each file with its own reason.
TEST_F(SettingsTest, AFailedSaveNamesTheFileAndTheReason) {
    for (const char* file : {"xdg", "xdg/Ostra"}) {
        SCOPED_TRACE(file);
        ScratchDir here;
        ResetToStartValues();
        std::filesystem::create_directories("xdg");
        std::filesystem::remove(file);
        ScratchDir::Write(file, "x");
        Settings::Load();
        const std::vector<Settings::SaveFailure> failures = Settings::Save();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].path, here.RegistryFile());
        EXPECT_EQ(failures[0].error, ENOTDIR) << std::strerror(failures[0].error);
        EXPECT_EQ(ScratchDir::Read(file), "x");
        EXPECT_NE(ScratchDir::Read("Ostra.ini").find("FrameSkip=1\n"), std::string::npos);
    }

    ResetToStartValues();
    ::setenv("XDG_CONFIG_HOME", (dir.Path() + "/xdg").c_str(), 1);
    std::filesystem::create_directories("xdg");
    ScratchDir::Write("xdg/Ostra", "x");
    FullTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    std::filesystem::current_path(disk.Path());
    ASSERT_TRUE(disk.Fill());
    Settings::Load();
    const std::vector<Settings::SaveFailure> failures = Settings::Save();
    std::filesystem::current_path(dir.Path());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, "./Ostra.ini");
    EXPECT_EQ(failures[0].error, ENOSPC) << std::strerror(failures[0].error);
    EXPECT_EQ(failures[1].path, dir.RegistryFile());
    EXPECT_EQ(failures[1].error, ENOTDIR) << std::strerror(failures[1].error);
}

std::string Describe(const std::vector<Settings::ReadFailure>& failures) {
    std::string text = std::to_string(failures.size()) + " unread";
    for (const Settings::ReadFailure& f : failures)
        text += " [" + f.path + ": " + f.reason + (f.refused ? ", may not be replaced" : "") + "]";
    return text;
}

// A settings file that is there but cannot be read keeps its bytes through a
// load and a save, and the load names it with why. An unreadable Ostra.ini
// counts as a missing one: the registry is read instead.
TEST_F(SettingsTest, AnUnreadableFileIsLeftAsItIsAndNamed) {
    const std::string unreachable = Unprivileged::CannotReach();
    for (const bool ini : {true, false}) {
        for (const UnreadableCase& c : kUnreadableCases) {
            if (c.unprivileged && !unreachable.empty()) continue;
            SCOPED_TRACE(std::string(ini ? "Ostra.ini " : "registry ") + c.name);
            ScratchDir here;
            ResetToStartValues();
            std::filesystem::create_directories("xdg/Ostra");
            const std::string file = ini ? here.Path() + "/Ostra.ini" : here.RegistryFile();
            const std::string other = ini ? here.RegistryFile() : here.Path() + "/Ostra.ini";
            if (ini) ScratchDir::Write(other, "[\"Graphics\"]\n\"FrameSkip\"=dword:00000004\n");
            c.make(file, ini ? "; mine\n[Graphics]\nFrameSkip=3\n"
                             : "; mine\n[\"Graphics\"]\n\"FrameSkip\"=dword:00000003\n");
            if (c.unprivileged) Unprivileged::Give(here.Path());
            const std::string before = Fingerprint(file);
            const std::string named = ini ? "./Ostra.ini" : here.RegistryFile();
            auto body = [&c, ini, named] {
                std::string wrong;
                const std::vector<Settings::ReadFailure> read = Settings::Load();
                if (read.size() != 1 || read[0].path != named || read[0].reason != c.reason)
                    wrong += "the load gave " + Describe(read) + "; ";
                if (FrameSkip != (ini ? 4 : 1)) wrong += "FrameSkip " + std::to_string(FrameSkip) + "; ";
                FrameSkip = 6;
                std::vector<Settings::ReadFailure> unread;
                const std::vector<Settings::SaveFailure> failures = Settings::Save(&unread);
                if (!failures.empty() || !unread.empty())
                    wrong += std::to_string(failures.size()) + " not written, " + Describe(unread) + " at the save";
                return wrong;
            };
            EXPECT_EQ(c.unprivileged ? Unprivileged::Run(body) : body(), "");
            EXPECT_EQ(Fingerprint(file), before);
            const std::string saved = Fingerprint(other);
            EXPECT_NE(saved.find(ini ? "\"FrameSkip\"=dword:00000006\n" : "\nFrameSkip=6\n"), std::string::npos)
                << saved;
        }
    }
    if (!unreachable.empty()) GTEST_SKIP() << "the cases of an unprivileged user: " << unreachable;
}

// A file is left alone from when it is first found unreadable: one the load
// could not read is not written even when it has become readable since, and
// one found unreadable only at the save is left then and named.
TEST_F(SettingsTest, AFileIsLeftAloneFromWhenItIsFoundUnreadable) {
    for (const bool ini : {true, false}) {
        SCOPED_TRACE(ini ? "Ostra.ini" : "registry");
        ScratchDir here;
        ResetToStartValues();
        std::filesystem::create_directories("xdg/Ostra");
        const std::string file = ini ? here.Path() + "/Ostra.ini" : here.RegistryFile();
        const std::string named = ini ? "./Ostra.ini" : here.RegistryFile();
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        EXPECT_EQ(Describe(Settings::Load()), Describe({{named, "Not a regular file"}}));
        std::filesystem::remove(file);
        ScratchDir::Write(file, "; mine\n");
        std::vector<Settings::ReadFailure> unread;
        EXPECT_TRUE(Settings::Save(&unread).empty());
        EXPECT_EQ(Describe(unread), Describe({}));
        EXPECT_EQ(ScratchDir::Read(file), "; mine\n");

        ResetToStartValues();
        if (!ini) std::filesystem::remove("Ostra.ini");  // else the registry is not read
        EXPECT_EQ(Describe(Settings::Load()), Describe({}));
        std::filesystem::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        EXPECT_TRUE(Settings::Save(&unread).empty());
        EXPECT_EQ(Describe(unread), Describe({{named, "Not a regular file"}}));
        EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
    }
}

// A settings file this user may not replace: marked read-only (for root
// too), or root's in a folder of the user's, which the rename would replace
// and make the user's.
struct RefusedCase {
    const char* name;
    const char* reason;
    bool asUser;    // the load and the save run as uid 65534, in that user's folder
    bool rootOwns;  // root's file, mode 0644; else a file of its user's, mode 0444
};

const RefusedCase kRefusedCases[] = {
    {"marked read-only", "it is marked read-only", false, false},
    {"marked read-only by its user", "it is marked read-only", true, false},
    {"root's in the user's folder", "Permission denied", true, true},
};

// Such a file is read as usual but keeps its bytes and its owner through the
// save, also when it may be replaced again by then; the load names it, with
// why. One first found so at the save is named then. The other back end's
// file is written as usual.
TEST_F(SettingsTest, AFileThatMayNotBeReplacedIsReadAndLeftAsItIs) {
    const std::string unreachable = Unprivileged::CannotReach();
    for (const bool ini : {true, false}) {
        for (const bool atLoad : {true, false}) {
            for (const RefusedCase& c : kRefusedCases) {
                // Only root gives a file to root, and not from within the run.
                if ((c.asUser && !unreachable.empty()) || (c.rootOwns && (!atLoad || !Unprivileged::Root()))) continue;
                SCOPED_TRACE(std::string(ini ? "Ostra.ini " : "registry ") + c.name +
                             (atLoad ? ", found at the load" : ", found at the save"));
                ScratchDir here;
                ResetToStartValues();
                std::filesystem::create_directories("xdg/Ostra");
                const std::string file = ini ? here.Path() + "/Ostra.ini" : here.RegistryFile();
                const std::string other = ini ? here.RegistryFile() : here.Path() + "/Ostra.ini";
                const std::string named = ini ? "./Ostra.ini" : here.RegistryFile();
                const std::string text = ini ? "; mine\n[Graphics]\nFrameSkip=3\n"
                                             : "; mine\n[\"Graphics\"]\n\"FrameSkip\"=dword:00000003\n";
                ScratchDir::Write(file, text);
                if (c.asUser) Unprivileged::Give(here.Path());
                const mode_t mode = c.rootOwns ? 0644 : 0444;
                if (c.rootOwns) {
                    ASSERT_EQ(::lchown(file.c_str(), 0, 0), 0);
                }
                struct stat st {};
                ASSERT_EQ(::lstat(file.c_str(), &st), 0);
                const std::string owner = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
                auto refuse = [&file, mode] { return ::chmod(file.c_str(), mode) == 0; };
                if (atLoad) {
                    ASSERT_TRUE(refuse());
                }
                const std::vector<Settings::ReadFailure> expected = {{named, c.reason, true}};
                const std::vector<Settings::ReadFailure> none;
                auto body = [&] {
                    std::string wrong;
                    const std::vector<Settings::ReadFailure> read = Settings::Load();
                    if (Describe(read) != Describe(atLoad ? expected : none))
                        wrong += "the load gave " + Describe(read) + "; ";
                    if (FrameSkip != 3) wrong += "FrameSkip " + std::to_string(FrameSkip) + "; ";
                    // Made writable again by its user after the load, it is still left.
                    const bool changed = atLoad ? c.rootOwns || ::chmod(file.c_str(), 0644) == 0 : refuse();
                    if (!changed) wrong += std::string("chmod: ") + std::strerror(errno) + "; ";
                    FrameSkip = 6;
                    std::vector<Settings::ReadFailure> left;
                    const std::vector<Settings::SaveFailure> failures = Settings::Save(&left);
                    if (!failures.empty()) wrong += std::to_string(failures.size()) + " not written; ";
                    if (Describe(left) != Describe(atLoad ? none : expected))
                        wrong += "the save gave " + Describe(left);
                    if (atLoad && !c.rootOwns) ::chmod(file.c_str(), mode);
                    return wrong;
                };
                EXPECT_EQ(c.asUser ? Unprivileged::Run(body) : body(), "");
                EXPECT_EQ(Fingerprint(file), std::to_string(S_IFREG | mode) + " " + owner + "\n" + text);
                const std::string saved = Fingerprint(other);
                EXPECT_NE(saved.find(ini ? "\"FrameSkip\"=dword:00000006\n" : "\nFrameSkip=6\n"), std::string::npos)
                    << saved;
            }
        }
    }
    if (!unreachable.empty()) GTEST_SKIP() << "the cases of an unprivileged user: " << unreachable;
}

// A byte-order mark before the registry file's first key is skipped, and a
// save writes it again.
TEST_F(SettingsTest, ARegistryFileWithAByteOrderMarkIsReadAndKeepsIt) {
    std::filesystem::create_directories("xdg/Ostra");
    ScratchDir::Write(dir.RegistryFile(), "\xEF\xBB\xBF[\"Machine\"]\n\"RAMSize\"=dword:00000001\n");
    Settings::Load();
    EXPECT_EQ(RAMSize, 1);
    std::remove("Ostra.ini");
    EXPECT_TRUE(Settings::Save().empty());
    const std::string saved = ScratchDir::Read(dir.RegistryFile());
    EXPECT_TRUE(saved.starts_with("\xEF\xBB\xBF; Ostra settings\n")) << saved;
    EXPECT_NE(saved.find("\"RAMSize\"=dword:00000001\n"), std::string::npos) << saved;
    ResetToStartValues();
    std::remove("Ostra.ini");
    Settings::Load();
    EXPECT_EQ(RAMSize, 1);
}

// An INI file with a byte-order mark: its first section is read, and the
// file written keeps the mark.
TEST_F(SettingsTest, AnIniFileWithAByteOrderMarkIsReadAndKeepsIt) {
    const std::string tos = WriteRom("tos.img", TosImage(0xFC0000, 64));
    const std::string text = "\xEF\xBB\xBF[ROMS]\nCount=1\nROM0=" + tos + "\nActive0=1\n[Graphics]\nFrameSkip=3\n";
    for (const char* name : {"Ostra.ini", "auto.ini"}) {
        SCOPED_TRACE(name);
        ResetToStartValues();
        ScratchDir::Write(name, text);
        g_autorun = name[0] == 'a';
        std::strcpy(g_autorunPath, "./auto.ini");
        Settings::Load();
        ASSERT_EQ(g_romList.Count(), 1);
        EXPECT_STREQ(g_romList.PathById(g_romList.IdAt(0)), tos.c_str());
        EXPECT_EQ(g_romList.FirstActive(0), g_romList.IdAt(0));
        EXPECT_EQ(FrameSkip, 3);
        EXPECT_TRUE(Settings::Save().empty());
        EXPECT_TRUE(ScratchDir::Read(name).starts_with("\xEF\xBB\xBF[ROMS]\nCount=1\n"));
        g_autorun = 0;
        g_autorunPath[0] = '\0';
    }
}

TEST_F(SettingsTest, RomListComesBackInItsSavedOrder) {
    const std::string tos = WriteRom("tos.img", TosImage(0xFC0000, 64));
    const std::string cart = WriteRom("cart.img", RomImage({0xFA, 0x52, 0x23, 0x5F}, 64));
    ScratchDir::Write("Ostra.ini", "[ROMS]\nCount=2\nROM1=" + tos + "\nActive1=1\nROM0=" + cart + "\nActive0=1\n");
    Settings::Load();
    ASSERT_EQ(g_romList.Count(), 2);
    EXPECT_EQ(g_romList.IdAt(0), 1);
    EXPECT_STREQ(g_romList.PathById(1), cart.c_str());
    EXPECT_EQ(g_romList.IdAt(1), 0);
    EXPECT_STREQ(g_romList.PathById(0), tos.c_str());
    EXPECT_EQ(g_romList.IsActive(0), 1);
    EXPECT_EQ(g_romList.IsActive(1), 1);
}

TEST_F(SettingsTest, DroppedActiveEntryDeactivatesTheCartridge) {
    const std::string cart = WriteRom("cart.img", RomImage({0xAB, 0xCD, 0xEF, 0x42}, 64));
    ScratchDir::Write("Ostra.ini", "[ROMS]\nCount=2\nROM1=" + cart + "\nActive1=1\nROM0=gone.img\nActive0=1\n");
    Settings::Load();
    ASSERT_EQ(g_romList.Count(), 1);
    EXPECT_EQ(g_romList.IsActive(0), 0);
    Settings::Save();
    EXPECT_EQ(ScratchDir::Read("Ostra.ini").rfind("[ROMS]\nCount=1\nROM0=" + cart + "\nActive0=0\n", 0), 0u);
}

TEST_F(SettingsTest, OverlongPathsAreRefusedNotCut) {
    // Cut to its field, the long name would become "aaa...a" - another file.
    const std::string longName(600, 'a');
    const std::string shortRom(255, 'a');
    WriteRom(shortRom, TosImage(0xFC0000, 64));
    ScratchDir::Write("Ostra.ini", "[ROMS]\nCount=1\nROM0=" + longName + "\nActive0=1\n[Disks]\nDriveA=" + longName +
                                       "\nDriveB=b.st\n");
    Settings::Load();
    EXPECT_EQ(g_romList.Count(), 0);
    EXPECT_STREQ(DriveA, "");
    EXPECT_STREQ(DriveB, "b.st");
}

TEST_F(SettingsTest, HugeRomCountDoesNotStallTheLoad) {
    // A damaged file claiming two billion entries must load quickly.
    ScratchDir::Write("Ostra.ini", "[ROMS]\nCount=2147483647\n[Graphics]\nFrameSkip=2\n");
    const auto start = std::chrono::steady_clock::now();
    Settings::Load();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_EQ(g_romList.Count(), 0);
    EXPECT_EQ(FrameSkip, 2);
}

// A count below 0 is no entries, from either back end: counting down from
// it would overflow and walk two billion keys.
TEST_F(SettingsTest, NegativeRomCountIsNoEntries) {
    for (const bool ini : {true, false}) {
        ResetToStartValues();
        if (ini) {
            ScratchDir::Write("Ostra.ini", "[ROMS]\nCount=-2147483648\n[Graphics]\nFrameSkip=2\n");
        } else {
            std::remove("Ostra.ini");
            RegistrySettingsStore reg;
            reg.Open("SOFTWARE\\Ostra");
            reg.OpenSection("ROMS", true);
            reg.WriteInt("Count", std::numeric_limits<int32_t>::min());
            reg.OpenSection("Graphics", true);
            reg.WriteInt("FrameSkip", 2);
            reg.Close();
        }
        const auto start = std::chrono::steady_clock::now();
        Settings::Load();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << (ini ? "INI" : "registry");
        EXPECT_EQ(g_romList.Count(), 0);
        EXPECT_EQ(FrameSkip, 2) << (ini ? "INI" : "registry");
        Settings::Save();
        EXPECT_NE(ScratchDir::Read("Ostra.ini").find("[ROMS]\nCount=0\n"), std::string::npos);
    }
}
}  // namespace
