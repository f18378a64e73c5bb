// Shared pieces of the recorder tests: a scratch working directory with the
// recorders' folders, outside decoders run through Debian's Python (PIL,
// wave) and ffprobe, and a way to run a recorder in a child process that
// cannot write where root could (read-only folders) or that hits a file size
// limit (a full disk), or that may block for ever (held to a time limit).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"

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

// Runs body in a child process under the limits and returns what it wrote
// into its result; "child failed" when it did not finish, or that it did not
// finish in time.
inline std::string InChild(const ChildLimits& limits, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        if (limits.seconds > 0) ::setpgid(0, 0);
        ::close(fds[0]);
        if (limits.asNobody && ::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        if (limits.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit r = {static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(4);
        }
        const std::string result = body();
        const ssize_t w = ::write(fds[1], result.data(), result.size());
        ::_exit(w == static_cast<ssize_t>(result.size()) ? 0 : 5);
    }
    if (limits.seconds > 0) ::setpgid(pid, pid);  // also here, so that the kill below cannot miss the group
    ::close(fds[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    std::string result;
    bool timedOut = false;
    for (;;) {
        int wait = -1;
        if (limits.seconds > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timedOut) return "did not finish within " + std::to_string(limits.seconds) + " seconds";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return result;
}

}  // namespace RecorderTest
