// Mounts a test makes inside its own temporary folder: a file bound over a
// name (as a single file is bound into a container), and a small ext4 file
// system whose inodes of 128 bytes keep times in whole seconds only. Each is
// undone, lazily, when the object goes, also when the test fails. Mounting
// needs root; Why() says what stands in the way, for the test to skip with.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_dir.h"

// A file bound over a name (mount --bind SOURCE AT): AT is made an empty
// file to bind over when it is not there.
class BoundFile {
public:
    BoundFile(const std::string& source, const std::string& at) : at_(at) {
        if (::geteuid() != 0) {
            why_ = "binding a file over a name needs root; run the tests as root to check a mount point";
            return;
        }
        if (!std::filesystem::exists(at)) std::ofstream{at};
        if (::mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            why_ = "cannot bind " + source + " over " + at + ": " + std::strerror(errno);
        else
            bound_ = true;
    }
    ~BoundFile() {
        if (bound_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    BoundFile(const BoundFile&) = delete;
    BoundFile& operator=(const BoundFile&) = delete;

    bool Bound() const { return bound_; }
    const std::string& Why() const { return why_; }

private:
    std::string at_;
    std::string why_;
    bool bound_ = false;
};

// An ext4 file system of whole-second times, in an image in the test's
// folder on a loop device, mounted on a new folder of the test's.
class WholeSecondTimes {
public:
    WholeSecondTimes() {
        if (::geteuid() != 0) {
            why_ = "a loop mount needs root; run the tests as root to check a file system of whole-second times";
            return;
        }
        const std::string image = TestDir::File("whole-seconds.ext4"), said = TestDir::File("mount.txt");
        std::ofstream{image};
        std::filesystem::resize_file(image, 8 << 20);
        if (std::system(("mkfs.ext4 -q -I 128 " + image + " >" + said + " 2>&1").c_str()) != 0) {
            why_ = "mkfs.ext4 cannot make the file system: " + Said(said);
            return;
        }
        const std::string at = TestDir::MakeFolder("ext4-");
        if (std::system(("mount -o loop " + image + " " + at + " >" + said + " 2>&1").c_str()) != 0) {
            why_ = "cannot mount a loop device here: " + Said(said);
            return;
        }
        path_ = at;
    }
    ~WholeSecondTimes() {
        // The loop device goes with the mount.
        if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
    }
    WholeSecondTimes(const WholeSecondTimes&) = delete;
    WholeSecondTimes& operator=(const WholeSecondTimes&) = delete;

    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }

private:
    static std::string Said(const std::string& file) {
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string line = text.str();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    std::string path_;
    std::string why_;
};
