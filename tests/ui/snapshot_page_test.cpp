// The snapshot page on a started machine: the texts and enabled states, the
// slots with their previews, the screenshot, and the sound and movie
// recorders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "recorders/avi_recorder.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "snapshot/snapshot_registry.h"
#include "tests/full_tmpfs.h"
#include "tests/shared_folder.h"
#include "tests/ui/menu_fixture.h"
#include "tests/ui/snapshot_page_fixture.h"
#include "tests/unprivileged.h"
#include "ui/main_window.h"
#include "ui/snapshot_page.h"

namespace {

using MenuTest::Box;
using namespace SnapshotId;

TEST_F(SnapshotPageTest, TextsAndStatesWithoutAndWithACapture) {
    {
        SnapshotPage page;
        EXPECT_EQ(Text(page, CaptureInfo), "Screen Shot Preview (0*0, 0 color) :");
        EXPECT_FALSE(Enabled(page, SaveScreenshot));
        for (int id : {LoadRun, Overwrite, Erase}) EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_EQ(Text(page, Sound), "Start Recording");
        EXPECT_EQ(Text(page, SoundStatus), "");
        EXPECT_EQ(Text(page, Movie), "Start Recording");
        EXPECT_EQ(Text(page, MovieStatus), std::string(36, ' '));
        EXPECT_TRUE(page.controls.Find(Gif)->checked);
        EXPECT_TRUE(page.controls.Find(Wav)->checked);
        EXPECT_TRUE(page.controls.Find(WaitYm)->checked);
        EXPECT_EQ(ShownText(Text(page, LoadRun)), "Load & Run Slot !");
    }
    ASSERT_TRUE(g_screenshot.Capture());
    nCurrentSlot = 4;
    g_screenshotAsGif = 0;
    g_recordWav = 0;
    SnapshotPage page;
    const std::string colours = g_screenshot.colourCount > 1 ? "colors) :" : "color) :";
    const int height = g_screenshot.captureWidth == 800 ? 2 * g_screenshot.captureHeight : g_screenshot.captureHeight;
    EXPECT_EQ(Text(page, CaptureInfo), "Screen Shot Preview (" + std::to_string(g_screenshot.captureWidth) + "*" +
                                           std::to_string(height) + ", " + std::to_string(g_screenshot.colourCount) +
                                           " " + colours);
    EXPECT_TRUE(Enabled(page, SaveScreenshot));
    for (int id : {LoadRun, Overwrite, Erase}) EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_TRUE(page.controls.Find(FirstSlot + 4)->checked);
    EXPECT_TRUE(page.controls.Find(Bmp)->checked);
    EXPECT_TRUE(page.controls.Find(Ym)->checked);
}

TEST_F(SnapshotPageTest, SlotsOverwriteChooseEraseAndLoad) {
    ASSERT_TRUE(g_screenshot.Capture());
    SnapshotPage page;
    // A slot with no file: black preview, only "Overwrite Slot".
    page.Command(FirstSlot + 2);
    EXPECT_EQ(nCurrentSlot, 2);
    EXPECT_TRUE(Enabled(page, Overwrite));
    EXPECT_FALSE(Enabled(page, LoadRun));
    EXPECT_FALSE(Enabled(page, Erase));
    EXPECT_TRUE(Enabled(page, SaveScreenshot)) << "kept";
    for (int i = 0; i < PreviewPixels; i += 997) ASSERT_EQ(g_slotPreview[i], 0) << i;

    page.Command(Overwrite);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], (Box{"Slot 3 has been overwritten.", "Ostra v1.99g", MessageStyle::Ok}));
    static uint16_t capture[PreviewPixels];
    g_screenshot.CopyPreview(capture);

    std::memset(g_slotPreview, 0, sizeof g_slotPreview);
    page.Command(FirstSlot + 2);
    EXPECT_EQ(std::memcmp(g_slotPreview, capture, sizeof capture), 0) << "the slot's preview is the capture";
    for (int id : {LoadRun, Overwrite, Erase}) EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_FALSE(Enabled(page, SaveScreenshot));
    page.Command(FirstSlot + 5);  // stays disabled until the page is shown again
    EXPECT_FALSE(Enabled(page, SaveScreenshot));
    page.Command(FirstSlot + 2);

    const int serial = page.previewSerial;
    page.Command(Erase);
    EXPECT_TRUE(page.previewBlack);
    EXPECT_NE(page.previewSerial, serial);
    EXPECT_EQ(std::memcmp(g_slotPreview, capture, sizeof capture), 0) << "the picture itself stays";
    page.Command(Erase);  // nothing left to erase
    EXPECT_EQ(dialogs.boxes.back(), (Box{"ERROR: Unable to erase slot 3\nNo such file or directory", "Ostra v1.99g", MessageStyle::Ok}));
    page.Command(LoadRun);
    EXPECT_EQ(dialogs.boxes.back(),
              (Box{"ERROR: Unable to load slot 3\nNo such file or directory", "Ostra v1.99g", MessageStyle::Ok}));
    EXPECT_EQ(g_runState, RunState::Menu);

    // Load & Run of a saved slot closes the menu and runs.
    page.Command(FirstSlot + 0);
    page.Command(Overwrite);
    ShowMenuPage(MenuPageSnapshot);
    page.Command(LoadRun);
    EXPECT_EQ(g_runState, RunState::Running);
    EXPECT_EQ(g_currentPage, MenuClosed);
}

