// Shared pieces of the recorder tests: a scratch working directory with the
// recorders' folders, outside decoders run through Debian's Python (PIL,
// wave) and ffprobe, and a way to run a recorder in a child process that
// cannot write where root could (read-only folders) or that hits a file size
// limit (a full disk), or that may block for ever (held to a time limit).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"
#include "tests/unprivileged.h"

namespace RecorderTest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
    const std::string s = ScratchDir::Read(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    ScratchDir::Write(path, std::string(bytes.begin(), bytes.end()));
}

// Runs a command; its exit status and everything it printed.
inline int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) output.append(buffer.data(), n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Debian's Python with PIL (not the one first on PATH).
inline int RunPython(const std::string& script, const std::string& args, std::string& output) {
    ScratchDir::Write("check.py", script);
    return RunCommand("/usr/bin/python3 check.py " + args, output);
}

class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"shot", "Sound", "movies"}) ::mkdir(folder, 0777);
    }
    ScratchDir scratch;
};

// What a child process reports back.
struct ChildLimits {
    bool asNobody = false;    // drop root, so that folder permissions hold
    long fileSizeLimit = -1;  // bytes; writes past it fail (EFBIG)
    // When above 0: a child that has not finished by then (blocked opening a
    // FIFO, say) is killed with all it started, so that a recorder that hangs
    // fails its test instead of hanging the suite.
    int seconds = 0;
};

// Runs body in a child process under the limits and returns what it gives,
// or why the child did not run it to its end (also that it did not finish in
// time).
inline std::string InChild(const ChildLimits& limits, const std::function<std::string()>& body) {
    return Unprivileged::InChild(
        [&limits] {
            if (limits.asNobody && Unprivileged::Root()) {
                const std::string dropped = Unprivileged::Drop();
                if (!dropped.empty()) return dropped;
            }
            if (limits.fileSizeLimit >= 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit r = {static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
                if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return std::string("setrlimit: ") + std::strerror(errno);
            }
            return std::string();
        },
        body, limits.seconds);
}

}  // namespace RecorderTest
