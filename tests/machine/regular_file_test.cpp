// Input files that are no regular file - a FIFO, a folder, a device - are
// refused at once by every loader, with the same outcome as a missing file:
// a FIFO must never hold the program in its open waiting for a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "files/atomic_file.h"
#include "config/rom_list.h"
#include "floppy/floppy_drive.h"
#include "machine/memory.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"
#include "tests/test_dir.h"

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

}  // namespace