// A slot whose file cannot be written or read gives the system's reason on a
// line of its own; a file that is read but is no snapshot gives none.
TEST_F(SnapshotPageTest, SlotBoxesGiveTheReason) {
    SnapshotPage page;
    page.Command(FirstSlot + 6);
    std::filesystem::create_directories("MemoryShot/OstraMemoryShot_7.Ostra/inside");
    page.Command(Overwrite);
    EXPECT_EQ(dialogs.boxes.back(),
              (Box{"ERROR: Unable to owerwrite slot 7\nIs a directory", "Ostra v1.99g", MessageStyle::Ok}));
    page.Command(Erase);
    EXPECT_EQ(dialogs.boxes.back(),
              (Box{"ERROR: Unable to erase slot 7\nIs a directory", "Ostra v1.99g", MessageStyle::Ok}));
    std::filesystem::remove_all("MemoryShot/OstraMemoryShot_7.Ostra");
    ScratchDir::Write("MemoryShot/OstraMemoryShot_7.Ostra", "no snapshot at all");
    page.Command(LoadRun);
    EXPECT_EQ(dialogs.boxes.back(), (Box{"ERROR: Unable to load slot 7", "Ostra v1.99g", MessageStyle::Ok}));
    EXPECT_EQ(g_runState, RunState::Menu);
}

// A slot's file that the replace will not write in place of: the box gives
// the replace's own words for why, not the bare system error, and the file
// (or what a link there leads to) stays as it was. Where the slot is another
// user's in a folder anyone may write, it is not this user's snapshot either:
// it is neither shown nor loaded.
struct RefusedSlot {
    const char* what;
    bool needsRoot;
    // Arranges slot 7's file to hold `bytes`; the file whose bytes must stay.
    std::string (*arrange)(const std::string& slotFile, const std::string& bytes);
    std::string reason;
    // Another user's slot in a folder anyone may write, or a slot reached
    // through a link that may not be followed: not read at all.
    bool notOwn;
};

void PrintTo(const RefusedSlot& row, std::ostream* out) { *out << row.what; }

class SnapshotPageRefusedSlotTest : public SnapshotPageTest, public testing::WithParamInterface<RefusedSlot> {
protected:
    // The whole machine as a snapshot saves it.
    static std::string Machine() {
        std::vector<uint8_t> bytes;
        SnapshotStream stream;
        stream.OpenMemory(&bytes, true);
        if (!g_snapshotRegistry.SaveTo(stream) || !stream.Close()) return {};
        return std::string(bytes.begin(), bytes.end());
    }
};

constexpr const char* kSlotFile = "MemoryShot/OstraMemoryShot_7.Ostra";

TEST_P(SnapshotPageRefusedSlotTest, OverwriteGivesTheWordedReason) {
    const RefusedSlot& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "links of other users need root; run the tests as root";
    const std::string kept = row.arrange(kSlotFile, "the old slot");
    ASSERT_FALSE(kept.empty());
    SnapshotPage page;
    page.Command(FirstSlot + 6);
    page.Command(Overwrite);
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back(), (Box{std::string("ERROR: Unable to owerwrite slot 7\n") + row.reason,
                                         "Ostra v1.99g", MessageStyle::Ok}));
    EXPECT_EQ(ScratchDir::Read(kept), "the old slot");
}

