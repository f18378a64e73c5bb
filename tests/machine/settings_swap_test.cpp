// The settings the window program writes at its exit, in a working folder
// that a group shares, where another member's link at Ostra.ini leads to a
// file of his own in a folder of his there (settings a start takes as the
// project's), and he exchanges that folder for a link to the writer's
// private folder at each step of the write once it has read the link
// (tests/files/folder_swap.h): the writer's file stays as it was, and the
// exit either says on standard error why the settings were not written (or,
// where the exchange came while it read them again, not read) or wrote them
// into the member's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/files/folder_swap.h"
#include "tests/machine/frame_fixture.h"
#include "tests/shared_folder.h"
#include "tests/standard_error.h"
#include "tests/unprivileged.h"

namespace FrameTest {
namespace {

const std::string kRefused = ProgramSays("cannot write ./Ostra.ini: ");
const std::string kUnread = ProgramSays("cannot read ./Ostra.ini: ");

class SettingsSwapTest : public FrameFixture, public testing::WithParamInterface<FolderSwap::Writer> {
protected:
    // The start and the exit as `writer`: "written", "refused: " and the
    // line that says why, or what else went wrong.
    std::string StartAndExit(const FolderSwap::Attack& attack, int n, uid_t writer) {
        return FolderSwap::AsWriter(writer, [&] {
            std::string line;
            if (App::Startup(&host, line.data()).has_value()) return std::string("the start failed");
            attack.Arm(n);
            const std::string told = StandardErrorOf([] { App::Exit(); });
            FolderSwap::Attack::Disarm();
            for (const std::string& refused : {kRefused, kUnread}) {
                const size_t at = told.find(refused);
                if (at == std::string::npos) continue;
                const size_t from = at + refused.size();
                return "refused: " + told.substr(from, told.find('\n', from) - from);
            }
            if (told.find("cannot write") != std::string::npos) return "told " + told;
            return std::string("written");
        });
    }
};

TEST_P(SettingsSwapTest, AFolderSwappedAfterTheLinkIsReadIsNeverWrittenThrough) {
    if (!FolderSwap::Loaded()) FAIL() << "run through ctest, which loads swap_at_open with LD_PRELOAD";
    const FolderSwap::Writer& writer = GetParam();
    if (const std::string why = FolderSwap::CannotRun(writer); !why.empty()) GTEST_SKIP() << why;
    const std::string settings = SettingsText(RomPath("blank_count"));
    FolderSwap::AtEachStep(
        writer.what,
        [&](int n, std::unique_ptr<FolderSwap::Attack>& attack) {
            RestoreProgramStart();
            ScratchDir here;
            if (::chown(".", 0, SharedFolder::Group) != 0 || ::chmod(".", 02775) != 0)
                return std::string("cannot make the group's folder");
            attack = std::make_unique<FolderSwap::Attack>(".", "Ostra.ini", writer, settings);
            if (!attack->Why().empty()) return attack->Why();
            return StartAndExit(*attack, n, writer.uid);
        },
        // The exit writes every key, the sound's too.
        [&settings](const std::string& bytes) {
            return bytes != settings && bytes.find("bDACSound=") != std::string::npos;
        },
        // The exit reads the settings again, walking the name, then walks it
        // once more to write them.
        false);
}

INSTANTIATE_TEST_SUITE_P(Writers, SettingsSwapTest, testing::ValuesIn(FolderSwap::Writers), FolderSwap::WriterName);

}  // namespace
}  // namespace FrameTest
