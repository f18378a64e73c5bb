// Input files that are no regular file - a FIFO, a folder, a device - are
// refused at once by every loader, with the same outcome as a missing file:
// a FIFO must never hold the program in its open waiting for a writer. Every
// loader's name is walked by the link rule, also through a link in its
// middle, and a refusal says why in the link rule's words.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "files/atomic_file.h"
#include "config/rom_list.h"
#include "config/settings_store.h"
#include "floppy/floppy_drive.h"
#include "machine/memory.h"
#include "machine/regular_file.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"
#include "tests/shared_folder.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"

namespace {

struct Loader {
    const char* what;
    // What the loader makes of the path, as a text to compare.
    std::function<std::string(const std::string& path)> outcome;
};

// The drive's text without the system's reason after it, which tells a
// missing file from one that is not a regular file (the floppy tests check it).
std::string DriveOutcome(const std::string& path) {
    FloppyDrive drive;
    const bool inserted = drive.Insert(path.c_str());
    const std::string text = drive.errorText ? drive.errorText : "";
    return std::string(inserted ? "inserted" : "refused: ") + text.substr(0, text.find(": "));
}

const Loader kLoaders[] = {
    {"disk image", [](const std::string& p) { return DriveOutcome(p); }},
    {"disk image in an archive", [](const std::string& p) { return DriveOutcome(p + "/DISK.ST"); }},
    {"ROM list entry", [](const std::string& p) { return std::to_string(g_romList.Add(p.c_str())); }},
    {"TOS image",
     [](const std::string& p) {
         g_tosLoaded = 0;
         const int n = LoadTosImage(p.c_str());
         return std::to_string(n) + " loaded " + std::to_string(g_tosLoaded);
     }},
    {"cartridge image",
     [](const std::string& p) { return std::to_string(LoadImageSwapped(p.c_str(), g_cartridgeBase)); }},
    {"snapshot file",
     [](const std::string& p) {
         SnapshotStream s;
         return std::string(s.Open(p.c_str(), false) ? "opened" : "refused");
     }},
    {"whole snapshot",
     [](const std::string& p) {
         static SnapshotRegistry registry;
         return std::string(registry.LoadWhole(p.c_str(), false) ? "loaded" : "refused");
     }},
    {"settings file",
     [](const std::string& p) {
         std::string bytes;
         return std::string(AtomicFile::Read(p, bytes) ? "read" : "refused");
     }},
};

TEST(NotARegularFile, IsRefusedAtOnceAsAMissingFileIs) {
    ASSERT_TRUE(AllocateEmulatedMemory());
    BuildRegionLists();
    const std::string dir = TestDir::MakeFolder("regular-");
    const std::string fifo = dir + "/disk.zip";  // also an archive's name
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir + "/folder.zip";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string missing = dir + "/missing.zip";
    // A loader that opens the FIFO waits for a writer for ever: the alarm ends
    // the test instead of the run's time limit.
    ::alarm(20);
    for (const Loader& loader : kLoaders) {
        const std::string expected = loader.outcome(missing);
        for (const std::string& path : {fifo, folder, std::string("/dev/zero")})
            EXPECT_EQ(loader.outcome(path), expected) << loader.what << ": " << path;
    }
    ::alarm(0);
    EXPECT_EQ(g_romList.Count(), 0);
    EXPECT_EQ(g_tosLoaded, 0);
}

// A loader that says why a file did not open, as its user reads it.
struct WordedLoader {
    const char* what;
    const char* file;                                  // the file's name in its folder
    std::string bytes;                                 // what the file holds: enough for the loader to take it
    std::string (*refused)(const std::string& words);  // its text for a file that did not open, given the words
    // "read", or the loader's text for a file that did not open.
    std::function<std::string(const std::string& path)> outcome;
};

// A TOS image the list and the loader take: a TOS header, based at 0xFC0000.
std::string TosBytes() {
    std::string bytes(256, '\0');
    const unsigned char head[] = {0x60, 0x2E, 0x01, 0x04, 0x00, 0xFC, 0x00, 0x30, 0x00, 0xFC, 0x00, 0x00};
    std::memcpy(bytes.data(), head, sizeof head);
    return bytes;
}

std::vector<WordedLoader> WordedLoaders() {
    return {
        {"TOS image", "tos.img", TosBytes(), [](const std::string& w) { return "not loaded: " + w; },
         [](const std::string& p) {
             g_tosLoaded = 0;
             if (LoadTosImage(p.c_str()) > 0 && g_tosLoaded) return std::string("read");
             std::string why;
             if (std::FILE* f = OpenRegularFile(p.c_str(), &why)) std::fclose(f);
             return "not loaded: " + why;
         }},
        {"disk image", "disk.st", std::string(368640, '\0'),
         [](const std::string& w) { return "Unable to open the disk image file: " + w; },
         [](const std::string& p) {
             FloppyDrive drive;
             if (drive.Insert(p.c_str())) return std::string("read");
             return std::string(drive.errorText != nullptr ? drive.errorText : "");
         }},
        {"settings file", "Ostra.ini", "[Machine]\nbDACSound=0\n", [](const std::string& w) { return w; },
         [](const std::string& p) {
             IniSettingsStore settings;
             settings.Open(p.c_str());
             return settings.Read() ? std::string("read") : settings.Unreadable();
         }},
        {"whole snapshot", "slot.Ostra", "no machine in it", [](const std::string& w) { return w; },
         [](const std::string& p) {
             SnapshotRegistry registry;
             registry.LoadWhole(p.c_str(), false);  // read, but no snapshot: no reason
             if (registry.fileError == 0) return std::string("read");
             return registry.fileReason.empty() ? std::strerror(registry.fileError) : registry.fileReason;
         }},
    };
}

// A name that leads through a link in its middle, in a folder anyone may
// write (shared/x/FILE, x a link there to a folder). Through another user's
// link to this user's own folder, that only this user may enter, no loader
// reads, and each says why in words that name the link and its owner;
// through this user's own link, root's, or the other user's link to a
// folder of his own with his files in it, every loader reads. The loaders
// run as the ordinary user, whose own link is not root's.
TEST(ThroughALinkInTheMiddle, AnotherUsersLinkLeadsOnlyToAFolderOfHisOwn) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "links of other users need root; run the tests as root";
    if (const std::string why = Unprivileged::CannotReach(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(AllocateEmulatedMemory());
    BuildRegionLists();
    constexpr uid_t self = Unprivileged::Uid, him = SharedFolder::Stranger;
    const std::string dir = TestDir::MakeFolder("through-");
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    Unprivileged::LetIn();
    const std::string shared = dir + "/shared";
    ASSERT_TRUE(SharedFolder::Make(shared, 0));
    const std::vector<WordedLoader> loaders = WordedLoaders();
    // This user's folder, private, and his, that others may read: each with
    // its owner's files.
    for (const auto& [name, owner, mode] : {std::tuple{"mine", self, 0700}, std::tuple{"his", him, 0755}}) {
        const std::string folder = dir + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), static_cast<mode_t>(mode)), 0);
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
        for (const WordedLoader& l : loaders) {
            const std::string file = folder + "/" + l.file;
            std::ofstream(file, std::ios::binary) << l.bytes;
            ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
        }
    }
    const struct {
        const char* what;
        const char* link;
        uid_t owner;
        const char* to;
        bool read;
    } rows[] = {
        {"his link to this user's own folder", "theirs", him, "mine", false},
        {"this user's own link", "own", self, "mine", true},
        {"root's link", "roots", 0, "mine", true},
        {"his link to a folder of his own", "his", him, "his", true},
    };
    for (const auto& r : rows) ASSERT_TRUE(SharedFolder::Plant(shared + "/" + r.link, dir + "/" + r.to, r.owner));
    const std::string wrong = Unprivileged::Run([&] {
        std::string told;
        for (const auto& r : rows)
            for (const WordedLoader& l : loaders) {
                const std::string link = shared + "/" + r.link;
                const std::string got = l.outcome(link + "/" + l.file);
                const std::string expected =
                    r.read ? "read" : l.refused(SharedFolder::ThroughTheirLinkText(link, r.owner));
                if (got != expected)
                    told += std::string(r.what) + ", " + l.what + ": " + got + "\n  expected: " + expected + "\n";
            }
        return told;
    });
    EXPECT_EQ(wrong, "");
}

}  // namespace