// The slot holds a snapshot of this machine, with its preview, made before
// the session moved on. This user's own, marked read-only, is shown and
// loads. Another user's in a folder anyone may write, and this user's own
// reached through a member's link in a group's folder (a link that may lead
// only to a file of the member's), show no preview and offer no Load & Run;
// Load & Run and the registry's load are refused with the reason, and the
// session stays as it was.
TEST_P(SnapshotPageRefusedSlotTest, AnotherUsersSlotIsNeitherShownNorLoaded) {
    const RefusedSlot& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "links of other users need root; run the tests as root";
    ASSERT_TRUE(g_screenshot.Capture());
    // A picture no black preview could pass for.
    for (int i = 0; i < g_screenshot.captureWidth * g_screenshot.captureHeight; ++i)
        g_screenshot.capture[i] = static_cast<uint16_t>(0x4210 | (i & 0x1F));
    static uint16_t capture[PreviewPixels];
    g_screenshot.CopyPreview(capture);
    ASSERT_NE(capture[PreviewPixels / 2], 0);
    ASSERT_TRUE(g_snapshotRegistry.SaveSlot(0));
    const std::string snapshot = ScratchDir::Read(g_snapshotRegistry.SlotPath(0));
    ASSERT_FALSE(snapshot.empty());
    std::filesystem::remove_all("MemoryShot");
    g_runState = RunState::Running;
    ASSERT_TRUE(Turns(3));
    g_runState = RunState::Menu;
    const std::string session = Machine();
    ASSERT_NE(session, snapshot) << "the session did not move on from the snapshot";
    const std::string kept = row.arrange(kSlotFile, snapshot);
    ASSERT_FALSE(kept.empty());

    SnapshotPage page;
    std::memset(g_slotPreview, 0xA5, sizeof g_slotPreview);
    page.Command(FirstSlot + 6);
    EXPECT_EQ(Enabled(page, LoadRun), !row.notOwn);
    EXPECT_EQ(Enabled(page, Erase), !row.notOwn);
    if (row.notOwn) {
        for (int i = 0; i < PreviewPixels; ++i) ASSERT_EQ(g_slotPreview[i], 0) << "the preview shows his slot at " << i;
    } else {
        EXPECT_EQ(std::memcmp(g_slotPreview, capture, sizeof capture), 0) << "the slot's preview is not shown";
    }

    EXPECT_EQ(g_snapshotRegistry.LoadSlot(6), !row.notOwn);
    if (row.notOwn) {
        EXPECT_EQ(g_snapshotRegistry.fileError, EACCES);
        EXPECT_EQ(g_snapshotRegistry.fileReason, row.reason);
        EXPECT_EQ(Machine(), session) << "his slot was loaded";
    } else {
        EXPECT_EQ(Machine(), snapshot) << "the slot did not load";
    }

    ShowMenuPage(MenuPageSnapshot);
    dialogs.boxes.clear();
    page.Command(LoadRun);
    if (row.notOwn) {
        ASSERT_FALSE(dialogs.boxes.empty());
        EXPECT_EQ(dialogs.boxes.back(),
                  (Box{"ERROR: Unable to load slot 7\n" + row.reason, "Ostra v1.99g", MessageStyle::Ok}));
        EXPECT_EQ(g_runState, RunState::Menu);
        EXPECT_EQ(Machine(), session) << "his slot was loaded";
    } else {
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(g_runState, RunState::Running);
    }
    EXPECT_EQ(ScratchDir::Read(kept), snapshot);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, SnapshotPageRefusedSlotTest,
    testing::Values(
        RefusedSlot{"ReadOnly", false,
                    [](const std::string& slotFile, const std::string& bytes) {
                        std::filesystem::create_directories("MemoryShot");
                        ScratchDir::Write(slotFile, bytes);
                        return ::chmod(slotFile.c_str(), 0444) == 0 ? slotFile : "";
                    },
                    "it is marked read-only", false},
        RefusedSlot{"AnotherUsersLinkInAGroupsFolder", true,
                    [](const std::string& slotFile, const std::string& bytes) {
                        ScratchDir::Write("victim", bytes);
                        const std::string victim = std::filesystem::absolute("victim").string();
                        std::filesystem::remove_all("MemoryShot");
                        return SharedFolder::MakeForGroup("MemoryShot", 0) &&
                                       SharedFolder::Plant(slotFile, victim, Unprivileged::Uid)
                                   ? victim
                                   : "";
                    },
                    SharedFolder::TheirLinkText(Unprivileged::Uid), true},
        RefusedSlot{"AnotherUsersLinkInAFolderAnyoneMayWrite", true,
                    [](const std::string& slotFile, const std::string& bytes) {
                        ScratchDir::Write("victim", bytes);
                        const std::string victim = std::filesystem::absolute("victim").string();
                        std::filesystem::remove_all("MemoryShot");
                        return SharedFolder::Make("MemoryShot", 0) &&
                                       SharedFolder::Plant(slotFile, victim, SharedFolder::Stranger)
                                   ? victim
                                   : "";
                    },
                    SharedFolder::NotOwnText(SharedFolder::Stranger), true},
        RefusedSlot{"AnotherUsersFileInAFolderAnyoneMayWrite", true,
                    [](const std::string& slotFile, const std::string& bytes) {
                        std::filesystem::remove_all("MemoryShot");
                        if (!SharedFolder::Make("MemoryShot", 0)) return std::string();
                        ScratchDir::Write(slotFile, bytes);
                        const bool given = ::chmod(slotFile.c_str(), 0666) == 0 &&
                                           ::chown(slotFile.c_str(), SharedFolder::Stranger, SharedFolder::Stranger) == 0;
                        return given ? slotFile : "";
                    },
                    SharedFolder::NotOwnText(SharedFolder::Stranger), true},
        // The working folder is open to all, and the snapshot folder in it
        // is another user's: his folder, and what is in it, are not this
        // user's slots.
        RefusedSlot{"AnotherUsersFolderWhereAnyoneMayWrite", true,
                    [](const std::string& slotFile, const std::string& bytes) {
                        std::filesystem::remove_all("MemoryShot");
                        std::filesystem::create_directories("MemoryShot");
                        ScratchDir::Write(slotFile, bytes);
                        const bool given = ::chmod(slotFile.c_str(), 0666) == 0 &&
                                           ::chown("MemoryShot", SharedFolder::Stranger, SharedFolder::Stranger) == 0 &&
                                           ::chmod("MemoryShot", 0777) == 0 && ::chmod(".", 01777) == 0;
                        return given ? slotFile : "";
                    },
                    SharedFolder::NotOwnText(SharedFolder::Stranger, "MemoryShot"), true}),
    [](const testing::TestParamInfo<RefusedSlot>& info) { return std::string(info.param.what); });

