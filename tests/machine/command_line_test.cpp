// The command line: its splitting, the two options, and what each case makes
// of the start-up.
#include <filesystem>

#include "config/rom_list.h"
#include "tests/machine/frame_fixture.h"
#include "tests/standard_error.h"

namespace FrameTest {
namespace {

struct CommandLineCase {
    const char* name;
    std::string line;
    bool writeIni;  // run.ini exists in the working directory
    uint8_t autorun;
    uint8_t debug;
    std::string path;                               // g_autorunPath afterwards
    std::optional<int> exit;                        // start-up's result: empty when the loop is to run
    int32_t state;                                  // the first run state when the loop runs
    const char* why = "No such file or directory";  // the reason the box gives when the file is missing
};

const std::string longName(257, 'n');  // "./" + 257 + NUL fills the 260 bytes exactly
const std::string tooLong(258, 'n');

const CommandLineCase kCases[] = {
    {"empty", "", false, 0, 0, "", std::nullopt, RunState::Menu},
    {"debug", "-debug", false, 0, 1, "", std::nullopt, RunState::Menu},
    {"debug_any_case", "-DeBuG", false, 0, 1, "", std::nullopt, RunState::Menu},
    {"autorun_file", "-autorun run.ini", true, 1, 0, "./run.ini", std::nullopt, RunState::Running},
    {"autorun_any_case_spaces", "  -AUTORUN   run.ini   -debug ", true, 1, 1, "./run.ini", std::nullopt,
     RunState::Running},
    {"autorun_missing_file", "-autorun nothere.ini", false, 1, 0, "./nothere.ini", 0, 0},
    {"autorun_without_file", "-autorun", false, 1, 0, "", 0, 0},
    {"autorun_then_debug", "-autorun -debug", false, 1, 1, "./-debug", 0, 0},
    {"words_ignored", "foo -debug bar", false, 0, 1, "", std::nullopt, RunState::Menu},
    {"tab_is_no_separator", "-autorun\trun.ini", true, 0, 0, "", std::nullopt, RunState::Menu},
    {"longest_file_name", "-autorun " + longName, false, 1, 0, "./" + longName, 0, 0, "File name too long"},
    {"too_long_file_name_refused", "-autorun " + tooLong, false, 1, 0, "", 0, 0},
};

class CommandLineTest : public FrameFixture, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, ParsesAndStarts) {
    const CommandLineCase& c = GetParam();
    if (c.writeIni) ScratchDir::Write("run.ini", SettingsText(RomPath("blank_count")));
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")));
    const std::optional<int> result = Start(c.line);
    EXPECT_EQ(g_autorun, c.autorun);
    EXPECT_EQ(g_debugEnabled, c.debug);
    EXPECT_EQ(std::string(g_autorunPath), c.path);
    EXPECT_EQ(result, c.exit);
    if (c.exit.has_value()) {
        const std::vector<std::string> box = {
            std::string("message Autorun path error: Unable to find specified autorun file !\n") + c.why};
        EXPECT_EQ(host.calls, box);
        EXPECT_EQ(g_memoryBlock, nullptr);
    } else {
        EXPECT_EQ(g_runState, c.state);
    }
}

// A full path names the file wherever it is, not below the working directory.
TEST_F(FrameFixture, AutorunTakesAFullPathAsItStands) {
    const std::string full = dir.Path() + "/run.ini";
    ScratchDir::Write(full, SettingsText(RomPath("blank_count")));
    EXPECT_EQ(Start("-autorun " + full), std::nullopt);
    EXPECT_EQ(std::string(g_autorunPath), full);
    EXPECT_EQ(g_runState, RunState::Running);
}

// An "-autorun" file that opens but is no settings file (over 1 MB) is named
// on standard error, and the start goes on with every setting at its
// default: neither its values nor the registry's in their place. The exit
// writes no file.
TEST_F(FrameFixture, AnAutorunFileOverOneMegabyteStartsOnTheDefaults) {
    std::filesystem::create_directories(dir.Path() + "/xdg/Ostra");
    const std::string registry = "[\"Graphics\"]\n\"bAskFullscreen\"=dword:00000000\n\"FrameSkip\"=dword:00000004\n";
    ScratchDir::Write(dir.RegistryFile(), registry);
    std::string big = SettingsText(RomPath("blank_count")) + "[Graphics]\nFrameSkip=3\n";
    while (big.size() <= 1024 * 1024) big += "; a line of the user's own\n";
    ScratchDir::Write("big.ini", big);
    ::testing::internal::CaptureStderr();
    const std::optional<int> result = Start("-autorun big.ini");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, std::nullopt);
    std::string told;  // the program's own lines, not the host's
    const std::string ours = ProgramSays("");
    for (size_t at = err.find(ours); at != std::string::npos; at = err.find(ours, at + 1))
        told += err.substr(at, err.find('\n', at) + 1 - at);
    EXPECT_EQ(told, ProgramSays("cannot read ./big.ini: Larger than 1 MB; it is left as it is\n") +
                        ProgramSays("the TOS image OstraDefault.ROM did not load: No such file or directory\n"))
        << err;
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "message Ostra v1.99g: Do you want to run Ostra in fullscreen ?");
    EXPECT_EQ(FrameSkip, 1);
    EXPECT_EQ(g_romList.Count(), 0);
    EXPECT_EQ(g_runState, RunState::Running);
    EXPECT_EQ(App::Exit(), 0);
    EXPECT_EQ(ScratchDir::Read("big.ini"), big);
    EXPECT_EQ(ScratchDir::Read(dir.RegistryFile()), registry);
    EXPECT_FALSE(ScratchDir::Exists("Ostra.ini"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace FrameTest
