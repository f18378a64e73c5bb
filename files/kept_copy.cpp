// A new file for changes that could not go to their file.
#include "files/kept_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "files/ending_signals.h"
#include "files/links.h"
#include "files/whole_file.h"

namespace AtomicFile {

namespace {

// Makes a new file in folder (empty: the working folder) named after name;
// its path, or empty with errno.
std::string MakeIn(const std::string& folder, const std::string& name, std::string_view bytes) {
    const size_t dot = name.find_last_of('.');
    const bool hasEnd = dot != std::string::npos && dot > 0;
    std::string stem = hasEnd ? name.substr(0, dot) : name;
    const std::string end = hasEnd ? name.substr(dot) : "";
    char when[32];
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::strftime(when, sizeof when, ".unsaved-%Y%m%d-%H%M%S", &local);
    long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const size_t room = std::strlen(when) + 4 + end.size();  // "-NNN" at most
    if (size_t(limit) > room && stem.size() > size_t(limit) - room) stem.resize(size_t(limit) - room);
    const std::string prefix = (folder.empty() ? std::string() : folder + "/") + stem + when;
    for (int n = 1; n < 1000; ++n) {
        const std::string path = prefix + (n == 1 ? "" : "-" + std::to_string(n)) + end;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        const int error = errno;
        if (::close(fd) != 0 || !ok) {
            const int why = ok ? errno : error;
            ::unlink(path.c_str());
            errno = why;
            return {};
        }
        SyncFolderOf(path);
        return path;
    }
    errno = EEXIST;
    return {};
}

}  // namespace

std::string KeepBeside(const std::string& path, std::string_view bytes, std::string* why) {
    const EndingSignalsHeld held;
    const std::string name = NameOf(path);
    const std::string folder = path.find('/') == std::string::npos ? std::string() : FolderOf(path);
    std::string kept = MakeIn(folder, name, bytes);
    if (!kept.empty()) return kept;
    const int beside = errno;
    if (!folder.empty()) {
        // Named in full: the user may not know which folder the program
        // works in.
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        kept = MakeIn(ec ? std::string() : here.string(), name, bytes);
        if (!kept.empty()) return kept;
    }
    if (why != nullptr)
        *why = folder.empty() ? std::strerror(beside)
                              : std::string("beside it: ") + std::strerror(beside) +
                                    "; in the working folder: " + std::strerror(errno);
    return {};
}

}  // namespace AtomicFile