TEST_F(SnapshotPageTest, ScreenshotAndFormats) {
    ASSERT_TRUE(g_screenshot.Capture());
    SnapshotPage page;
    page.Command(Bmp);
    EXPECT_EQ(g_screenshotAsGif, 0);
    page.Command(SaveScreenshot);
    const std::string saved = Text(page, CaptureInfo);
    ASSERT_GT(saved.size(), 7u);
    EXPECT_EQ(saved.substr(saved.size() - 7), " saved.");
    EXPECT_EQ(saved.substr(0, 5), "shot/");
    EXPECT_TRUE(std::filesystem::exists(saved.substr(0, saved.size() - 7)));
    EXPECT_EQ(saved.substr(saved.size() - 11, 4), ".bmp");
    page.Command(Gif);
    EXPECT_EQ(g_screenshotAsGif, 1);
    page.Command(Ym);
    EXPECT_EQ(g_recordWav, 0);
    page.Command(Wav);
    EXPECT_EQ(g_recordWav, 1);
    page.Command(WaitYm);
    EXPECT_EQ(g_waitYmWrite, 0);
    page.Command(WaitYm);
    EXPECT_EQ(g_waitYmWrite, 1);
}

TEST_F(SnapshotPageTest, SoundRecorderToggles) {
    SnapshotPage page;
    page.Command(Sound);
    ASSERT_NE(g_soundRecorder, nullptr);
    EXPECT_EQ(g_soundRecording, 1);
    const std::string name = g_soundRecorder->fileName;
    EXPECT_EQ(name, "Sound/song_000.wav");
    EXPECT_EQ(Text(page, Sound), "Stop Recording");
    EXPECT_EQ(Text(page, SoundStatus), "Recording music file Sound/song_000.wav ...");
    g_runState = RunState::Running;
    ASSERT_TRUE(Turns(5));
    page.Command(Sound);
    EXPECT_EQ(g_soundRecorder, nullptr);
    EXPECT_EQ(Text(page, Sound), "Start Recording");
    EXPECT_EQ(Text(page, SoundStatus), "Music file Sound/song_000.wav saved.");
    EXPECT_GT(std::filesystem::file_size(name), 44u);

    // YM waiting for a chip write that never comes: cancelled, not saved.
    page.Command(Ym);
    page.Command(Sound);
    ASSERT_NE(g_soundRecorder, nullptr);
    EXPECT_EQ(std::string(g_soundRecorder->fileName), "Sound/song_000.ym");
    page.Command(Sound);
    EXPECT_EQ(Text(page, SoundStatus), "Recording canceled.");
    EXPECT_EQ(g_soundRecording, 0);
}

