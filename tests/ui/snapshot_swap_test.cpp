// A slot saved from the snapshot page, in a snapshot folder that a group
// shares, where another member's link at the slot's name leads to a file of
// his own in a folder of his there, and he exchanges that folder for a link
// to the writer's private folder at each step of the save once it has read
// the link (tests/files/folder_swap.h): the writer's file stays as it was,
// and the save either says why in its box or went into the member's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/files/folder_swap.h"
#include "tests/shared_folder.h"
#include "tests/ui/snapshot_page_fixture.h"
#include "tests/unprivileged.h"

namespace {

using namespace SnapshotId;

constexpr const char* kSlotFile = "MemoryShot/OstraMemoryShot_7.Ostra";
constexpr const char* kSaved = "Slot 7 has been overwritten.";
constexpr const char* kRefused = "ERROR: Unable to owerwrite slot 7\n";

class SlotSwapTest : public SnapshotPageTest, public testing::WithParamInterface<FolderSwap::Writer> {
protected:
    // Slot 7 saved as `writer` from the page: "written", "refused: " and
    // the box's reason, or the box itself.
    std::string Save(const FolderSwap::Attack& attack, int n, uid_t writer) {
        return FolderSwap::AsWriter(writer, [&] {
            SnapshotPage page;
            page.Command(FirstSlot + 6);
            attack.Arm(n);
            page.Command(Overwrite);
            FolderSwap::Attack::Disarm();
            if (dialogs.boxes.empty()) return std::string("no box");
            const std::string& box = dialogs.boxes.back().text;
            if (box == kSaved) return std::string("written");
            if (box.starts_with(kRefused)) return "refused: " + box.substr(std::string(kRefused).size());
            return "the box " + box;
        });
    }
};

TEST_P(SlotSwapTest, AFolderSwappedAfterTheLinkIsReadIsNeverWrittenThrough) {
    if (!FolderSwap::Loaded()) FAIL() << "run through ctest, which loads swap_at_open with LD_PRELOAD";
    const FolderSwap::Writer& writer = GetParam();
    if (const std::string why = FolderSwap::CannotRun(writer); !why.empty()) GTEST_SKIP() << why;
    // The slot as a save with no attack writes it, from the same machine.
    std::string output;
    {
        ScratchDir plain;
        std::filesystem::create_directory("MemoryShot");
        SnapshotPage page;
        page.Command(FirstSlot + 6);
        page.Command(Overwrite);
        output = ScratchDir::Read(kSlotFile);
    }
    ASSERT_FALSE(output.empty());
    FolderSwap::AtEachStep(
        writer.what,
        [&](int n, std::unique_ptr<FolderSwap::Attack>& attack) {
            ScratchDir here;
            ::chmod(".", 0755);
            if (!SharedFolder::MakeForGroup("MemoryShot", 0)) return std::string("cannot make the group's folder");
            attack = std::make_unique<FolderSwap::Attack>("MemoryShot", kSlotFile, writer, "his own file\n");
            if (!attack->Why().empty()) return attack->Why();
            return Save(*attack, n, writer.uid);
        },
        [&output](const std::string& bytes) { return bytes == output; });
}

INSTANTIATE_TEST_SUITE_P(Writers, SlotSwapTest, testing::ValuesIn(FolderSwap::Writers), FolderSwap::WriterName);

}  // namespace