TEST_F(SnapshotPageTest, MovieRecorderAsksForAFileAndReportsItsLength) {
    SnapshotPage page;
    page.Command(Movie);  // the chooser is cancelled
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].save);
    EXPECT_STREQ(dialogs.requests[0].filterName, "AVI Files");
    EXPECT_STREQ(dialogs.requests[0].pattern, "*.avi");
    EXPECT_FALSE(g_aviRecorder.recording);

    dialogs.files = {dir.Path() + "/movie.avi"};
    page.Command(Movie);
    ASSERT_TRUE(g_aviRecorder.recording);
    EXPECT_EQ(g_aviRecorder.framesPerSecond, 50);
    EXPECT_EQ(Text(page, Movie), "Stop Recording");
    EXPECT_EQ(Text(page, MovieStatus), "Recording... ( 00:00 )");
    g_aviRecorder.frameCounter = 75 * 50;
    page.UpdateRecorderTexts();
    EXPECT_EQ(Text(page, MovieStatus), "Recording... ( 01:15 )");
    page.Command(Movie);
    EXPECT_FALSE(g_aviRecorder.recording);
    EXPECT_EQ(Text(page, Movie), "Start Recording");
    EXPECT_EQ(dialogs.boxes.back(), (Box{"AVI file has been saved. ( 01:15 )", "Ostra v1.99g", MessageStyle::Ok}));
}

// The compression is asked at the first movie start of a run, MPEG-4
// preselected; Cancel records nothing and says nothing, and the next start
// asks again; once chosen, later movies of the run ask nothing.
TEST_F(SnapshotPageTest, MovieCompressionAskedOncePerRun) {
    SnapshotPage page;
    dialogs.files = {dir.Path() + "/cancelled.avi", dir.Path() + "/first.avi", dir.Path() + "/second.avi"};
    dialogs.compressionChoices = {-1};
    page.Command(Movie);
    ASSERT_EQ(dialogs.compressions.size(), 1u);
    EXPECT_NE(dialogs.compressions[0].find(";*MPEG-4 Visual"), std::string::npos) << dialogs.compressions[0];
    EXPECT_FALSE(g_aviRecorder.recording);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Text(page, Movie), "Start Recording");

    page.Command(Movie);  // asks again; OK takes the preselected entry
    ASSERT_EQ(dialogs.compressions.size(), 2u);
    ASSERT_TRUE(g_aviRecorder.recording);
    EXPECT_EQ(g_aviRecorder.compressOptions.handler, MakeFourCc("DIVX"));
    page.Command(Movie);
    page.Command(Movie);
    EXPECT_TRUE(g_aviRecorder.recording);
    EXPECT_EQ(dialogs.compressions.size(), 2u);
    page.Command(Movie);
    EXPECT_EQ(dialogs.requests.size(), 3u);
}

// A movie start that does not record leaves the chosen file as it was: an
// existing movie the user agreed to replace stays byte for byte when the
// compression dialog is then cancelled, a new name is not left behind; a
// file that cannot be created is said so, with the system's reason.
TEST_F(SnapshotPageTest, MovieStartThatDoesNotRecordLeavesTheFileAsItWas) {
    std::string old(100 * 1024, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 13 + i / 512);
    const std::string existing = dir.Path() + "/movie.avi";
    ScratchDir::Write(existing, old);
    dialogs.typedFolder = dir.Path();
    dialogs.typed = {"movie.avi", "new.avi"};
    dialogs.answers = {MessageAnswer::Yes};
    dialogs.compressionChoices = {-1, -1};
    SnapshotPage page;
    page.Command(Movie);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, existing + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(dialogs.compressions.size(), 1u);
    EXPECT_FALSE(g_aviRecorder.recording);
    EXPECT_TRUE(ScratchDir::Read(existing) == old);
    page.Command(Movie);
    EXPECT_EQ(dialogs.compressions.size(), 2u);
    EXPECT_FALSE(ScratchDir::Exists(dir.Path() + "/new.avi"));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << "a cancel says nothing";

    const std::string nowhere = dir.Path() + "/no folder/movie.avi";
    dialogs.files = {nowhere};
    page.Command(Movie);
    EXPECT_FALSE(g_aviRecorder.recording);
    EXPECT_EQ(dialogs.boxes.back(),
              (Box{"ERROR: Unable to create " + nowhere + " !\nNo such file or directory", "Ostra v1.99g",
                   MessageStyle::Ok}));
    EXPECT_TRUE(ScratchDir::Read(existing) == old);
}

// A screenshot, a sound recording and a movie that run out of disk say so
// in the page's status field or box, the system's reason on its own line.
TEST_F(SnapshotPageTest, RecordingsThatRunOutOfDiskSayWhy) {
    ASSERT_TRUE(g_screenshot.Capture());
    const std::string full = "\nNo space left on device";
    const struct {
        const char* name;
        const char* folder;  // the full disk; null for one of the test's own
        size_t room;
        std::function<std::string(SnapshotPage&, const std::string&)> record;
        std::string text;  // before the reason
    } cases[] = {
        {"screenshot", "shot", 0,
         [](SnapshotPage& page, const std::string&) {
             page.Command(SaveScreenshot);
             return Text(page, CaptureInfo);
         },
         "ERROR: Unable to create shot/OstraDefault_000.gif !"},
        {"WAV", "Sound", 20000,
         [this](SnapshotPage& page, const std::string&) {
             page.Command(Sound);
             g_runState = RunState::Running;
             EXPECT_TRUE(Turns(30));
             page.Command(Sound);
             return Text(page, SoundStatus);
         },
         "ERROR: Unable to write Sound/song_000.wav !"},
        {"movie", nullptr, 40000,
         [this](SnapshotPage& page, const std::string& folder) {
             dialogs.files = {folder + "/movie.avi"};
             page.Command(Movie);
             EXPECT_TRUE(g_aviRecorder.recording);
             g_runState = RunState::Running;
             EXPECT_TRUE(Turns(30));
             page.Command(Movie);
             return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().text;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullTmpfs disk(256 * 1024, c.folder != nullptr ? c.folder : "");
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        ASSERT_TRUE(disk.Fill(c.room));
        SnapshotPage page;
        const std::string text = c.record(page, disk.Path());
        const std::string before = c.folder != nullptr ? c.text : "ERROR: Unable to write " + disk.Path() + "/movie.avi !";
        EXPECT_EQ(text, before + full);
        g_runState = RunState::Menu;
    }
}

// The movie chooser names one type: a name typed without an extension is
// recorded as an AVI file, one with an extension of its own as typed.
TEST_F(SnapshotPageTest, MovieNamedWithoutAnExtensionIsSavedAsAvi) {
    dialogs.typedFolder = dir.Path();
    for (const char* typed : {"movie1", "clip.mov"}) {
        SCOPED_TRACE(typed);
        SnapshotPage page;
        dialogs.typed = {typed};
        page.Command(Movie);
        ASSERT_TRUE(g_aviRecorder.recording);
        ASSERT_TRUE(Turns(3));
        page.Command(Movie);
        EXPECT_FALSE(g_aviRecorder.recording);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() + "/movie1.avi"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() + "/clip.mov"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/movie1"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/clip.mov.avi"));
}

}  // namespace
